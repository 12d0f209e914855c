// Inputs the fuzzers once broke the tool with, replayed as sound files and as raw samples.

#include "ToolTest.h"

#include <filesystem>

using namespace tessaril::test;

namespace {

// Gathers the regular files of the regression directory, leaving out notes ending in .md. The
// paths are sorted because a directory iterator gives entries in no particular order, and failures
// should come up in the same sequence on each run.
std::vector<std::string> regressionInputs()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(TESSARIL_FUZZ_REGRESSIONS))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class FuzzRegressions : public ToolTest {};

TEST_F(FuzzRegressions, EndWithAnExitStatusAndAtMostOneLine)
{
    const auto inputs = regressionInputs();
    if (inputs.empty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const std::string& input : inputs) {
        // Each input goes through twice, because --raw takes another way into the tool than
        // opening it as a sound file.
        for (const bool raw : {false, true}) {
            const ToolResult result = raw ? tool.run({"--raw", input}) : tool.run({input});
            SCOPED_TRACE(input + (raw ? " as raw samples" : " as a sound file"));
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.signal, 0);
            // Status 1 passes as well as 0: broken input may be refused, but the tool has to end
            // by itself.
            EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode;
            if (!result.err.empty()) {
                EXPECT_TRUE(isOneMessageLine(result.err));
            }
        }
    }
}

} // namespace
