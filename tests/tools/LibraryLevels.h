#pragma once

#include "BandAnalyser.h"
#include "BandTable.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaril::test {

// The plain output the tool should print for samples: the library's levels of every
// whole block, one line each.
inline std::string libraryLines(const std::vector<std::uint8_t>& samples)
{
    BandAnalyser analyser;
    BandLevels levels;
    std::string lines;
    for (std::size_t start = 0; start + BlockSamples <= samples.size(); start += BlockSamples) {
        analyser.analyse(std::span(samples).subspan(start, BlockSamples), levels);
        for (std::size_t i = 0; i < levels.values.size(); ++i) {
            if (i > 0)
                lines += ' ';
            lines += std::to_string(levels.values[i]);
        }
        lines += '\n';
    }
    return lines;
}

inline std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace tessaril::test
