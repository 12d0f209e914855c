#pragma once

#include "BandLevels.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaril {

// Prints one line of twenty band levels per block: space-separated, or CSV with the
// block number and its start time in front.
class LevelWriter {
public:
    enum class Format { Plain, Csv };

    LevelWriter(std::FILE* out, Format format) : out(out), format(format) {}

    // The CSV header row (block,time_s,64Hz,...); nothing for plain output.
    bool writeHeader();
    bool write(std::uint64_t block, const BandLevels& levels);
    // Pushes out what is buffered; false if any write failed.
    bool flush();

    // errno of the first failed write, 0 while all went out.
    int error() const { return firstError; }

    // The CSV header row without its line end, captions quoted where they hold a comma.
    static std::string csvHeader();

private:
    bool put(const char* text, std::size_t length);
    void appendNumber(std::int64_t number);
    void appendNumber(std::uint64_t number);

    std::FILE* out;
    Format format;
    int firstError = 0;
    std::string line;  // the line being built, reused so printing allocates nothing per block
};

} // namespace tessaril
