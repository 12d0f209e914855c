#include "LevelWriter.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace tessaril {

namespace {

// RFC 4180: a field holding a comma, a quote or a line break is quoted, quotes doubled.
std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted(1, '"');
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace

std::string LevelWriter::csvHeader()
{
    std::string header = "block,time_s";
    for (const BandSpec& band : BandTable) {
        header += ',';
        header += csvField(band.caption);
    }
    return header;
}

bool LevelWriter::writeHeader()
{
    if (format != Format::Csv)
        return true;
    line = csvHeader();
    line += '\n';
    return put(line.data(), line.size());
}

bool LevelWriter::write(std::uint64_t block, const BandLevels& levels)
{
    line.clear();
    char separator = ' ';
    if (format == Format::Csv) {
        separator = ',';
        appendNumber(block);
        line += ',';
        // Blocks are 100 ms long: the start time is block / 10 seconds, exact in integers.
        appendNumber(block / 10);
        line += '.';
        line += static_cast<char>('0' + block % 10);
        line += ',';
    }
    for (std::size_t i = 0; i < levels.values.size(); ++i) {
        if (i > 0)
            line += separator;
        appendNumber(static_cast<std::int64_t>(levels.values[i]));
    }
    line += '\n';
    return put(line.data(), line.size());
}

void LevelWriter::appendNumber(std::int64_t number)
{
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    line.append(digits.data(), result.ptr);
}

void LevelWriter::appendNumber(std::uint64_t number)
{
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    line.append(digits.data(), result.ptr);
}

bool LevelWriter::flush()
{
    if (std::fflush(out) != 0 && firstError == 0)
        firstError = errno != 0 ? errno : EIO;
    return firstError == 0;
}

bool LevelWriter::put(const char* text, std::size_t length)
{
    if (firstError != 0)
        return false;
    errno = 0;
    // A line-buffered stream may count a line as written although flushing it failed
    // (the reader went away): the stream's error flag tells.
    if (std::fwrite(text, 1, length, out) != length || std::ferror(out))
        firstError = errno != 0 ? errno : EIO;
    return firstError == 0;
}

} // namespace tessaril
