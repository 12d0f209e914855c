/*
 * Opens inputs and looks ahead in them without moving the read position, so whoever reads the
 * descriptor next still gets every byte. Failing to open throws, while a failed peek only returns
 * nullopt.
 */
#include "InputFile.h"

#include "Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril::InputFile {

int openForReading(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw InputError(path + ": " + std::strerror(errno));
    struct stat status {};
    // Opening a directory read-only succeeds, so it has to be caught here.
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        throw InputError(path + ": is a directory");
    }
    return descriptor;
}

bool isSeekable(int descriptor)
{
    return ::lseek(descriptor, 0, SEEK_CUR) >= 0;
}

std::optional<std::string> peek(int descriptor, std::size_t count)
{
    std::string bytes(count, '\0');
    if (isSeekable(descriptor)) {
        // pread leaves the file offset where it was.
        const ssize_t got = ::pread(descriptor, bytes.data(), count, ::lseek(descriptor, 0, SEEK_CUR));
        if (got < 0)
            return std::nullopt;
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC) != 0)
        return std::nullopt;
    ssize_t got = -1;
    // tee duplicates the pipe's bytes into a private pipe, and only that copy is read below. It
    // returns 0 once the pipe is empty and has no writers, which gives an empty string.
    do
        got = ::tee(descriptor, copy[1], count, 0);
    while (got < 0 && errno == EINTR);
    if (got > 0)
        got = ::read(copy[0], bytes.data(), static_cast<std::size_t>(got));
    ::close(copy[0]);
    ::close(copy[1]);
    if (got < 0)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

} // namespace tessaril::InputFile
