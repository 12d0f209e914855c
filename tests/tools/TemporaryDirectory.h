/*
 * Ties a directory on disk to the lifetime of an object: the constructor creates it under a unique
 * name and the destructor deletes the whole tree. Copying is ruled out, since the first copy
 * destroyed would delete the files of the other.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tessaril::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X in place, so they must end a writable string. An empty
        // TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessaril-analyze-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        directory = pattern;
    }
    ~TemporaryDirectory()
    {
        // With an error code, remove_all reports a failed deletion without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string path() const { return directory.string(); }
    std::string file(const std::string& name) const { return (directory / name).string(); }

private:
    std::filesystem::path directory;
};

} // namespace tessaril::test
