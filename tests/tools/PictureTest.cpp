// tessaril-analyze --png, run as a process with no display, its pictures read back pixel by
// pixel: the right row lit in each column, silence the lowest colour, a short click kept in
// an hour, captions and legend drawn; the picture appears whole or not at all.

#include "BandTable.h"
#include "CommandLine.h"
#include "LevelScale.h"
#include "PictureLayout.h"
#include "SoundFileWriter.h"
#include "TestSignals.h"
#include "ToolTest.h"

#include <QImage>

#include <sndfile.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>

using namespace tessaril;
using namespace tessaril::test;

namespace {

std::vector<std::uint8_t> joined(const std::vector<std::vector<std::uint8_t>>& blocks)
{
    std::vector<std::uint8_t> samples;
    for (const auto& block : blocks)
        samples.insert(samples.end(), block.begin(), block.end());
    return samples;
}

// Block k a full-scale tone at band k + 1's own frequency.
std::vector<std::uint8_t> toneThroughTheBands()
{
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const BandSpec& band : BandTable)
        blocks.push_back(tone(band.frequency, BlockSamples));
    return joined(blocks);
}

// A picture as the tool wrote it, read back through the layout it was drawn with.
class Picture {
public:
    Picture(const std::string& path, int levelWidth) : image(QString::fromStdString(path)), layout(levelWidth) {}

    bool loaded() const { return !image.isNull() && image.size() == layout.imageSize(); }

    QColor at(QPoint point) const { return image.pixelColor(point); }
    QColor cellColour(int band, std::size_t column, std::size_t columns) const
    {
        return at(layout.cell(band, column, columns).center());
    }
    // Where a colour sits on the legend's bar, 0 (left) to 1 (right): the nearest colour there.
    double legendPosition(const QColor& colour) const
    {
        const QRect bar = layout.legendBar();
        int best = 0;
        int bestDistance = INT_MAX;
        for (int x = 0; x < bar.width(); ++x) {
            const QColor c = at({bar.left() + x, bar.center().y()});
            const int distance = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                                 + std::abs(c.blue() - colour.blue());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = x;
            }
        }
        return static_cast<double>(best) / (bar.width() - 1);
    }
    QColor lowestColour() const { return at({layout.legendBar().left(), layout.legendBar().center().y()}); }
    // True when something other than the background is drawn in the box.
    bool inked(const QRect& box) const
    {
        const QColor background = at({0, 0});
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (at({x, y}) != background)
                    return true;
        return false;
    }
    // The band lit brightest in a column, by the legend.
    int loudestBand(std::size_t column, std::size_t columns) const
    {
        int loudest = 0;
        double highest = -1;
        for (int band = 1; band <= BandCount; ++band) {
            const double position = legendPosition(cellColour(band, column, columns));
            if (position > highest) {
                highest = position;
                loudest = band;
            }
        }
        return loudest;
    }

    QImage image;
    PictureLayout layout;
};

// An environment variable set for one test and put back as it was afterwards, since the
// tests of a run share one process.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

std::set<std::string> filesIn(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// The tool run as on a server: no X display, no Wayland compositor, no Qt platform chosen.
class PictureTest : public ToolTest {
protected:
    void SetUp() override
    {
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(variable);
    }

    ToolResult draw(const std::vector<std::string>& arguments, const ToolInput& input = {})
    {
        std::vector<std::string> all = {"--png", png};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return tool.run(all, input);
    }

    // Every file the tool may have left, the temporary beside the picture included.
    std::set<std::string> leftBehind() const
    {
        std::set<std::string> names = filesIn(directory.path());
        for (const char* ours : {"stdout", "stderr", "sound.raw", "sound.wav", "sound"})
            names.erase(ours);
        return names;
    }

    std::string png = file("levels.png");
};

void writeRawFile(const std::string& path, const std::vector<std::uint8_t>& samples)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
}

// How the sound reaches the tool: with its length known before reading, or through a pipe.
struct Delivery {
    std::string name;
    // Puts the samples where the tool reads them and returns the arguments that name them.
    std::function<std::vector<std::string>(const std::string& directory, const std::vector<std::uint8_t>& samples,
                                           ToolInput& input)>
        prepare;
};

void PrintTo(const Delivery& d, std::ostream* os) { *os << d.name; }

const Delivery RawFile{"RawFile", [](const std::string& directory, const auto& samples, ToolInput&) {
                           writeRawFile(directory + "/sound.raw", samples);
                           return std::vector<std::string>{"--raw", directory + "/sound.raw"};
                       }};
const Delivery WavFile{"WavFile", [](const std::string& directory, const auto& samples, ToolInput&) {
                           SoundFileWriter::writeBytes(directory + "/sound.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                                                       samples);
                           return std::vector<std::string>{directory + "/sound.wav"};
                       }};
const Delivery Pipe{"Pipe", [](const std::string&, const auto& samples, ToolInput& input) {
                        input.pipe = samples;
                        return std::vector<std::string>{"--raw", "-"};
                    }};

class PictureOfSound : public PictureTest, public testing::WithParamInterface<Delivery> {
protected:
    ToolResult drawSound(const std::vector<std::uint8_t>& samples, std::vector<std::string> options = {})
    {
        ToolInput input;
        const std::vector<std::string> arguments = GetParam().prepare(directory.path(), samples, input);
        options.insert(options.end(), arguments.begin(), arguments.end());
        return draw(options, input);
    }
};

TEST_P(PictureOfSound, LightsTheRowOfATonesBandInEachColumn)
{
    const ToolResult result = drawSound(toneThroughTheBands());

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const Picture picture(png, CommandLine::DefaultWidth);
    ASSERT_TRUE(picture.loaded());
    for (std::size_t column = 0; column < BandCount; ++column) {
        const int band = static_cast<int>(column) + 1;
        EXPECT_EQ(picture.loudestBand(column, BandCount), band) << "column " << column;
        // A full-scale tone gives 58 and more in its own band.
        EXPECT_GE(picture.legendPosition(picture.cellColour(band, column, BandCount)), LevelScale::position(50))
            << "column " << column;
    }
}

TEST_P(PictureOfSound, ShowsSilenceInTheLowestColourEverywhere)
{
    const ToolResult result = drawSound(constantBlock(128, 30 * BlockSamples));

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Picture picture(png, CommandLine::DefaultWidth);
    ASSERT_TRUE(picture.loaded());
    const QRect levels = picture.layout.levels();
    ASSERT_NE(picture.lowestColour(), picture.at({0, 0})) << "silence would not stand out from the background";
    for (int y = levels.top(); y <= levels.bottom(); ++y)
        for (int x = levels.left(); x <= levels.right(); ++x)
            ASSERT_EQ(picture.at({x, y}), picture.lowestColour()) << "at " << x << "," << y;
}

// A single 100 ms beep in an hour of silence: at the default width a column covers 30 blocks,
// and the beep's column still shows it at its own level.
TEST_P(PictureOfSound, KeepsAOneBlockBeepInAnHourOfSilence)
{
    constexpr std::size_t HourBlocks = 36000;
    constexpr std::size_t BeepBlock = 21017;
    std::vector<std::uint8_t> samples(HourBlocks * BlockSamples, 128);
    const auto beep = tone(1000, BlockSamples);
    std::copy(beep.begin(), beep.end(), samples.begin() + static_cast<std::ptrdiff_t>(BeepBlock * BlockSamples));

    const ToolResult result = drawSound(samples);

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Picture picture(png, CommandLine::DefaultWidth);
    ASSERT_TRUE(picture.loaded());
    const QRect row = picture.layout.cell(9, 0, 1);  // the 1 kHz row, across the whole level area
    const int beepX = picture.layout.timeX((BeepBlock + 0.5) / 10, HourBlocks / 10.0);
    int lit = 0;
    for (int x = row.left(); x <= row.right(); ++x) {
        const QColor colour = picture.at({x, row.center().y()});
        if (colour == picture.lowestColour())
            continue;
        ++lit;
        EXPECT_LE(std::abs(x - beepX), 2) << "lit away from the beep at x " << x;
        EXPECT_GE(picture.legendPosition(colour), LevelScale::position(50)) << "the beep's level faded at x " << x;
    }
    EXPECT_GE(lit, 1) << "the beep is not in the picture";
}

INSTANTIATE_TEST_SUITE_P(Deliveries, PictureOfSound, testing::Values(RawFile, WavFile, Pipe),
                         [](const auto& info) { return info.param.name; });

TEST_F(PictureTest, HasCaptionsTimeAxisLegendAndTitle)
{
    writeRawFile(file("sound.raw"), toneThroughTheBands());

    const ToolResult result = draw({"--raw", file("sound.raw")});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Picture picture(png, CommandLine::DefaultWidth);
    ASSERT_TRUE(picture.loaded());
    for (int band = 1; band <= BandCount; ++band)
        EXPECT_TRUE(picture.inked(picture.layout.caption(band))) << "no caption for band " << band;
    EXPECT_TRUE(picture.inked(picture.layout.title())) << "no title";
    EXPECT_TRUE(picture.inked(picture.layout.timeAxis())) << "no time axis";
    EXPECT_TRUE(picture.inked(picture.layout.legendMarks())) << "no levels under the legend";
    EXPECT_TRUE(picture.inked(picture.layout.legendText())) << "no legend text";
    EXPECT_LT(picture.legendPosition(picture.lowestColour()), 0.01);
}

TEST_F(PictureTest, TakesItsWidthFromTheCommandLine)
{
    writeRawFile(file("sound.raw"), toneThroughTheBands());

    const ToolResult result = draw({"--width", "100", "--raw", file("sound.raw")});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Picture picture(png, 100);
    ASSERT_TRUE(picture.loaded()) << "picture size " << picture.image.width() << "x" << picture.image.height();
    for (std::size_t column = 0; column < BandCount; ++column)
        EXPECT_EQ(picture.loudestBand(column, BandCount), static_cast<int>(column) + 1) << "column " << column;
}

// A platform the environment asks for, with a display that is not there, is not tried.
TEST_F(PictureTest, IgnoresAQtPlatformAndDisplayInTheEnvironment)
{
    const ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
    const ScopedVariable display("DISPLAY", ":97");
    writeRawFile(file("sound.raw"), toneThroughTheBands());

    const ToolResult result = draw({"--raw", file("sound.raw")});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Picture(png, CommandLine::DefaultWidth).loaded());
}

// Where fontconfig finds no font at all, the picture is still drawn, and the tool says why it
// holds no readable text.
TEST_F(PictureTest, WithoutFontsSaysSoAndStillDraws)
{
    std::ofstream(file("fonts.conf")) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    const ScopedVariable noFonts("FONTCONFIG_FILE", file("fonts.conf"));
    writeRawFile(file("sound.raw"), toneThroughTheBands());

    const ToolResult result = draw({"--raw", file("sound.raw")});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err,
              "tessaril-analyze: no fonts found (fontconfig): the picture's text comes out as empty boxes\n");
    const Picture picture(png, CommandLine::DefaultWidth);
    ASSERT_TRUE(picture.loaded());
    EXPECT_EQ(picture.loudestBand(0, BandCount), 1);
}

// Sound files as the damage tests cut them: the picture of the blocks before the damage, then
// status 1 and the damage said in one line.
TEST_F(PictureTest, OfADamagedFileShowsTheBlocksBeforeTheDamage)
{
    const std::string intact = file("intact.wav");
    SoundFileWriter::writeBytes(intact, SF_FORMAT_WAV | SF_FORMAT_PCM_16, toneThroughTheBands());
    std::ifstream in(intact, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    constexpr std::size_t WholeBlocks = 7;
    bytes.resize(44 + 2 * (WholeBlocks * BlockSamples + 100));  // a WAV header, 7 blocks and a bit
    const std::string damaged = file("sound.wav");
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const ToolResult result = draw({damaged});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(isOneMessageLine(result.err));
    EXPECT_NE(result.err.find("ends early"), std::string::npos) << result.err;
    const Picture picture(png, CommandLine::DefaultWidth);
    ASSERT_TRUE(picture.loaded());
    for (std::size_t column = 0; column < WholeBlocks; ++column)
        EXPECT_EQ(picture.loudestBand(column, WholeBlocks), static_cast<int>(column) + 1) << "column " << column;
}

TEST_F(PictureTest, ReplacesAnEarlierPicture)
{
    writeRawFile(file("sound.raw"), constantBlock(128, 3 * BlockSamples));
    std::ofstream(png) << "an earlier picture";

    const ToolResult result = draw({"--raw", file("sound.raw")});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Picture(png, CommandLine::DefaultWidth).loaded());
    EXPECT_EQ(leftBehind(), std::set<std::string>{"levels.png"});
}

// What cannot be drawn or written: one line, its status, and no picture or temporary left.
struct RefusalCase {
    std::string name;
    // Prepares the directory and returns the arguments; PNG stands for the picture's path.
    std::function<std::vector<std::string>(const std::string& directory)> arguments;
    int exitCode;
    std::string message;  // without "tessaril-analyze: "; DIR stands for the directory
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public PictureTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, LeaveNoFileBehind)
{
    const RefusalCase& c = GetParam();
    const std::string dir = directory.path();
    writeRawFile(file("sound.raw"), toneThroughTheBands());
    const std::vector<std::string> arguments = c.arguments(dir);
    const std::set<std::string> before = leftBehind();

    const ToolResult result = tool.run(arguments);

    expectRefusal(result, c.exitCode, c.message, dir);
    EXPECT_EQ(leftBehind(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        RefusalCase{"MissingFolder",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--png", d + "/none/levels.png", "--raw", d + "/sound.raw"};
                    },
                    1, "DIR/none/levels.png: cannot write: No such file or directory"},
        RefusalCase{"PathIsAFolder",
                    [](const std::string& d) {
                        std::filesystem::create_directory(d + "/pictures");
                        return std::vector<std::string>{"--png", d + "/pictures", "--raw", d + "/sound.raw"};
                    },
                    1, "DIR/pictures: is a directory; give the picture's file name"},
        RefusalCase{"FolderIsAFile",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--png", d + "/sound.raw/levels.png", "--raw",
                                                        d + "/sound.raw"};
                    },
                    1, "DIR/sound.raw/levels.png: cannot write: Not a directory"},
        RefusalCase{"MissingInput",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--png", d + "/levels.png", d + "/none.wav"};
                    },
                    1, "DIR/none.wav: No such file or directory"},
        RefusalCase{"InputShorterThanABlock",
                    [](const std::string& d) {
                        writeRawFile(d + "/short.raw", constantBlock(128, 100));
                        return std::vector<std::string>{"--png", d + "/levels.png", "--raw", d + "/short.raw"};
                    },
                    1, "DIR/short.raw: shorter than one block of 100 ms, no picture drawn"},
        RefusalCase{"SeveralInputs",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--png", d + "/levels.png", "--raw", d + "/sound.raw",
                                                        d + "/sound.raw"};
                    },
                    2, "--png draws one input; give one file, or run once per file"},
        RefusalCase{"WithCsv",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--png", d + "/levels.png", "--csv", "--raw",
                                                        d + "/sound.raw"};
                    },
                    2, "--png draws a picture instead of printing lines; run without --png for --csv"},
        RefusalCase{"WidthNotANumber",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--png", d + "/levels.png", "--width", "wide", "--raw",
                                                        d + "/sound.raw"};
                    },
                    2, "--width needs a number of pixels from 1 to 16384; try 'tessaril-analyze --help'"},
        RefusalCase{"WidthZero",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--png", d + "/levels.png", "--width", "0", "--raw",
                                                        d + "/sound.raw"};
                    },
                    2, "--width needs a number of pixels from 1 to 16384; try 'tessaril-analyze --help'"},
        RefusalCase{"WidthWithoutPicture",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--width", "300", "--raw", d + "/sound.raw"};
                    },
                    2, "--width sizes a picture; give --png FILE too; try 'tessaril-analyze --help'"},
        RefusalCase{"PictureWithoutName",
                    [](const std::string& d) {
                        return std::vector<std::string>{"--raw", d + "/sound.raw", "--png"};
                    },
                    2, "--png needs the name of the picture file to write; try 'tessaril-analyze --help'"}),
    [](const auto& info) { return info.param.name; });

// Stopped while it reads, the tool leaves neither a picture nor its temporary file: shown
// once the temporary is there, so that something could have been left.
TEST_F(PictureTest, StoppedBySigintLeavesNoPicture)
{
    const auto temporaryMade = [&] {
        for (const std::string& name : leftBehind())
            if (name.rfind(".levels.png.", 0) == 0)
                return true;
        return false;
    };

    const ToolResult result = tool.runSignalledWhen({"--png", png, "--raw", "-"}, toneThroughTheBands(),
                                                    temporaryMade, SIGINT);

    EXPECT_EQ(result.exitCode, 128 + SIGINT) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(leftBehind(), std::set<std::string>{});
}

} // namespace
