#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Writes sound into a pipe source's FIFO from a thread of its own, as fast as the server
// takes it. The writes never block for long, so the feeder can be stopped at any time, also
// while nobody records and the pipe is full.
class PipeFeeder {
public:
    // Writes `sound` once, or over and over when `repeat` is set, until stopped.
    PipeFeeder(const QString& fifo, std::vector<std::uint8_t> sound, bool repeat = false);
    ~PipeFeeder();

    void stop();
    bool finished() const { return done.load(); }
    std::size_t written() const { return bytesWritten.load(); }

private:
    void run(std::string path);

    std::vector<std::uint8_t> sound;
    bool repeat;
    std::atomic<bool> stopping{false};
    std::atomic<bool> done{false};
    std::atomic<std::size_t> bytesWritten{0};
    std::thread writer;
};
