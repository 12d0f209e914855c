// What to list and where to record, worked out from the sound server's picture alone: made-up
// servers, as PulseAudio and pipewire-pulse describe themselves, with no server running.

#include "PulseListing.h"
#include "PulseTarget.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using tessaril::PulseState;
using tessaril::PulseTarget;
using tessaril::SoundSource;
using tessaril::SourceKind;

namespace {

// Two pipe inputs, the second the default; two null outputs with their monitors, the first the
// default; two programs playing, one of them in two streams.
PulseState desktop()
{
    // Keys are the server's own indexes, not positions: sources start at 1, sinks at 0 and
    // playback streams at 10. The cases below use these keys to erase or change entries, so
    // renumbering here breaks them.
    PulseState server;
    // The default is held as a name, not an index. It is the second input on purpose: code that
    // simply took the first source would give "fifo_src" and fail the DefaultInput case.
    server.defaultSource = "fifo_src2";
    server.defaultSink = "out";
    // The last field of a monitor is the index of the sink it listens to, 0 for "out" and 1 for
    // "out2". The two pipe inputs leave it out, and only they are listed as inputs.
    server.sources = {{1, {"fifo_src", "Pipe-input-1"}},
                      {2, {"fifo_src2", "Pipe-input-2"}},
                      {3, {"out.monitor", "Monitor of Null-output-1", 0}},
                      {4, {"out2.monitor", "Monitor of Null-output-2", 1}}};
    // Each sink's third field names its monitor source, which is what gets recorded for an output:
    // "out2" leads to "out2.monitor".
    server.sinks = {{0, {"out", "Null-output-1", "out.monitor"}}, {1, {"out2", "Null-output-2", "out2.monitor"}}};
    // The fields are the program's name, its executable, the index of the sink it plays on and
    // whether it is paused. PlayerTwo's streams 11 and 12 share sink 1, so the cases can tell them
    // apart only by the stream number, and a choice between them rests on the pause flag and the
    // index alone.
    server.sinkInputs = {{10, {"PlayerOne", "paplay", 0, false}},
                         {11, {"PlayerTwo", "paplay", 1, false}},
                         {12, {"PlayerTwo", "paplay", 1, true}}};
    return server;
}

using Change = std::function<void(PulseState&)>;

// Stands in the cases that need the desktop unchanged, so that the test can call the change
// without checking for an empty function, which would throw.
void asIs(PulseState&) {}

// Puts both parts of a target into one string, so that a single comparison checks them together:
// "out.monitor" is a whole output, "out.monitor #10" only stream 10 on it. An empty result means
// there is neither a source nor a stream, since a stream alone would still leave " #10".
std::string text(const PulseTarget& target)
{
    return target.stream == PA_INVALID_INDEX ? target.source : target.source + " #" + std::to_string(target.stream);
}

// One row of the table: a change to the desktop, the source asked for and the target it must lead
// to, written as text() writes it.
struct PlaceCase {
    const char* name;
    Change change;  // the desktop as it is in this case
    SoundSource source;
    std::string expected;  // the source recorded, and the playback stream monitored; empty for nothing
    // GoogleTest finds this through the argument's type and prints the case's name; without it a
    // failure would show the struct's raw bytes.
    friend void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }
};

class WhereToRecord : public testing::TestWithParam<PlaceCase> {};

}  // namespace

TEST_P(WhereToRecord, IsFoundInTheServersPicture)
{
    // Built anew for each case, so one case's change can't reach the next.
    PulseState server = desktop();
    GetParam().change(server);
    EXPECT_EQ(text(tessaril::targetFor(server, GetParam().source)), GetParam().expected);
}

// The lambda at the end makes each row's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhereToRecord,
    testing::Values(
        PlaceCase{"DefaultInput", asIs, SoundSource(SourceKind::Input), "fifo_src2"},
        // pipewire-pulse names a default it has no source for: the server places the stream.
        PlaceCase{"DefaultInputAsTheServerNamesIt", [](PulseState& s) { s.defaultSource = "@DEFAULT_SOURCE@"; },
                  SoundSource(SourceKind::Input), "@DEFAULT_SOURCE@"},
        PlaceCase{"NoDefaultInput", [](PulseState& s) { s.defaultSource.clear(); }, SoundSource(SourceKind::Input), ""},
        PlaceCase{"InputByName", asIs, SoundSource(SourceKind::Input, "fifo_src"), "fifo_src"},
        PlaceCase{"InputByNameUnplugged", [](PulseState& s) { s.sources.erase(1); },
                  SoundSource(SourceKind::Input, "fifo_src"), ""},
        PlaceCase{"DefaultOutputsMonitor", asIs, SoundSource(SourceKind::Playback), "out.monitor"},
        PlaceCase{"NewDefaultOutput", [](PulseState& s) { s.defaultSink = "out2"; }, SoundSource(SourceKind::Playback),
                  "out2.monitor"},
        PlaceCase{"NoDefaultOutput", [](PulseState& s) { s.defaultSink.clear(); }, SoundSource(SourceKind::Playback),
                  ""},
        // "Dummy Output", made while there is no output, is none.
        PlaceCase{"StandInOutputIsNone",
                  [](PulseState& s) {
                      // Replaces every sink, so "out" and "out2" are gone.
                      s.sinks = {{5, {"auto_null", "Dummy Output", "auto_null.monitor"}}};
                      s.defaultSink = "auto_null";
                  },
                  SoundSource(SourceKind::Playback), ""},
        // pipewire-pulse names no sink while it sets up the default one.
        PlaceCase{"DefaultOutputNotSetUpYet", [](PulseState& s) { s.defaultSink = "@DEFAULT_SINK@"; },
                  SoundSource(SourceKind::Playback), ""},
        PlaceCase{"DefaultOutputsSinkNotKnownYet", [](PulseState& s) { s.sinks.erase(0); },
                  SoundSource(SourceKind::Playback), ""},
        PlaceCase{"OutputByName", asIs, SoundSource(SourceKind::Playback, "out2"), "out2.monitor"},
        PlaceCase{"OutputByNameRemoved", [](PulseState& s) { s.sinks.erase(1); },
                  SoundSource(SourceKind::Playback, "out2"), ""},
        PlaceCase{"ProgramsStream", asIs, SoundSource(SourceKind::Program, "PlayerOne"), "out.monitor #10"},
        PlaceCase{"ProgramNamedInAnotherCase", asIs, SoundSource(SourceKind::Program, "playerone"), "out.monitor #10"},
        // PlayerTwo's newer stream is paused: the one that plays is recorded.
        PlaceCase{"ProgramsPlayingStreamBeforeItsNewest", asIs, SoundSource(SourceKind::Program, "PlayerTwo"),
                  "out2.monitor #11"},
        PlaceCase{"ProgramsNewestOfThoseThatPlay", [](PulseState& s) { s.sinkInputs[12].corked = false; },
                  SoundSource(SourceKind::Program, "PlayerTwo"), "out2.monitor #12"},
        PlaceCase{"ProgramsNewestWhileNonePlays", [](PulseState& s) { s.sinkInputs[11].corked = true; },
                  SoundSource(SourceKind::Program, "PlayerTwo"), "out2.monitor #12"},
        PlaceCase{"ProgramMovedToAnotherOutput", [](PulseState& s) { s.sinkInputs[10].sink = 1; },
                  SoundSource(SourceKind::Program, "PlayerOne"), "out2.monitor #10"},
        PlaceCase{"ProgramNotPlaying", [](PulseState& s) { s.sinkInputs.erase(10); },
                  SoundSource(SourceKind::Program, "PlayerOne"), ""},
        // Both players are paplay: its name is neither program's.
        PlaceCase{"ProgramByItsExecutable", asIs, SoundSource(SourceKind::Program, "paplay"), ""},
        PlaceCase{"ProgramWithoutAName",
                  [](PulseState& s) {
                      // Adds a fourth stream with an empty name, playing on sink 0. Only its
                      // executable can match "mpv", unlike "paplay" above, whose streams have
                      // names of their own.
                      s.sinkInputs[13] = {"", "mpv", 0, false};
                  },
                  SoundSource(SourceKind::Program, "mpv"), "out.monitor #13"},
        PlaceCase{"ProgramsOutputNotKnownYet", [](PulseState& s) { s.sinks.erase(0); },
                  SoundSource(SourceKind::Program, "PlayerOne"), ""}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

namespace {

// Writes each source as its kind's word, its name and the shown text in brackets, such as "input
// fifo_src (Pipe-input-1)". The listing's order is kept, so the comparison checks order as well as
// content.
std::vector<std::string> lines(const tessaril::SourceListing& listing)
{
    std::vector<std::string> out;
    for (const SoundSource& s : listing.sources)
        out.push_back(std::string(tessaril::namesOf(s.kind).word) + " " + s.name + " (" + s.shown + ")");
    return out;
}

struct ListCase {
    const char* name;
    Change change;
    std::vector<std::string> expected;
    friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

class WhatToList : public testing::TestWithParam<ListCase> {};

}  // namespace

TEST_P(WhatToList, IsWhatTheServerCanRecord)
{
    PulseState server = desktop();
    GetParam().change(server);
    const tessaril::SourceListing listing = tessaril::listingOf(server);
    // Holds for NothingAtAll too: a server with nothing to record still counts as reached, and its
    // empty list is no trouble to report.
    EXPECT_TRUE(listing.reachable);
    EXPECT_TRUE(listing.missing.empty());
    EXPECT_EQ(lines(listing), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhatToList,
    testing::Values(
        // The inputs but the monitors, the outputs, then each program once.
        ListCase{"Desktop",
                 asIs,
                 {"input fifo_src (Pipe-input-1)", "input fifo_src2 (Pipe-input-2)", "output out (Null-output-1)",
                  "output out2 (Null-output-2)", "program PlayerOne (PlayerOne)", "program PlayerTwo (PlayerTwo)"}},
        ListCase{"NothingAtAll", [](PulseState& s) { s = {}; }, {}},
        ListCase{"NameWhereNoDescription",
                 [](PulseState& s) {
                     // Index 1 is "fifo_src" among the sources but "out2" among the sinks, whose
                     // indexes start at 0. Those two lines fall back to the name, while the others
                     // keep their descriptions.
                     s.sources[1].description.clear();
                     s.sinks[1].description.clear();
                 },
                 {"input fifo_src (fifo_src)", "input fifo_src2 (Pipe-input-2)", "output out (Null-output-1)",
                  "output out2 (out2)", "program PlayerOne (PlayerOne)", "program PlayerTwo (PlayerTwo)"}},
        ListCase{"StandInOutputIsNone",
                 [](PulseState& s) {
                     s = {};
                     s.sinks = {{5, {"auto_null", "Dummy Output", "auto_null.monitor"}}};
                     s.sources = {{7, {"auto_null.monitor", "Monitor of Dummy Output", 5}}};
                 },
                 {}},
        // In the order of the server's indexes, whatever order they were told in.
        ListCase{"ByIndex",
                 [](PulseState& s) {
                     s = {};
                     // Index 9 goes in before index 2, yet "builtin" is expected first.
                     s.sources[9] = {"usb", "USB Microphone"};
                     s.sources[2] = {"builtin", "Built-in Audio"};
                 },
                 {"input builtin (Built-in Audio)", "input usb (USB Microphone)"}},
        ListCase{"ProgramByItsExecutableWhereNoName",
                 [](PulseState& s) {
                     // Stream 20 has no name and is listed by its executable. Stream 21 has
                     // neither, so it gives no line at all. Inputs and outputs stay as on the
                     // desktop.
                     s.sinkInputs = {{20, {"", "mpv", 0, false}}, {21, {"", "", 0, false}}};
                 },
                 {"input fifo_src (Pipe-input-1)", "input fifo_src2 (Pipe-input-2)", "output out (Null-output-1)",
                  "output out2 (Null-output-2)", "program mpv (mpv)"}},
        // A program naming itself in another case in another stream is still one program.
        ListCase{"ProgramOnceWhateverItsCase",
                 [](PulseState& s) {
                     // The streams differ only in the case of the name and in their sink. The one
                     // line expected keeps the spelling of the lower index, "Player" from stream
                     // 20.
                     s.sinkInputs = {{20, {"Player", "player", 0, false}}, {21, {"player", "player", 1, false}}};
                 },
                 {"input fifo_src (Pipe-input-1)", "input fifo_src2 (Pipe-input-2)", "output out (Null-output-1)",
                  "output out2 (Null-output-2)", "program Player (Player)"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });
