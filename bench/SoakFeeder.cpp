#include "SoakFeeder.h"

#include "SoakClock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

SoakFeeder::SoakFeeder(std::vector<std::uint8_t> block, const std::atomic<long>& logged)
    : block(std::move(block)), logged(logged)
{
    history.reserve(40'000);  // an hour and more without moving the samples
}

SoakFeeder::~SoakFeeder()
{
    stop();
}

void SoakFeeder::start(const std::string& fifo)
{
    std::signal(SIGPIPE, SIG_IGN);  // a server that dies under a write is a refused block
    setTarget(fifo);
    thread = std::thread(&SoakFeeder::run, this);
}

void SoakFeeder::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void SoakFeeder::setTarget(const std::string& fifo)
{
    std::lock_guard lock(mutex);
    target = fifo;
}

std::vector<SoakFeeder::Slot> SoakFeeder::slotsFrom(std::size_t first) const
{
    std::lock_guard lock(mutex);
    if (first >= history.size())
        return {};
    return {history.begin() + static_cast<std::ptrdiff_t>(first), history.end()};
}

std::size_t SoakFeeder::slotCount() const
{
    std::lock_guard lock(mutex);
    return history.size();
}

SoakFeeder::Refusals SoakFeeder::refusals() const
{
    std::lock_guard lock(mutex);
    return refused;
}

void SoakFeeder::run()
{
    auto next = std::chrono::steady_clock::now();
    while (!stopping) {
        feedOne();
        next += std::chrono::milliseconds(BlockIntervalMs);
        std::this_thread::sleep_until(next);
    }
}

void SoakFeeder::feedOne()
{
    std::string path;
    {
        std::lock_guard lock(mutex);
        history.push_back({soakMs(), fedBlocks.load(), logged.load()});
        path = target;
    }
    if (fd >= 0 && path != openPath) {
        int left = 0;
        if (::ioctl(fd, FIONREAD, &left) == 0)
            stranded += left;
        ::close(fd);
        fd = -1;
    }
    const auto refuse = [this](long Refusals::*reason) {
        std::lock_guard lock(mutex);
        ++(refused.*reason);
    };
    if (fd < 0) {
        // No O_CREAT: a FIFO that is not there must not become a plain file.
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return refuse(&Refusals::noFifo);
        openPath = path;
    }
    // Only a write the pipe has room for goes in whole: a block is more than PIPE_BUF.
    int queued = 0;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    if (::ioctl(fd, FIONREAD, &queued) == 0 && capacity > 0
        && capacity - queued < static_cast<int>(block.size()))
        return refuse(&Refusals::full);
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n == static_cast<ssize_t>(block.size())) {
        ++fedBlocks;
    } else if (n >= 0) {
        refuse(&Refusals::partial);
    } else if (errno == EAGAIN) {
        refuse(&Refusals::full);
    } else {
        // EPIPE: the server that read this FIFO is gone; a restarted one made a new FIFO.
        ::close(fd);
        fd = -1;
        refuse(&Refusals::gone);
    }
}
