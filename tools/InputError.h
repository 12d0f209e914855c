#pragma once

#include <stdexcept>
#include <string>

namespace tessaril {

// The input cannot be read: missing, unreadable, not sound, or not at 44,100 Hz.
// The message names the input and fits on one line.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessaril
