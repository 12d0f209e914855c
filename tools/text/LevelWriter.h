#pragma once

#include "BandLevels.h"
#include "LevelSink.h"
#include "LineOutput.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaril {

// Prints one line of twenty band levels per block: space-separated, or CSV with the block
// number and its start time in front. With several inputs each line also names its input:
// plain lines start with "NAME: ", CSV rows end with a file column.
class LevelWriter : public LevelSink {
public:
    enum class Format { Plain, Csv };

    // Writes to out's descriptor in whole lines (see LineOutput), bypassing its stdio buffer.
    LevelWriter(std::FILE* out, Format format, bool namesInputs = false);

    // The input the following lines belong to.
    void setInput(const std::string& name);
    // The CSV header row, once per run; nothing for plain output.
    bool writeHeader() override;
    bool write(std::uint64_t block, const BandLevels& levels) override;
    // Pushes out what is buffered; false if any write failed.
    bool flush() { return output.flush(); }
    void setFlushEachLine(bool eachLine) { output.setFlushEachLine(eachLine); }

    // errno of the first failed write, 0 while all went out.
    int error() const { return output.error(); }

    // The CSV header row without its line end: LevelCsv's (block,time_s, then each band's
    // frequency in Hz), then file when lines name their input. No commas or quotes in names.
    static std::string csvHeader(bool withFile = false);

private:
    void appendNumber(std::int64_t number);

    LineOutput output;
    Format format;
    bool namesInputs;
    bool headerWritten = false;
    std::string inputLabel;  // "NAME: " before plain lines, ",NAME" after CSV rows
    std::string line;        // the line being built, reused so printing allocates nothing per block
};

}  // namespace tessaril
