/*
 * Passes bytes from a descriptor straight through as samples, with no conversion. open() picks
 * standard input or a named file and settles who closes the descriptor. Reading moves the
 * descriptor's offset, and declaredSamples() measures from that offset.
 */
#include "RawSource.h"

#include "Errors.h"
#include "InputFile.h"
#include "StopSignals.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

std::unique_ptr<RawSource> RawSource::open(const std::string& path)
{
    // Standard input belongs to the process, so it is not closed with the source.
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

std::optional<std::uint64_t> RawSource::declaredSamples() const
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0 || position > status.st_size)
        return std::nullopt;
    // One byte is one sample: a 1000-byte file already read up to byte 200 declares 800.
    return static_cast<std::uint64_t>(status.st_size - position);
}

// out must not be empty, since a result of 0 means the end of the input.
std::size_t RawSource::read(std::span<std::uint8_t> out)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, out.data(), out.size());
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw InputError(inputName + ": " + std::strerror(errno));
        // A stop signal ends the input here; any other interruption is retried.
        if (StopSignals::received() != 0)
            return 0;
    }
}

} // namespace tessaril
