#pragma once

#include <optional>

namespace tessaril {

// Whether an Ogg file was written to its end. libsndfile notes "without an End-Of-Stream
// flag" both for a file cut short and for an intact one whose last page it happened to read
// while taking in the headers, so that note is checked against the pages themselves.
namespace OggStreamEnd {

// True when every logical stream in the file behind `descriptor` ends with its end-of-stream
// page; false when one stops without it (the file was cut). The file is read from its start
// without moving the descriptor. nullopt when it cannot be read again (a pipe).
std::optional<bool> endsWhole(int descriptor);

} // namespace OggStreamEnd
} // namespace tessaril
