#pragma once

#include <compare>
#include <cstdint>

// A place in a log's text: a line, counted from the first, and a column in it, counted in
// characters from its start (0 is before the first character, the line's length after the last).
struct LogPlace {
    std::int64_t line = 0;
    std::int64_t column = 0;

    auto operator<=>(const LogPlace&) const = default;
};
