// Sound files as Debian's sound packages ship them are intact: every one is read to its end
// with status 0 and no word of damage, whatever its encoder did with page sizes and lengths.

#include "ToolTest.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace tessaril::test;

namespace {

// The sound files a package installed, where it installed them.
std::vector<std::string> soundFilesOf(const std::string& package)
{
    static const std::set<std::string> extensions{".oga", ".ogg", ".opus", ".wav", ".flac", ".mp3", ".aiff"};
    std::vector<std::string> files;
    FILE* list = ::popen(("dpkg-query -L " + package + " 2>/dev/null").c_str(), "r");
    if (!list)
        return files;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), list)) {
        std::string path = line.data();
        if (!path.empty() && path.back() == '\n')
            path.pop_back();
        if (extensions.contains(std::filesystem::path(path).extension().string())
            && std::filesystem::is_regular_file(path))
            files.push_back(path);
    }
    ::pclose(list);
    return files;
}

bool mentionsDamage(const std::string& err)
{
    return err.find("damaged") != std::string::npos || err.find("ends early") != std::string::npos;
}

class ShippedSoundFiles : public ToolTestWithParam<std::string> {};

TEST_P(ShippedSoundFiles, AreReadWholeWithoutAWordOfDamage)
{
    const std::vector<std::string> files = soundFilesOf(GetParam());
    ASSERT_FALSE(files.empty()) << GetParam() << " is not installed (scripts/setup.sh --test installs it)";
    for (const std::string& path : files) {
        const ToolResult result = tool.run({path});
        EXPECT_EQ(result.exitCode, 0) << path << ": " << result.err;
        EXPECT_FALSE(mentionsDamage(result.err)) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ShippedSoundFiles,
    // Installed by scripts/setup.sh --test.
    testing::Values("sound-theme-freedesktop", "oxygen-sounds", "deepin-sound-theme", "gnome-audio", "alsa-utils",
                    "asterisk-moh-opsound-wav"),
    [](const auto& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// An Ogg file whose last page libsndfile takes in with its headers is noted as ending
// "without an End-Of-Stream flag"; through a pipe, where the file cannot be looked at again,
// it is still not called damaged.
TEST_F(ToolTest, AShortOggFileThroughAPipeIsNotCalledDamaged)
{
    const std::string path = "/usr/share/sounds/freedesktop/stereo/device-removed.oga";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "sound-theme-freedesktop is not installed";
    ToolInput input;
    input.pipe = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});

    const ToolResult byName = tool.run({path});
    const ToolResult piped = tool.run({"-"}, input);

    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_FALSE(mentionsDamage(piped.err)) << piped.err;
    EXPECT_EQ(piped.out, byName.out);
}

} // namespace
