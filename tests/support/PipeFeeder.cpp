/*
 * Pushes a buffer into a FIFO from a background thread that the constructor starts and stop()
 * joins. The thread first waits for a reader, then writes until the sound has gone in, the reader
 * leaves or stopping is set. The caller and the thread share only atomics while it runs.
 */
#include "PipeFeeder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int PollMs = 20;
}

PipeFeeder::PipeFeeder(const QString& fifo, std::vector<std::uint8_t> sound, bool repeat)
    : sound(std::move(sound)), repeat(repeat)
{
    std::signal(SIGPIPE, SIG_IGN);  // a server that goes away ends the feed, not the test
    writer = std::thread(&PipeFeeder::run, this, fifo.toStdString());
}

PipeFeeder::~PipeFeeder()
{
    stop();
}

void PipeFeeder::stop()
{
    stopping = true;
    if (writer.joinable())
        writer.join();
}

void PipeFeeder::run(std::string path)
{
    int fd = -1;
    while (!stopping && fd < 0) {
        // Without O_NONBLOCK this open would sleep until a reader came, and stop() would hang in
        // join().
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENXIO && errno != EINTR)
                break;  // no such FIFO: the server is gone
            ::poll(nullptr, 0, PollMs);  // no reader yet
        }
    }
    std::size_t at = 0;
    while (fd >= 0 && !stopping && !sound.empty()) {
        if (at == sound.size()) {
            if (!repeat)
                break;
            at = 0;
        }
        const ssize_t n = ::write(fd, sound.data() + at, sound.size() - at);
        if (n > 0) {
            // The pipe may take only part; the next write goes on from this offset.
            at += static_cast<std::size_t>(n);
            bytesWritten += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, PollMs);
        } else if (errno != EINTR) {
            break;  // EPIPE: the server went away
        }
    }
    if (fd >= 0)
        ::close(fd);
    done = true;
}
