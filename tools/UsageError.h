#pragma once

#include <stdexcept>
#include <string>

namespace tessaril {

// The command line asks for something the tool does not do. The message fits on one line.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessaril
