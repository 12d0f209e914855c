#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>

namespace tessaril::fuzz {

// Bytes in memory that libsndfile reads as a file through its virtual I/O.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : data(data), size(static_cast<sf_count_t>(size)) {}

    // Callbacks for sf_open_virtual, with this object as the user data.
    static SF_VIRTUAL_IO& io();

private:
    static sf_count_t length(void* self);
    static sf_count_t seek(sf_count_t offset, int whence, void* self);
    static sf_count_t read(void* buffer, sf_count_t count, void* self);
    static sf_count_t write(const void* buffer, sf_count_t count, void* self);
    static sf_count_t tell(void* self);

    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t position = 0;
};

} // namespace tessaril::fuzz
