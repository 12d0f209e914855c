#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessaril {

// What the user asked tessaril-analyze to do.
struct CommandLine {
    enum class Action { Analyse, Help, Version };

    Action action = Action::Analyse;
    bool raw = false;   // headerless unsigned 8-bit mono instead of a sound file
    bool csv = false;
    std::string input;  // a path; "-" (or empty with --raw) is standard input

    // Parses the arguments after the program name. --help and --version end the parse.
    // Throws UsageError for an unknown option, a missing input or a second input.
    static CommandLine parse(std::span<const char* const> arguments);

    static std::string_view usage();
    static std::string_view version();
};

} // namespace tessaril
