#pragma once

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
    std::vector<std::string> inputs;  // paths in order; "-" is standard input (the default with --raw)

    // Parses the arguments after the program name. --help and --version win over the rest.
    // Throws UsageError for an unknown option, a bad value, no input or standard input twice.
    static CommandLine parse(std::span<const char* const> arguments);

    static std::string_view usage();
    static std::string_view version();
};

} // namespace tessaril
