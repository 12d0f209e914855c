/*
 * Formats levels as comma-separated text; the header follows the rows of BandTable and each row
 * follows values, which are both in band order, so the columns line up.
 */
#include "LevelCsv.h"

#include "BandTable.h"

#include <array>
#include <charconv>

namespace tessaril {

namespace {

template <typename Number> void appendNumber(std::string& line, Number number)
{
    // The largest 64-bit block number has 20 digits, so to_chars cannot run out of room and its
    // error code goes unchecked.
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    line.append(digits.data(), result.ptr);
}

}  // namespace

std::string LevelCsv::header()
{
    std::string header = "block,time_s";
    for (const BandSpec& band : BandTable) {
        header += ',';
        header += std::to_string(band.frequency);
        header += "Hz";
    }
    return header;
}

void LevelCsv::appendRow(std::string& line, std::uint64_t block, const BandLevels& levels)
{
    appendNumber(line, block);
    line += ',';
    // A block is a tenth of a second: its start time has one decimal, exact in integers.
    static_assert(BlocksPerSecond == 10);
    // Block 37 starts at 3.7 s: 37 / 10 gives 3 and 37 % 10 gives the single digit 7.
    appendNumber(line, block / BlocksPerSecond);
    line += '.';
    line += static_cast<char>('0' + block % BlocksPerSecond);
    for (const std::int32_t level : levels.values) {
        line += ',';
        appendNumber(line, level);
    }
}

}  // namespace tessaril
