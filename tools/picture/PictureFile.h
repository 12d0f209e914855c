#pragma once

#include <QImage>

#include <string>

namespace tessaril {

// A PNG file that appears whole or not at all. A temporary file is made beside the target as
// soon as the PictureFile is, so that a path that cannot be written is known before any sound
// is read; the picture goes into it and is renamed over the target only once written out.
// Destroyed unsaved (an input error, a stop signal), it removes the temporary and leaves the
// target as it was.
class PictureFile {
public:
    // Throws OutputError naming path when it cannot be written.
    explicit PictureFile(const std::string& path);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Throws OutputError when the picture cannot be written; the target is then untouched.
    void save(const QImage& image);

private:
    [[noreturn]] void fail(const std::string& why) const;

    std::string target;     // as the user named it, for messages
    std::string finalPath;  // where the picture goes: the target, or the file a link to it names
    std::string temporary;  // beside finalPath; empty once renamed
    int descriptor = -1;    // the temporary's, open until saved
};

} // namespace tessaril
