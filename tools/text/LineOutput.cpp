#include "LineOutput.h"

#include "StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

namespace {

constexpr std::size_t BufferBytes = 1 << 20;  // levels of a file go out in large writes

} // namespace

LineOutput::LineOutput(int descriptor) : descriptor(descriptor)
{
    buffer.reserve(BufferBytes);
}

bool LineOutput::put(std::string_view line)
{
    if (firstError != 0)
        return false;
    if (StopSignals::received() != 0) {
        flush();
        return false;
    }
    if (buffer.size() + line.size() > BufferBytes && !writeBuffer())
        return false;
    buffer.insert(buffer.end(), line.begin(), line.end());
    return !flushEachLine || writeBuffer();
}

bool LineOutput::flush()
{
    return firstError == 0 && writeBuffer();
}

bool LineOutput::writeBuffer()
{
    std::size_t written = 0;
    std::size_t end = buffer.size();
    while (written < end) {
        const std::size_t wanted = end - written;
        const ssize_t n = ::write(descriptor, buffer.data() + written, wanted);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            firstError = errno;
            removePartialLine(written);
            break;
        }
        // A write cut short by a stop signal finishes the line it is in and no more.
        const bool cutShort = n < 0 || static_cast<std::size_t>(n) < wanted;
        if (cutShort && StopSignals::received() != 0)
            end = std::min(end, endOfLineFrom(written));
    }
    buffer.clear();
    return firstError == 0;
}

// Where the line that is partly written at offset ends: offset itself at a line boundary.
std::size_t LineOutput::endOfLineFrom(std::size_t offset) const
{
    if (offset == 0 || buffer[offset - 1] == '\n')
        return offset;
    const auto lineFeed = std::find(buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.end(), '\n');
    return static_cast<std::size_t>(lineFeed - buffer.begin()) + 1;
}

// A write that failed part way (a full disk) leaves the start of a line in a file: cut the
// file back to the last whole line. A pipe or a terminal cannot be cut; the line stays short.
void LineOutput::removePartialLine(std::size_t written)
{
    std::size_t partial = 0;
    while (partial < written && buffer[written - partial - 1] != '\n')
        ++partial;
    struct stat status {};
    if (partial == 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
    if (at >= static_cast<off_t>(partial) && ::ftruncate(descriptor, at - static_cast<off_t>(partial)) == 0)
        ::lseek(descriptor, at - static_cast<off_t>(partial), SEEK_SET);
}

} // namespace tessaril
