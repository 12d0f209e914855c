#pragma once

#include "SoundBlocks.h"
#include "WaveInput.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <functional>
#include <vector>

// A WaveInput set up as the window sets it, keeping every block it hands over.
struct Recorder {
    Recorder()
    {
        input.samples = 44100;
        input.BufferSize = SoundBlocks::BlockBytes;
        input.client = {"Tessaril", "io.github.tessaril.Tessaril", "", "Band levels"};
        input.OnData = [this](QObject* sender, const std::uint8_t* data, int size) {
            senderRight = senderRight && sender == &input;
            onLoopThread = onLoopThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            sizes.push_back(size);
            bytes.insert(bytes.end(), data, data + size);
            if (afterBlock)
                afterBlock();
        };
    }
    std::size_t blocks() const { return sizes.size(); }
    std::vector<std::uint8_t> block(std::size_t i) const
    {
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(i * SoundBlocks::BlockBytes);
        return {first, first + SoundBlocks::BlockBytes};
    }
    std::array<int, tessaril::BandCount> levels(std::size_t i) const { return SoundBlocks::levelsOf(block(i)); }
    // Blocks from `first` on whose levels are `row`.
    std::size_t count(const std::array<int, tessaril::BandCount>& row, std::size_t first = 0) const
    {
        std::size_t n = 0;
        for (std::size_t i = first; i < blocks(); ++i)
            n += levels(i) == row ? 1 : 0;
        return n;
    }

    // Waits, running the event loop, for the first block from `from` on whose levels `row`
    // holds; its index goes to `at`. False if none came within `timeoutMs`.
    bool waitForBlock(std::size_t from, const std::function<bool(const std::array<int, tessaril::BandCount>&)>& row,
                      std::size_t& at, int timeoutMs = SoundBlocks::WaitMs) const
    {
        at = from;
        return QTest::qWaitFor(
            [&] {
                for (; at < blocks(); ++at)
                    if (row(levels(at)))
                        return true;
                return false;
            },
            timeoutMs);
    }

    tessaril::WaveInput input;
    std::vector<int> sizes;
    std::vector<std::uint8_t> bytes;
    bool senderRight = true;
    bool onLoopThread = true;
    std::function<void()> afterBlock;
};
