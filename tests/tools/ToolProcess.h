#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::test {

// What tessaril-analyze did when run as a process.
struct ToolResult {
    int exitCode = -1;  // -1 if it did not exit normally
    int signal = 0;     // the signal that ended it, 0 if none
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Where the process's standard input comes from; /dev/null unless said otherwise.
struct ToolInput {
    std::optional<std::string> file;                // redirected from this path
    std::optional<std::vector<std::uint8_t>> pipe;  // written into a pipe, then closed
};

// Runs the real tool binary with its output caught in files under workDir.
class ToolProcess {
public:
    explicit ToolProcess(std::string workDir) : workDir(std::move(workDir)) {}

    ToolResult run(const std::vector<std::string>& arguments, const ToolInput& input = {});
    // Standard output goes to outputPath (e.g. /dev/full) instead of being caught.
    ToolResult runInto(const std::string& outputPath, const std::vector<std::string>& arguments,
                       const ToolInput& input = {});
    // Reads the first line of standard output, closes the pipe and lets the tool go on.
    ToolResult runReadingFirstLine(const std::vector<std::string>& arguments, const ToolInput& input);

    // Output to outputPath; once that file holds at least bytesBeforeSignal bytes, sends signal.
    ToolResult runSignalled(const std::string& outputPath, const std::vector<std::string>& arguments,
                            const ToolInput& input, std::size_t bytesBeforeSignal, int signal);

    // Standard input a pipe that stays open after firstInput, so the tool waits for more; once
    // ready() holds, sends signal and then closes the pipe.
    ToolResult runSignalledWhen(const std::vector<std::string>& arguments, const std::vector<std::uint8_t>& firstInput,
                                const std::function<bool()>& ready, int signal);

    static std::string toolPath();

private:
    std::string workDir;
};

} // namespace tessaril::test
