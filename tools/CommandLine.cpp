/*
 * Turns the arguments of tessaril-analyze into a checked CommandLine, or throws UsageError with a
 * message for the user. CLI11 only splits the arguments and fills in the values; which options go
 * together is decided afterwards, step by step, in parse. Help and version return before those
 * checks, and --live returns before the checks on files and pictures, so the order of the steps
 * decides which rules apply. The help and version texts are kept here as well, so a change to an
 * option needs a matching change in the help.
 */
#include "CommandLine.h"

#include "Errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>

namespace tessaril {

namespace {

constexpr std::string_view HelpHint = "; try 'tessaril-analyze --help'";

// The whole text has to be a number: "800px" stops from_chars at the p, so end is not the end of
// the text, while an empty text or one too large for int comes back as an error. "-5" is read
// without error and then fails the range check.
int pictureWidth(const std::string& text)
{
    int width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc() || end != text.data() + text.size() || width < 1 || width > CommandLine::MaxWidth)
        throw UsageError("--width needs a number of pixels from 1 to " + std::to_string(CommandLine::MaxWidth)
                         + std::string(HelpHint));
    return width;
}

} // namespace

// Expects the arguments without the program's name, which is put in front further down. Every
// refusal leaves as a UsageError; CLI11's own parse errors are caught and reworded here.
CommandLine CommandLine::parse(std::span<const char* const> arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    bool noResample = false;
    // Width and block count are taken as text and converted later by hand. That leaves --channel
    // as the one option CLI11 converts to a number, which the ConversionError handler below relies
    // on for its wording.
    std::string widthText;
    std::string blocksText;

    CLI::App app;
    // Called without a name, this removes CLI11's built-in help flag, which would end parse() with
    // an exception. The -h and --help added below merely set a bool.
    app.set_help_flag();
    app.allow_extras();  // unknown options are ours to word
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--raw", line.raw);
    app.add_flag("--csv", line.csv);
    app.add_flag("--no-resample", noResample);
    app.add_option("--channel", line.channel);
    app.add_option("--png", line.png);
    app.add_option("--width", widthText);
    app.add_option("inputs", line.inputs);
    app.add_flag("--live", line.live);
    app.add_flag("--playback", line.playback);
    app.add_option("--source", line.source);
    app.add_option("--blocks", blocksText);

    // CLI11 skips the first element as the program's name, so without this entry the first real
    // argument would be lost.
    std::vector<const char*> argv = {"tessaril-analyze"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    try {
        // The handlers go from special to general: ArgumentMismatch and ConversionError both
        // derive from ParseError, so the last one would swallow them if it came first.
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ArgumentMismatch& error) {
        // An option given last, without its value: CLI11's message names the option.
        const std::string_view message = error.what();
        if (message.find("--png") != std::string_view::npos)
            throw UsageError("--png needs the name of the picture file to write" + std::string(HelpHint));
        if (message.find("--source") != std::string_view::npos)
            throw UsageError("--source needs the name of a source, as tessaril --list-sources prints it"
                             + std::string(HelpHint));
        if (message.find("--blocks") != std::string_view::npos)
            throw UsageError("--blocks needs a number of blocks" + std::string(HelpHint));
        if (message.find("--width") != std::string_view::npos)
            throw UsageError("--width needs a number of pixels from 1 to " + std::to_string(MaxWidth)
                             + std::string(HelpHint));
        // The other four options that take a value have been ruled out above, so --channel is what
        // remains. A new option with a value needs its own test before this line, or its error
        // would speak of --channel.
        throw UsageError("--channel needs a channel number" + std::string(HelpHint));
    } catch (const CLI::ConversionError&) {
        throw UsageError("--channel needs a channel number, counted from 1" + std::string(HelpHint));
    } catch (const CLI::ParseError& error) {
        throw UsageError(error.what() + std::string(HelpHint));
    }

    // Help wins over version, and both win over the checks below: "--help --width abc" still gives
    // the help, because the width is only text so far.
    if (help) {
        line.action = Action::Help;
        return line;
    }
    if (version) {
        line.action = Action::Version;
        return line;
    }
    // CLI11 leaves "--" and what follows it among the extras: those are inputs however they look.
    std::vector<std::string> extras = app.remaining();
    // With no extras, begin and end are equal and both tests below pass over them. For "--bogus --
    // -a.wav" the marker is not first, so '--bogus' is reported as unknown. For "-- -a.wav" the
    // marker is first, and "-a.wav" is added to the inputs.
    const auto endOfOptions = std::find(extras.begin(), extras.end(), "--");
    if (endOfOptions != extras.begin())
        throw UsageError("unknown option '" + extras.front() + "'" + std::string(HelpHint));
    if (endOfOptions != extras.end())
        line.inputs.insert(line.inputs.end(), endOfOptions + 1, extras.end());
    // A channel of 0 is refused only if the option was really given, so a 0 left in the field
    // without --channel passes.
    if (line.channel < 0 || (line.channel == 0 && app.count("--channel") > 0))
        throw UsageError("--channel needs a channel number, counted from 1" + std::string(HelpHint));
    line.resample = !noResample;
    if (app.count("--blocks") > 0) {
        // Read straight into the field, under the same whole-text rule as the width: "10" passes,
        // "10s" does not. A count of 0 is refused; without the option the field is left as it was.
        const auto [end, error] = std::from_chars(blocksText.data(), blocksText.data() + blocksText.size(), line.blocks);
        if (error != std::errc() || end != blocksText.data() + blocksText.size() || line.blocks == 0)
            throw UsageError("--blocks needs a number of blocks, 1 or more" + std::string(HelpHint));
        if (!line.live)
            throw UsageError("--blocks counts what --live records; give --live too" + std::string(HelpHint));
    }
    // Recording has no input files, so this branch refuses everything that concerns files or
    // pictures and returns early. Going on would end in the "no input file" error below. Of the
    // other options, --csv and --blocks may stay.
    if (line.live) {
        if (!line.inputs.empty() || line.raw || !line.png.empty() || app.count("--channel") > 0
            || app.count("--width") > 0 || noResample)
            throw UsageError("--live records and reads no input: give no file, --raw, --png, --width, --channel or"
                             " --no-resample with it" + std::string(HelpHint));
        if (line.playback && app.count("--source") > 0)
            throw UsageError("--playback and --source each choose what --live records: give one" + std::string(HelpHint));
        // An option given with an empty value is still counted, so the count and the text have to
        // be looked at together.
        if (app.count("--source") > 0 && line.source.empty())
            throw UsageError("--source needs the name of a source, as tessaril --list-sources prints it"
                             + std::string(HelpHint));
        return line;
    }
    // Reached only without --live, where there is nothing for these two to choose.
    if (line.playback || app.count("--source") > 0)
        throw UsageError("--playback and --source choose what --live records; give --live too" + std::string(HelpHint));
    // Has to come before the test for missing inputs: "--raw" alone becomes the single input "-",
    // standard input, while no arguments at all are an error.
    if (line.inputs.empty() && line.raw)
        line.inputs.emplace_back("-");
    if (line.inputs.empty())
        throw UsageError("no input file; give a sound file, or --raw to read samples from standard input");
    // Inputs given after "--" are already in the list, so a "-" from there counts too.
    if (std::count(line.inputs.begin(), line.inputs.end(), "-") > 1)
        throw UsageError("standard input named twice; it can be read only once");
    // The text is converted only when the option was given; otherwise the width field keeps its
    // own default. Without a picture the option is refused, whatever its value.
    if (app.count("--width") > 0) {
        if (app.count("--png") == 0)
            throw UsageError("--width sizes a picture; give --png FILE too" + std::string(HelpHint));
        line.width = pictureWidth(widthText);
    }
    // A picture goes to a named file, so "-" is not taken as standard output. The input count
    // already includes the "-" that --raw may have added, so "--raw --png out.png" has one input
    // and passes.
    if (app.count("--png") > 0) {
        if (line.png.empty() || line.png == "-")
            throw UsageError("--png needs the name of the picture file to write" + std::string(HelpHint));
        if (line.inputs.size() > 1)
            throw UsageError("--png draws one input; give one file, or run once per file");
        if (line.csv)
            throw UsageError("--png draws a picture instead of printing lines; run without --png for --csv");
    }
    return line;
}

// A view of a string literal, valid for the whole run. The text is written by hand and not built
// from the options registered in parse, so names, defaults and rules have to be kept equal in both
// places.
std::string_view CommandLine::usage()
{
    return "usage: tessaril-analyze [OPTION]... FILE...\n"
           "       tessaril-analyze [OPTION]... --png OUT.png FILE\n"
           "       tessaril-analyze [OPTION]... --raw [FILE|-]...\n"
           "       tessaril-analyze --live [--playback | --source NAME] [--csv] [--blocks N]\n"
           "       tessaril-analyze --help | --version\n"
           "Print the twenty Tessaril band levels of every 100 ms block of a sound.\n"
           "\n"
           "FILE is any sound file libsndfile reads (WAV, FLAC, AIFF, Ogg, MP3, ...), or -\n"
           "for standard input. Sound at another rate than 44100 Hz is resampled to it\n"
           "(libsoxr) with a note on standard error. The samples become unsigned 8-bit\n"
           "mono, as the display records:\n"
           "  8-bit PCM (WAV, AIFF, ...)  taken byte for byte (signed: shifted by 128)\n"
           "  other integer PCM           16-bit s, the top eight bits: (s >> 8) + 128\n"
           "  float and double PCM,       read as floating point x, then\n"
           "  Vorbis, Opus, MP3           s = floor(x * 32768), clipped at full scale\n"
           "  resampled sound             resampled as floating point, then the same\n"
           "Several channels are averaged (sum / count, rounded down) unless --channel.\n"
           "\n"
           "  --raw          read headerless unsigned 8-bit mono samples at 44100 Hz\n"
           "                 from FILE, or from standard input when FILE is - or absent\n"
           "  --csv          comma-separated output: a header row, then block number and\n"
           "                 start time in seconds before the levels\n"
           "  --channel N    analyse channel N alone (1 is the first, left in stereo)\n"
           "  --no-resample  refuse sound at other rates instead of resampling it\n"
           "  --png OUT.png  draw the levels of one FILE as a picture instead of printing\n"
           "                 them: a row a band (64 Hz at the bottom), time left to right,\n"
           "                 the level as colour (linear to 20, logarithmic above)\n"
           "  --width N      the picture's level area N pixels wide (default 1200); a\n"
           "                 column a block, or the loudest level of the blocks it covers\n"
           "  --live         record as the display does (the default input, followed as it\n"
           "                 changes, through server restarts) and print each block's\n"
           "                 line as soon as it is analysed; no display needed\n"
           "  --playback     with --live: record what the computer plays\n"
           "  --source NAME  with --live: record that input, output or program, as\n"
           "                 tessaril --list-sources names it\n"
           "  --blocks N     with --live: stop after N blocks\n"
           "  -h, --help     print this help and exit\n"
           "  --version      print the version and exit\n"
           "  --             end of options: what follows are files, even if they start\n"
           "                 with a dash\n"
           "\n"
           "One line per whole block of 4410 samples: the levels from 64 Hz to 16 kHz.\n"
           "With several files each line names its file (CSV: a last column, file).\n"
           "A full-scale tone at a band's own frequency gives 58 to 94 in that band;\n"
           "everyday sound mostly gives 0 to 20.\n"
           "With --png nothing is printed; a damaged FILE still gets the picture of the\n"
           "blocks before the damage. The picture appears whole or not at all.\n"
           "With --live, no line is printed for sound that was not heard (an output or a\n"
           "program that plays nothing gives lines of silence); why nothing is recorded is\n"
           "said on standard error once each time it changes. time_s counts the sound\n"
           "recorded: 0.1 s a line.\n"
           "Exit status: 0 done, 1 an input could not be read whole or the output could\n"
           "not be written (--live: no sound server to look up --source in), 2 usage\n"
           "error or an unknown --source, 128+N ended by signal N (SIGINT, SIGTERM,\n"
           "SIGPIPE); the output always ends with a whole line.\n"
           "\n"
           "Environment (--live): PULSE_SERVER, the sound server to record from;\n"
           "QT_LOGGING_RULES=\"tessaril.capture.debug=true\", the capture says on standard\n"
           "error what it does, not only why it cannot record.\n";
}

// The version is joined in by the compiler as neighbouring literals, so TESSARIL_VERSION has to be
// defined as a quoted string; a bare number would not compile.
std::string_view CommandLine::version()
{
    return "tessaril-analyze " TESSARIL_VERSION "\n";
}

} // namespace tessaril
