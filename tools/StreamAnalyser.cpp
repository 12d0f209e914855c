#include "StreamAnalyser.h"

#include "BlockReader.h"

#include <array>

namespace tessaril {

StreamAnalyser::Summary StreamAnalyser::run(SampleSource& source, LevelSink& sink)
{
    Summary summary;
    BlockReader reader(source);
    std::array<std::uint8_t, BlockSamples> block;
    BandLevels levels;
    bool headerWritten = false;
    for (;;) {
        const bool whole = reader.next(block);
        // No header for an input without a single sample: that is an error, not an empty table.
        if (!headerWritten && reader.samplesRead() > 0) {
            headerWritten = true;
            if (!sink.writeHeader()) {
                summary.written = false;
                break;
            }
        }
        if (!whole)
            break;
        analyser.analyse(block, levels);
        if (!sink.write(summary.blocks, levels)) {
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
