#include "PictureFile.h"

#include "Errors.h"

#include <QFile>
#include <QImageWriter>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaril {

namespace {

// The mode a new file gets from open(2) with 0666 under the process's umask.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

PictureFile::PictureFile(const std::string& path) : target(path), finalPath(path)
{
    std::error_code ignored;
    // A link to a picture is kept a link: the picture replaces the file it names.
    if (std::filesystem::is_symlink(path, ignored))
        finalPath = std::filesystem::weakly_canonical(path, ignored).string();
    struct stat status {};
    mode_t mode = newFileMode();
    if (::stat(finalPath.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            fail("is a directory; give the picture's file name");
        if (!S_ISREG(status.st_mode))
            fail("not a regular file; the picture is written through a temporary file beside it");
        if (::access(finalPath.c_str(), W_OK) != 0)
            fail(std::string("cannot write: ") + std::strerror(errno));
        mode = status.st_mode & 07777;  // an existing picture keeps its permissions
    }
    const std::filesystem::path where(finalPath);
    const std::filesystem::path directory = where.has_parent_path() ? where.parent_path() : ".";
    std::string hidden = ".";
    hidden += where.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (directory / hidden).string();
    descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        fail(std::string("cannot write: ") + std::strerror(errno));
    temporary = pattern;
    ::fchmod(descriptor, mode);
}

PictureFile::~PictureFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

void PictureFile::save(const QImage& image)
{
    {
        QFile file;
        if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            fail("cannot write: " + file.errorString().toStdString());
        QImageWriter writer(&file, "png");
        if (!writer.write(image))
            fail("cannot write: "
                 + (file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString()).toStdString());
        if (!file.flush())
            fail("cannot write: " + file.errorString().toStdString());
    }
    // On the disk before it takes the target's name, so a crash leaves the old picture or the new.
    if (::fsync(descriptor) != 0 || ::close(std::exchange(descriptor, -1)) != 0)
        fail(std::string("cannot write: ") + std::strerror(errno));
    if (::rename(temporary.c_str(), finalPath.c_str()) != 0)
        fail(std::string("cannot write: ") + std::strerror(errno));
    temporary.clear();
}

void PictureFile::fail(const std::string& why) const
{
    throw OutputError(target + ": " + why);
}

} // namespace tessaril
