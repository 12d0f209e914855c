/*
 * Opens an input by path as a file descriptor and turns each refusal into an InputError that names
 * the path.
 */
#include "InputFile.h"

#include "InputError.h"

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
    // open accepts a directory when only reading is asked.
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        throw InputError(path + ": is a directory");
    }
    return descriptor;
}

} // namespace tessaril::InputFile
