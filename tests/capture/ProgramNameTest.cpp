// One program's sound on every sound system: the name a playing stream is listed under, and
// whether it is the stream of the program chosen by name.

#include "ProgramName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct StreamCase {
    const char* name;
    std::string ownName;     // what the stream says its program is (application.name); none on Windows
    std::string executable;  // the program's executable, without ".exe"
    std::string listed;      // the name it is listed, chosen and kept under
    std::string chosen;      // a program chosen by name
    bool isChosen;           // the stream is that program's
    friend void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }
};

class ProgramStreams : public testing::TestWithParam<StreamCase> {};

}  // namespace

TEST_P(ProgramStreams, AreListedAndFoundByOneName)
{
    const StreamCase& c = GetParam();
    const std::string listed = tessaril::programName(c.ownName, c.executable);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(tessaril::sameProgram(listed, c.chosen), c.isChosen);
    EXPECT_EQ(tessaril::sameProgram(c.chosen, listed), c.isChosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStreams,
    testing::Values(StreamCase{"OwnNameRatherThanExecutable", "Firefox", "firefox", "Firefox", "Firefox", true},
                    StreamCase{"ExecutableWhereNoOwnName", "", "paplay", "paplay", "paplay", true},
                    StreamCase{"WindowsExecutable", "", "Spotify", "Spotify", "Spotify", true},
                    StreamCase{"ChosenInAnotherCase", "PlayerOne", "paplay", "PlayerOne", "playerone", true},
                    StreamCase{"WindowsExecutableInAnotherCase", "", "PLAYER", "PLAYER", "Player", true},
                    StreamCase{"LettersBeyondAsciiKeptWhole", "Müsik", "musik", "Müsik", "müsik", true},
                    // Two players run by one executable are two programs.
                    StreamCase{"ExecutableOfANamedProgram", "PlayerTwo", "paplay", "PlayerTwo", "paplay", false},
                    StreamCase{"AnotherProgram", "PlayerOne", "paplay", "PlayerOne", "PlayerTwo", false},
                    StreamCase{"LongerName", "Player", "player", "Player", "Player2", false},
                    StreamCase{"NoName", "", "", "", "paplay", false}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });
