#pragma once

#include <stdexcept>
#include <string>

namespace tessaril {

// An input cannot be read, or not whole: missing, unreadable, not sound, empty, damaged.
// The message names the input and fits on one line.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessaril
