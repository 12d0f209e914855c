/*
 * Reads headerless samples from a descriptor and hands the bytes on unchanged. A file opened by
 * path belongs to the source and is closed with it; standard input is only borrowed.
 */
#include "RawSource.h"

#include "InputError.h"
#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tessaril {

std::unique_ptr<RawSource> RawSource::open(const std::string& path)
{
    if (path.empty() || path == "-")
        return std::make_unique<RawSource>(STDIN_FILENO, std::string(StandardInputName), false);
    return std::make_unique<RawSource>(InputFile::openForReading(path), path, true);
}

RawSource::RawSource(int descriptor, std::string name, bool ownsDescriptor)
    : descriptor(descriptor), inputName(std::move(name)), ownsDescriptor(ownsDescriptor)
{
}

RawSource::~RawSource()
{
    if (ownsDescriptor)
        ::close(descriptor);
}

std::size_t RawSource::read(std::span<std::uint8_t> out)
{
    std::size_t filled = 0;
    while (filled < out.size()) {
        // One read may bring less than asked, as pipes do, so the loop continues behind what is
        // already there: after 300 of 1000 bytes it asks for 700.
        const ssize_t got = ::read(descriptor, out.data() + filled, out.size() - filled);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InputError(inputName + ": " + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

} // namespace tessaril
