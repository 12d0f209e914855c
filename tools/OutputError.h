#pragma once

#include <stdexcept>
#include <string>

namespace tessaril {

// An output file cannot be written. The message names the file and fits on one line.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessaril
