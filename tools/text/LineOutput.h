#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessaril {

// Standard output written in whole lines: lines gather in a large buffer and go out with
// write(2) a buffer at a time, so what has been written always ends with a complete line,
// whether the run ends normally, on a stop signal or on a failed write.
class LineOutput {
public:
    explicit LineOutput(int descriptor);

    // Adds one line, its line feed included. False once the output has failed or a stop
    // signal has come; the lines before it are then written out, this one is not.
    bool put(std::string_view line);
    // Writes out the buffered lines; false if any write failed.
    bool flush();
    // Live input: every line goes out as soon as it is complete.
    void setFlushEachLine(bool eachLine) { flushEachLine = eachLine; }

    // errno of the first failed write, 0 while all went out.
    int error() const { return firstError; }

private:
    bool writeBuffer();
    std::size_t endOfLineFrom(std::size_t offset) const;
    void removePartialLine(std::size_t written);

    int descriptor;
    std::vector<char> buffer;  // whole lines only
    bool flushEachLine = false;
    int firstError = 0;
};

} // namespace tessaril
