#include "SoakFeeder.h"

#include "SoakClock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int SparePipeBytes = 2 * 4096;  // two pages
}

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
        closeFifo();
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
        const auto late =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - next);
        if (late.count() > latestWakeMs)
            latestWakeMs = late.count();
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
        closeFifo();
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
    // A block the pipe took only part of is finished first, so that the server's stream stays
    // cut where the feeder's blocks are; it counts as fed once whole.
    if (written > 0) {
        switch (writeRest()) {
        case Write::ReaderGone:
            return refuse(&Refusals::gone);
        case Write::NoRoom:
        case Write::Part:
            return refuse(&Refusals::full);
        case Write::Whole:
            ++fedBlocks;
            break;
        }
    }
    // The pipe counts its room in pages, which a reader may have left partly used: a block goes
    // in only with two pages to spare.
    int queued = 0;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    if (::ioctl(fd, FIONREAD, &queued) == 0 && capacity > 0
        && capacity - queued < static_cast<int>(block.size()) + SparePipeBytes)
        return refuse(&Refusals::full);
    switch (writeRest()) {
    case Write::ReaderGone:
        return refuse(&Refusals::gone);
    case Write::NoRoom:
        return refuse(&Refusals::full);
    case Write::Part:
        return refuse(&Refusals::partial);
    case Write::Whole:
        ++fedBlocks;
        break;
    }
}

SoakFeeder::Write SoakFeeder::writeRest()
{
    const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
    if (n > 0) {
        written = (written + static_cast<std::size_t>(n)) % block.size();
        return written == 0 ? Write::Whole : Write::Part;
    }
    if (n == 0 || errno == EAGAIN || errno == EINTR)
        return Write::NoRoom;
    // EPIPE: the server that read this FIFO is gone; a restarted one made a new FIFO.
    closeFifo();
    return Write::ReaderGone;
}

void SoakFeeder::closeFifo()
{
    ::close(fd);
    fd = -1;
    written = 0;  // a new pipe starts with a whole block
}
