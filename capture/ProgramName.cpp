#include "ProgramName.h"

#include <algorithm>

namespace tessaril {

namespace {

// Letters are compared as plain ASCII: an executable's or a program's name in another script
// is taken as it is written.
char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string programName(std::string_view ownName, std::string_view executable)
{
    return std::string(ownName.empty() ? executable : ownName);
}

bool sameProgram(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return folded(x) == folded(y); });
}

}  // namespace tessaril
