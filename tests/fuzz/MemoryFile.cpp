/*
 * Lets libsndfile read a block of memory as a read-only file. The library calls back through one
 * shared table and hands over the object as self, so each file keeps its own position, which seek
 * and read move.
 */
#include "MemoryFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tessaril::fuzz {

SF_VIRTUAL_IO& MemoryFile::io()
{
    static SF_VIRTUAL_IO callbacks{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                                   &MemoryFile::tell};
    return callbacks;
}

sf_count_t MemoryFile::length(void* self)
{
    return static_cast<MemoryFile*>(self)->size;
}

sf_count_t MemoryFile::seek(sf_count_t offset, int whence, void* self)
{
    auto* file = static_cast<MemoryFile*>(self);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->size;
    // Like a real file: any position from 0 on, reads past the end give nothing.
    if (offset < -base || (offset > 0 && base > INT64_MAX - offset))
        return -1;
    // The check above keeps this sum from overflowing or going negative, and a refused seek leaves
    // the position alone.
    file->position = base + offset;
    return file->position;
}

sf_count_t MemoryFile::read(void* buffer, sf_count_t count, void* self)
{
    auto* file = static_cast<MemoryFile*>(self);
    if (count <= 0 || file->position >= file->size)
        return 0;
    // The position is below size here, so n is at least 1: at 8 of 10 bytes, a request for 4 gets
    // 2.
    const sf_count_t n = std::min(count, file->size - file->position);
    std::memcpy(buffer, file->data + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

sf_count_t MemoryFile::write(const void*, sf_count_t, void*)
{
    return 0;  // read only
}

sf_count_t MemoryFile::tell(void* self)
{
    return static_cast<MemoryFile*>(self)->position;
}

} // namespace tessaril::fuzz
