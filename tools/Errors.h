#pragma once

#include <stdexcept>
#include <string>

namespace tessaril {

// How a run of tessaril-analyze ended, as its exit status says.
namespace ExitStatus {
inline constexpr int Done = 0;
inline constexpr int InputFailed = 1;   // an input missing, not sound, damaged or empty
inline constexpr int OutputFailed = 1;  // standard output or the picture could not be written
inline constexpr int UsageWrong = 2;
inline constexpr int SignalBase = 128;  // plus the number of the signal that ended the run
}  // namespace ExitStatus

// A run that cannot go on as asked, with the exit status it ends with. The message names what
// is wrong (the input, the file, the option) and fits on one line.
class ToolError : public std::runtime_error {
public:
    ToolError(const std::string& message, int status) : std::runtime_error(message), exitStatus(status) {}
    int status() const { return exitStatus; }

private:
    int exitStatus;
};

// An input cannot be read, or not whole: missing, unreadable, not sound, empty, damaged.
class InputError : public ToolError {
public:
    explicit InputError(const std::string& message) : ToolError(message, ExitStatus::InputFailed) {}
};

// An output file cannot be written.
class OutputError : public ToolError {
public:
    explicit OutputError(const std::string& message) : ToolError(message, ExitStatus::OutputFailed) {}
};

// The command line asks for something the tool does not do.
class UsageError : public ToolError {
public:
    explicit UsageError(const std::string& message) : ToolError(message, ExitStatus::UsageWrong) {}
};

}  // namespace tessaril
