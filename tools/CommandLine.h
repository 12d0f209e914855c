#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaril {

// What the user asked tessaril-analyze to do.
struct CommandLine {
    enum class Action { Analyse, Help, Version };

    Action action = Action::Analyse;
    bool raw = false;         // headerless unsigned 8-bit mono instead of sound files
    bool csv = false;
    bool resample = true;     // false: refuse sound at rates other than 44,100 Hz
    int channel = 0;          // 1..n: that channel alone; 0: the average of all
    std::string png;          // the picture to draw instead of printing lines; empty: print
    int width = 0;            // the picture's level area in pixels, 0: DefaultWidth
    std::vector<std::string> inputs;  // paths in order; "-" is standard input (the default with --raw)
    bool live = false;        // record with the display's capture instead of reading inputs
    bool playback = false;    // live: what the computer plays instead of the default input
    std::string source;       // live: the input, output or program of that name
    std::uint64_t blocks = 0; // live: stop after this many blocks; 0: run until stopped

    static constexpr int DefaultWidth = 1200;  // pixels: a column a block up to this many blocks
    static constexpr int MaxWidth = 16384;     // pixels

    // Parses the arguments after the program name. --help and --version win over the rest.
    // Throws UsageError for an unknown option, a bad value, no input or standard input twice,
    // --png with several inputs or with --csv, or --live with inputs or with what reads them.
    static CommandLine parse(std::span<const char* const> arguments);

    static std::string_view usage();
    static std::string_view version();
};

} // namespace tessaril
