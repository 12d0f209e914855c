#pragma once

#include <string>

namespace tessaril {

// Opening an input by path with messages a user can act on.
namespace InputFile {

// A read-only descriptor for path. Throws InputError naming the path when it is missing,
// unreadable or a directory.
int openForReading(const std::string& path);

} // namespace InputFile
} // namespace tessaril
