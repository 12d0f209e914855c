#include "CommandLine.h"

#include "UsageError.h"

namespace tessaril {

CommandLine CommandLine::parse(std::span<const char* const> arguments)
{
    CommandLine line;
    bool haveInput = false;
    bool optionsEnded = false;
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        if (!optionsEnded && text.size() > 1 && text[0] == '-') {
            if (text == "--") {
                optionsEnded = true;
            } else if (text == "--help" || text == "-h") {
                line.action = Action::Help;
                return line;
            } else if (text == "--version") {
                line.action = Action::Version;
                return line;
            } else if (text == "--raw") {
                line.raw = true;
            } else if (text == "--csv") {
                line.csv = true;
            } else {
                throw UsageError("unknown option '" + std::string(text) + "'; try 'tessaril-analyze --help'");
            }
            continue;
        }
        if (haveInput)
            throw UsageError("too many arguments: '" + std::string(text)
                             + "' after the input; one file at a time");
        line.input = text;
        haveInput = true;
    }
    if (!haveInput && !line.raw)
        throw UsageError("no input file; give a sound file, or --raw to read samples from standard input");
    return line;
}

std::string_view CommandLine::usage()
{
    return "Usage: tessaril-analyze [--csv] FILE\n"
           "       tessaril-analyze [--csv] --raw [FILE|-]\n"
           "Print the twenty Tessaril band levels of every 100 ms block of a sound.\n"
           "\n"
           "FILE is any sound file libsndfile reads (WAV, FLAC, AIFF, ...) at 44100 Hz;\n"
           "several channels are averaged, 16-bit and wider samples reduced to 8 bits.\n"
           "\n"
           "  --raw      read headerless unsigned 8-bit mono samples at 44100 Hz\n"
           "             from FILE, or from standard input when FILE is - or absent\n"
           "  --csv      comma-separated output with a header row, block number and\n"
           "             start time in seconds\n"
           "  -h, --help print this help and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "One line per whole block of 4410 samples, the levels from 64Hz to 16KHz.\n"
           "Exit status: 0 done, 1 input or output error, 2 usage error.\n";
}

std::string_view CommandLine::version()
{
    return "tessaril-analyze " TESSARIL_VERSION "\n";
}

} // namespace tessaril
