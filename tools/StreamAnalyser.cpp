#include "StreamAnalyser.h"

#include "BlockReader.h"

#include <array>

namespace tessaril {

StreamAnalyser::Summary StreamAnalyser::run(SampleSource& source, LevelWriter& writer)
{
    Summary summary;
    if (!writer.writeHeader()) {
        summary.written = false;
        return summary;
    }
    BlockReader reader(source);
    std::array<std::uint8_t, BlockSamples> block;
    BandLevels levels;
    while (reader.next(block)) {
        analyser.analyse(block, levels);
        if (!writer.write(summary.blocks, levels)) {
            summary.written = false;
            break;
        }
        ++summary.blocks;
    }
    summary.samples = reader.samplesRead();
    summary.leftover = reader.leftover();
    return summary;
}

} // namespace tessaril
