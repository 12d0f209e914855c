#pragma once

#include "TemporaryDirectory.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tessaril::test {

// A private directory for the sound files of one test and the tool to run on them.
class ToolTest : public testing::Test {
protected:
    std::string file(const std::string& name) const { return directory.file(name); }

    std::string writeRaw(const std::string& name, const std::vector<std::uint8_t>& samples) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
        return file(name);
    }

    TemporaryDirectory directory;
    ToolProcess tool{directory.path()};
};

template <typename Param>
class ToolTestWithParam : public ToolTest, public testing::WithParamInterface<Param> {};

// Every complaint is a single line that names the tool.
inline testing::AssertionResult isOneMessageLine(const std::string& err)
{
    if (err.rfind("tessaril-analyze: ", 0) != 0)
        return testing::AssertionFailure() << "no 'tessaril-analyze: ' prefix: " << err;
    if (std::count(err.begin(), err.end(), '\n') != 1 || err.back() != '\n')
        return testing::AssertionFailure() << "not exactly one line: " << err;
    return testing::AssertionSuccess();
}

// A refusal: nothing on standard output, and exactly "tessaril-analyze: MESSAGE" on standard
// error, with every "DIR" in the expected message standing for the test's directory.
inline void expectRefusal(const ToolResult& result, int exitCode, std::string message, const std::string& dir)
{
    EXPECT_EQ(result.exitCode, exitCode) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(isOneMessageLine(result.err));
    for (auto at = message.find("DIR"); at != std::string::npos; at = message.find("DIR", at + dir.size()))
        message.replace(at, 3, dir);
    EXPECT_EQ(result.err, "tessaril-analyze: " + message + "\n");
}

} // namespace tessaril::test
