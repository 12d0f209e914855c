/*
 * Runs the tool as a child process and collects its exit status, signal, output and messages. The
 * run functions share one sequence: spawnTool connects the standard streams and starts the
 * process, feed delivers piped input, and waitFor reaps the child before the files it wrote are
 * read back. They differ in what happens between starting and waiting, such as sending a signal or
 * closing the output early. Messages go to a fixed name in workDir that is truncated at each
 * start, so runs sharing a workDir must not overlap.
 */
#include "ToolProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tessaril::test {

namespace {

constexpr auto ExitTimeout = std::chrono::seconds(60);  // generous: the machine may be loaded

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The posix_spawn functions return the error number itself, so the message shows it; pipe2 returns
// just -1.
void check(int result, const char* what)
{
    if (result != 0)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

// Waits for the process, killing it once the timeout has passed.
void waitFor(pid_t pid, ToolResult& result)
{
    const auto deadline = std::chrono::steady_clock::now() + ExitTimeout;
    int status = 0;
    for (;;) {
        // WNOHANG makes waitpid return 0 while the tool still runs, which lets the loop watch the
        // deadline.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        // The kill is sent once, and the loop goes on until the child is reaped. A timed-out run
        // therefore leaves no zombie and normally also reports SIGKILL as its signal.
        if (std::chrono::steady_clock::now() > deadline && !result.timedOut) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}

struct Spawned {
    pid_t pid = -1;
    int stdinPipe = -1;   // write end, when input.pipe is set
    int stdoutPipe = -1;  // read end, when output is a pipe
};

// Starts the tool with its three standard streams redirected. outputPath is used only when
// outputToPipe is false. The caller takes over the pipe ends in the result and has to close them
// and wait for the process.
Spawned spawnTool(const std::vector<std::string>& arguments, const ToolInput& input, const std::string& outputPath,
                  bool outputToPipe, const std::string& errorPath)
{
    // Writing to a tool that has exited must fail with EPIPE here, not end the test.
    std::signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    Spawned spawned;
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    if (input.pipe) {
        // O_CLOEXEC closes the original pipe ends in the tool, while the copy made by dup2 stays
        // open. If the tool kept the write end of its own input, it would never see the end of
        // that input.
        check(::pipe2(inPipe, O_CLOEXEC), "pipe2");
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.file ? input.file->c_str() : "/dev/null",
                                         O_RDONLY, 0);
    }
    if (outputToPipe) {
        check(::pipe2(outPipe, O_CLOEXEC), "pipe2");
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // argv points into these strings, so the vector is filled completely before any pointer is
    // taken and has to live until posix_spawn returns.
    std::vector<std::string> argv0 = {ToolProcess::toolPath()};
    argv0.insert(argv0.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv0)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const int spawnResult = posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the ends that the tool uses. Holding on to the read end would keep a
    // write from failing after the tool has exited, and holding on to the write end would keep a
    // read of the output from ever reaching its end.
    if (inPipe[0] >= 0)
        ::close(inPipe[0]);
    if (outPipe[1] >= 0)
        ::close(outPipe[1]);
    spawned.stdinPipe = inPipe[1];
    spawned.stdoutPipe = outPipe[0];
    check(spawnResult, "posix_spawn");
    return spawned;
}

// Writes all the piped input and then closes the pipe, which is how the tool learns that the input
// is complete. Without a pipe it does nothing. A write may take only part of the data, so sent
// tracks where to continue.
void feed(Spawned& spawned, const ToolInput& input)
{
    if (spawned.stdinPipe < 0)
        return;
    const std::vector<std::uint8_t>& data = *input.pipe;
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::write(spawned.stdinPipe, data.data() + sent, data.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the tool stopped reading
        sent += static_cast<std::size_t>(n);
    }
    ::close(spawned.stdinPipe);
    spawned.stdinPipe = -1;
}

} // namespace

std::string ToolProcess::toolPath()
{
    return TESSARIL_ANALYZE_PATH;
}

// Output goes to a file and is read after the tool has ended, so the tool cannot block on a full
// output pipe while feed is still writing.
ToolResult ToolProcess::run(const std::vector<std::string>& arguments, const ToolInput& input)
{
    const std::string outputPath = workDir + "/stdout";
    ToolResult result = runInto(outputPath, arguments, input);
    result.out = readFile(outputPath);
    return result;
}

// Leaves the output where outputPath says and does not read it into the result.
ToolResult ToolProcess::runInto(const std::string& outputPath, const std::vector<std::string>& arguments,
                                const ToolInput& input)
{
    const std::string errorPath = workDir + "/stderr";
    ToolResult result;
    Spawned spawned = spawnTool(arguments, input, outputPath, false, errorPath);
    feed(spawned, input);
    waitFor(spawned.pid, result);
    result.err = readFile(errorPath);
    return result;
}

// Delivers the whole input first, then signals once the output file holds bytesBeforeSignal bytes.
// The signal is also sent when the tool has already ended or the timeout has passed, so the wait
// is bounded.
ToolResult ToolProcess::runSignalled(const std::string& outputPath, const std::vector<std::string>& arguments,
                                     const ToolInput& input, std::size_t bytesBeforeSignal, int signal)
{
    const std::string errorPath = workDir + "/stderr";
    ToolResult result;
    Spawned spawned = spawnTool(arguments, input, outputPath, false, errorPath);
    feed(spawned, input);
    const auto deadline = std::chrono::steady_clock::now() + ExitTimeout;
    // WNOWAIT looks at the child without reaping it. Otherwise the waitpid in waitFor would find
    // no child and throw, and the process id could be reused before the kill. si_pid stays 0 as
    // long as the tool has not ended.
    const auto running = [&] {
        siginfo_t ended{};
        return ::waitid(P_PID, static_cast<id_t>(spawned.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0
               && ended.si_pid == 0;
    };
    const auto written = [&] {
        struct stat status {};
        return ::stat(outputPath.c_str(), &status) == 0 && static_cast<std::size_t>(status.st_size) >= bytesBeforeSignal;
    };
    while (std::chrono::steady_clock::now() < deadline && running() && !written())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(spawned.pid, signal);
    waitFor(spawned.pid, result);
    result.out = readFile(outputPath);
    result.err = readFile(errorPath);
    return result;
}

// Signals the tool while its input is still open, once ready returns true or the timeout has
// passed. The tool cannot finish by reaching the end of its input, as the pipe is closed only
// after waitFor.
ToolResult ToolProcess::runSignalledWhen(const std::vector<std::string>& arguments,
                                         const std::vector<std::uint8_t>& firstInput,
                                         const std::function<bool()>& ready, int signal)
{
    const std::string outputPath = workDir + "/stdout";
    const std::string errorPath = workDir + "/stderr";
    ToolResult result;
    ToolInput input;
    input.pipe = firstInput;
    Spawned spawned = spawnTool(arguments, input, outputPath, false, errorPath);
    std::size_t sent = 0;
    // Written out here because feed would close the pipe after the last byte.
    while (sent < firstInput.size()) {
        const ssize_t n = ::write(spawned.stdinPipe, firstInput.data() + sent, firstInput.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + ExitTimeout;
    while (std::chrono::steady_clock::now() < deadline && !ready())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(spawned.pid, signal);
    waitFor(spawned.pid, result);
    ::close(spawned.stdinPipe);
    result.out = readFile(outputPath);
    result.err = readFile(errorPath);
    return result;
}

// Takes one line of output and then closes the pipe, so whatever the tool writes later meets a
// pipe without a reader. The ignored SIGPIPE is inherited, so such a write fails with EPIPE unless
// the tool sets its own handling.
ToolResult ToolProcess::runReadingFirstLine(const std::vector<std::string>& arguments, const ToolInput& input)
{
    const std::string errorPath = workDir + "/stderr";
    ToolResult result;
    Spawned spawned = spawnTool(arguments, input, {}, true, errorPath);
    feed(spawned, input);
    char c = 0;
    // Reads single bytes to stop exactly at the newline. If the tool ends without one, read
    // returns 0 and the result keeps what came.
    while (::read(spawned.stdoutPipe, &c, 1) == 1) {
        result.out += c;
        if (c == '\n')
            break;
    }
    ::close(spawned.stdoutPipe);
    waitFor(spawned.pid, result);
    result.err = readFile(errorPath);
    return result;
}

} // namespace tessaril::test
