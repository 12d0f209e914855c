#pragma once

#include <optional>
#include <string>

namespace tessaril {

// Opening an input by path, and looking at it before a decoder does, with messages a user
// can act on.
namespace InputFile {

// A read-only descriptor for path. Throws InputError naming the path when it is missing,
// unreadable or a directory.
int openForReading(const std::string& path);

// True for a file that can be read again from an earlier point; false for a pipe.
bool isSeekable(int descriptor);

// Up to count bytes from the current position without using them up: read in place from a
// file, copied with tee(2) from a pipe (waiting for the writer's first bytes). Empty at the
// end of the input; nullopt where neither works (a terminal, a socket).
std::optional<std::string> peek(int descriptor, std::size_t count);

} // namespace InputFile
} // namespace tessaril
