#pragma once

#include <string>
#include <string_view>

namespace tessaril {

// How one program's sound is named and found again, the same on every sound system. A program
// is listed, chosen and kept under the name it gives itself (a stream's application name),
// else its executable's (Windows tells only that one, without ".exe"). A playing stream is the
// chosen program's when the name it would be listed under is the chosen one.
std::string programName(std::string_view ownName, std::string_view executable);

// Two names are one program's whatever the case of their letters: Windows does not tell
// "Player" from "player" in a file name, and a program that names itself in another case is
// still the same program.
bool sameProgram(std::string_view a, std::string_view b);

}  // namespace tessaril
