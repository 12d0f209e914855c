#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Feeds one block of sound every 100 ms, paced by the clock, into the FIFO of whichever pipe
// source is the default now. A block counts as fed only when the pipe had room for it and
// took it whole: with no FIFO, no reader, a full pipe (a hung server) or a server that went
// away, that block is not fed. Writes never block, so a fault on the server never holds the
// feeder up.
//
// Before every block it notes how many blocks were fed and how many the window had logged by
// then (`logged`, counted on the window's thread). In steady recording the difference is
// constant; blocks lost show as a step in it.
class SoakFeeder {
public:
    static constexpr int BlockIntervalMs = 100;

    struct Slot {
        std::int64_t ms = 0;  // soakMs() just before the block was written
        long fed = 0;         // blocks fed before this one
        long logged = 0;      // blocks the window had logged by then
        long backlog() const { return fed - logged; }
    };

    struct Refusals {
        long noFifo = 0;   // the FIFO did not exist or nobody read it
        long full = 0;     // no room for a whole block: nobody drained the pipe
        long gone = 0;     // the reader went away under the write
        long partial = 0;  // the pipe took only part of the block: the rest goes first next time
    };

    SoakFeeder(std::vector<std::uint8_t> block, const std::atomic<long>& logged);
    ~SoakFeeder();

    void start(const std::string& fifo);
    void stop();
    // Feed this FIFO from the next block on.
    void setTarget(const std::string& fifo);

    long fed() const { return fedBlocks.load(); }
    std::vector<Slot> slotsFrom(std::size_t first) const;
    std::size_t slotCount() const;
    Refusals refusals() const;
    // Bytes left unread in a FIFO the feeder moved away from (they reach nobody until that
    // source is recorded from again).
    long strandedBytes() const { return stranded.load(); }
    // How late the feeder's thread woke for a block at worst: when it matches the window's
    // longest event-loop gap, the machine held up both threads, not the window alone.
    std::int64_t latestWake() const { return latestWakeMs.load(); }

private:
    void run();
    void feedOne();
    enum class Write { Whole, Part, NoRoom, ReaderGone };
    // Writes what is left of the block: the block is now whole, still in part, nothing went
    // in, or the reader is gone (the FIFO is closed then).
    Write writeRest();
    void closeFifo();

    const std::vector<std::uint8_t> block;
    const std::atomic<long>& logged;

    mutable std::mutex mutex;  // guards target, history and refused
    std::string target;
    std::vector<Slot> history;
    Refusals refused;

    std::string openPath;     // the FIFO fd belongs to; feeder thread only
    int fd = -1;              // feeder thread only
    std::size_t written = 0;  // bytes of a block the pipe took only part of; feeder thread only
    std::atomic<long> fedBlocks{0};
    std::atomic<long> stranded{0};
    std::atomic<std::int64_t> latestWakeMs{0};
    std::atomic<bool> stopping{false};
    std::thread thread;
};
