// Any bytes as a sound file, through the reading, conversion and block splitting of tessaril-analyze.

#include "Errors.h"
#include "LevelWriter.h"
#include "MemoryFile.h"
#include "SoundFileSource.h"
#include "StreamAnalyser.h"

#include <cstdio>
#include <cstdlib>

// libvorbis, under libsndfile, loses its vorbis_info on some broken Ogg streams: the
// library's leak, not ours (tests/fuzz/regressions has one such stream).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    tessaril::fuzz::MemoryFile file(data, size);
    try {
        const auto source = tessaril::SoundFileSource::openVirtual(tessaril::fuzz::MemoryFile::io(), &file, "fuzz");
        tessaril::LevelWriter writer(nowhere, tessaril::LevelWriter::Format::Csv);
        tessaril::StreamAnalyser analyser;
        const auto summary = analyser.run(*source, writer);
        if (summary.samples != summary.blocks * tessaril::BlockSamples + summary.leftover
            || summary.leftover >= tessaril::BlockSamples)
            std::abort();
    } catch (const tessaril::InputError&) {
        // Refusing a broken file is fine; crashing on it is not.
    }
    return 0;
}
