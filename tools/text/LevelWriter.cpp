/*
 * Formats blocks of band levels as plain or CSV lines and hands each, line feed included, to
 * LineOutput. setInput prepares the label once per input, and write only places it, before plain
 * levels or after a CSV row, so setInput has to come before the lines it names.
 */
#include "LevelWriter.h"

#include "LevelCsv.h"

#include <array>
#include <charconv>
#include <string_view>

namespace tessaril {

namespace {

// RFC 4180: a field holding a comma, a quote or a line break is quoted, quotes doubled.
std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    // The field a"b becomes "a""b".
    std::string quoted(1, '"');
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The descriptor under out, with anything out already buffered written first.
int descriptorOf(std::FILE* out)
{
    // Otherwise text waiting in stdio's buffer would land after lines that go straight to the
    // descriptor.
    std::fflush(out);
    return ::fileno(out);
}

}  // namespace

LevelWriter::LevelWriter(std::FILE* out, Format format, bool namesInputs)
    : output(descriptorOf(out)), format(format), namesInputs(namesInputs)
{
}

std::string LevelWriter::csvHeader(bool withFile)
{
    std::string header = LevelCsv::header();
    if (withFile)
        header += ",file";
    return header;
}

void LevelWriter::setInput(const std::string& name)
{
    if (!namesInputs)
        inputLabel.clear();
    else if (format == Format::Csv)
        inputLabel = ',' + csvField(name);
    else
        inputLabel = name + ": ";
}

bool LevelWriter::writeHeader()
{
    if (format != Format::Csv || headerWritten)
        return true;
    // Set before the write, so a header that failed is not tried again.
    headerWritten = true;
    line = csvHeader(namesInputs);
    line += '\n';
    return output.put(line);
}

bool LevelWriter::write(std::uint64_t block, const BandLevels& levels)
{
    line.clear();
    if (format == Format::Csv) {
        LevelCsv::appendRow(line, block, levels);
        line += inputLabel;
    } else {
        line += inputLabel;
        for (std::size_t i = 0; i < levels.values.size(); ++i) {
            if (i > 0)
                line += ' ';
            appendNumber(static_cast<std::int64_t>(levels.values[i]));
        }
    }
    line += '\n';
    return output.put(line);
}

void LevelWriter::appendNumber(std::int64_t number)
{
    // The longest 64-bit number, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room and its error code needs no check.
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    line.append(digits.data(), result.ptr);
}

}  // namespace tessaril
