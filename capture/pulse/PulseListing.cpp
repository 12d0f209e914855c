/*
 * Builds the listing from one picture of the server, passing once over each of its three maps and
 * keeping nothing between calls.
 */
#include "PulseListing.h"

#include "ProgramName.h"

#include <algorithm>

namespace tessaril {

namespace {

const std::string& shownOf(const std::string& name, const std::string& description)
{
    return description.empty() ? name : description;
}

}  // namespace

SourceListing listingOf(const PulseState& server)
{
    SourceListing listing;
    // Set even if nothing gets listed below: a server with nothing to offer must differ from the
    // empty listing that PulseListingWatch tells when the server is gone.
    listing.reachable = true;
    std::vector<SoundSource>& listed = listing.sources;
    for (const auto& [index, source] : server.sources)
        if (!source.name.empty() && source.monitorOfSink == PA_INVALID_INDEX)
            listed.emplace_back(SourceKind::Input, source.name, shownOf(source.name, source.description));
    for (const auto& [index, sink] : server.sinks)
        if (!sink.name.empty() && !isStandInSink(sink.name))
            listed.emplace_back(SourceKind::Playback, sink.name, shownOf(sink.name, sink.description));
    for (const auto& [index, stream] : server.sinkInputs) {
        const std::string program = programName(stream.applicationName, stream.binary);
        // Compares Program entries only, so a device of the same name hides no program. Of two
        // streams of one program, the second finds the first's entry and is skipped.
        const auto same = [&](const SoundSource& s) {
            return s.kind == SourceKind::Program && sameProgram(s.name, program);
        };
        if (!program.empty() && std::none_of(listed.begin(), listed.end(), same))
            listed.emplace_back(SourceKind::Program, program, program);
    }
    return listing;
}

}  // namespace tessaril
