// The formats a WASAPI stream asks an endpoint for, in turn, and what it makes of the packets:
// against a fake endpoint that accepts or refuses each format and hands out packets it is given.

#include "WasapiStream.h"
#include "FakeAudio.h"

#include <audioclient.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using tessaril::SourceKind;
using tessaril::WasapiStream;

namespace {

const tessaril::CaptureFormat Recording{44100, 1, 4410, 4};

using fake::Asked;
using fake::Float44;
using fake::Packet;
using fake::Pcm16;
using fake::Pcm8;
using FakeEndpoint = fake::Endpoint;

// TESSARIL_WASAPI_FORMAT for one test, unset after it.
class ForcedFormat {
public:
    explicit ForcedFormat(const char* step) { _putenv_s("TESSARIL_WASAPI_FORMAT", step); }
    ~ForcedFormat() { _putenv_s("TESSARIL_WASAPI_FORMAT", ""); }
    ForcedFormat(const ForcedFormat&) = delete;
    ForcedFormat& operator=(const ForcedFormat&) = delete;
};

WasapiStream::Opened open(FakeEndpoint& endpoint, SourceKind source = SourceKind::Input)
{
    if (source == SourceKind::Program)  // a process loopback client, made by the audio service
        return WasapiStream::open(
            [&](tessaril::ComPointer<IAudioClient>& client) {
                *client.put() = &endpoint;
                return S_OK;
            },
            source, Recording, {}, nullptr);
    return WasapiStream::open(&endpoint, source, Recording, {}, nullptr);
}

// A packet of `frames` float frames of `channels` channels, every sample `value`.
Packet floats(UINT32 frames, int channels, float value, DWORD flags = 0)
{
    Packet packet{std::vector<std::uint8_t>(static_cast<std::size_t>(frames) * channels * 4), frames, flags};
    for (std::size_t i = 0; i < packet.data.size(); i += 4)
        std::memcpy(packet.data.data() + i, &value, 4);
    return packet;
}

} // namespace

// An input asks for its endpoint's own mix first, which Windows records unconverted; what is
// played asks Windows to convert to 8 bits, then to float, and only then takes the mix; one
// program (process loopback, which has no mix format) asks for 8 bits, float, then 16 bits.
// Each format is asked for only when the one before it was refused; the switch asks for its
// step alone; a mix that cannot be converted is refused as a format without being asked for.
// Loopback of either kind is asked for as loopback, and only the formats Windows converts to
// with its converter on.
TEST(WasapiStream, AsksForEachFormatInTurn)
{
    const Asked mix48{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 48000};
    const Asked mix44{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 44100};
    const Asked oddMix{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 44101};
    constexpr SourceKind Input = SourceKind::Input;
    constexpr SourceKind Playback = SourceKind::Playback;
    constexpr SourceKind Program = SourceKind::Program;
    constexpr HRESULT Refused = AUDCLNT_E_UNSUPPORTED_FORMAT;
    const struct {
        const char* name;
        SourceKind source;
        bool pcm8, floats, pcm16;
        Asked mix;
        const char* forced;
        std::vector<Asked> asked;
        HRESULT result;
    } cases[] = {
        {"input: its mix at 48 kHz", Input, true, true, true, mix48, "", {mix48}, S_OK},
        {"input: its mix at our rate", Input, true, true, true, mix44, "", {mix44}, S_OK},
        {"input: a mix with no converter, then 8-bit", Input, true, true, true, oddMix, "", {Pcm8}, S_OK},
        {"input: then float", Input, false, true, true, oddMix, "", {Pcm8, Float44}, S_OK},
        {"input: none", Input, false, false, true, oddMix, "", {Pcm8, Float44}, Refused},
        {"output: 8-bit taken", Playback, true, true, true, mix48, "", {Pcm8}, S_OK},
        {"output: float after 8-bit", Playback, false, true, true, mix48, "", {Pcm8, Float44}, S_OK},
        {"output: mix at our rate", Playback, false, false, true, mix44, "", {Pcm8, Float44, mix44}, S_OK},
        {"output: mix at 48 kHz", Playback, false, false, true, mix48, "", {Pcm8, Float44, mix48}, S_OK},
        {"output: a mix with no converter", Playback, false, false, true, oddMix, "", {Pcm8, Float44}, Refused},
        {"program: 8-bit taken", Program, true, true, true, mix48, "", {Pcm8}, S_OK},
        {"program: 16-bit last", Program, false, false, true, mix48, "", {Pcm8, Float44, Pcm16}, S_OK},
        {"program: none", Program, false, false, false, mix48, "", {Pcm8, Float44, Pcm16}, Refused},
        {"forced float", Playback, true, true, true, mix48, "float", {Float44}, S_OK},
        {"forced mix", Playback, true, true, true, mix48, "mix", {mix48}, S_OK},
        {"forced 8-bit on an input", Input, true, true, true, mix48, "pcm8", {Pcm8}, S_OK},
        {"forced 8-bit, refused", Input, false, true, true, mix48, "pcm8", {Pcm8}, Refused},
        {"unknown switch: every step", Playback, false, false, true, mix48, "wav", {Pcm8, Float44, mix48}, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ForcedFormat forced(c.forced);
        FakeEndpoint endpoint;
        endpoint.acceptsPcm8 = c.pcm8;
        endpoint.acceptsFloat = c.floats;
        endpoint.acceptsPcm16 = c.pcm16;
        endpoint.mix = c.mix;
        const WasapiStream::Opened opened = open(endpoint, c.source);
        EXPECT_EQ(opened.result, c.result);
        EXPECT_EQ(static_cast<bool>(opened.stream), c.result == S_OK);
        EXPECT_EQ(endpoint.asked, c.asked);
        for (std::size_t i = 0; i < endpoint.flags.size(); ++i) {
            const DWORD flags = endpoint.flags[i];
            EXPECT_EQ((flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0, c.source != Input) << "format " << i;
            EXPECT_EQ((flags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM) != 0, endpoint.asked[i] != c.mix) << "format " << i;
            EXPECT_NE(flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0u) << "format " << i;
        }
    }
}

// What Windows delivers in each format it was asked for comes out as the same 8-bit sound.
TEST(WasapiStream, EachFormatComesOutAsEightBits)
{
    const struct {
        const char* name;
        const char* forced;
        SourceKind source;
        Packet packet;  // 441 frames of a half-scale sample
    } cases[] = {
        {"8-bit", "pcm8", SourceKind::Playback, {std::vector<std::uint8_t>(441, 192), 441, 0}},
        {"float", "float", SourceKind::Playback, floats(441, 1, 0.5f)},
        {"16-bit",
         "",
         SourceKind::Program,
         {[] {
              std::vector<std::uint8_t> bytes;
              for (int i = 0; i < 441; ++i)
                  bytes.insert(bytes.end(), {0x00, 0x40});  // 16384, little-endian
              return bytes;
          }(),
          441, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ForcedFormat forced(c.forced);
        FakeEndpoint endpoint;
        endpoint.acceptsPcm8 = endpoint.acceptsFloat = c.source != SourceKind::Program;
        WasapiStream::Opened opened = open(endpoint, c.source);
        ASSERT_TRUE(opened.stream);
        endpoint.deliver({c.packet});
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(opened.stream->take(bytes, SIZE_MAX).result, S_OK);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(441, 192));
    }
}

// A 48 kHz mix comes out at 44,100: constant sound as its 8-bit value, a silent packet as
// silence of its length at 44,100, and after a discontinuity the hole is where the packet
// after it starts, and the converter starts afresh there as at the stream's start.
TEST(WasapiStream, MixAtAnotherRateIsResampledPacketByPacket)
{
    const ForcedFormat forced("mix");
    FakeEndpoint endpoint;
    WasapiStream::Opened opened = open(endpoint);
    ASSERT_TRUE(opened.stream);

    std::vector<std::uint8_t> start;  // a second of 0.5 at 48 kHz, stereo
    for (int k = 0; k < 100; ++k)
        endpoint.deliver({floats(480, 2, 0.5f)});
    WasapiStream::Taken taken = opened.stream->take(start, SIZE_MAX);
    EXPECT_EQ(taken.result, S_OK);
    EXPECT_FALSE(taken.hole);
    ASSERT_GT(start.size(), 44000u);
    ASSERT_LE(start.size(), 44100u);
    EXPECT_EQ(std::count(start.begin() + 100, start.end(), std::uint8_t{192}),
              static_cast<std::ptrdiff_t>(start.size()) - 100);

    std::vector<std::uint8_t> silence;  // a second of silent packets, whatever their bytes
    for (int k = 0; k < 100; ++k)
        endpoint.deliver({floats(480, 2, 0.9f, AUDCLNT_BUFFERFLAGS_SILENT)});
    opened.stream->take(silence, SIZE_MAX);
    EXPECT_EQ(silence.size(), 44100u);
    EXPECT_EQ(std::count(silence.begin() + 100, silence.end(), std::uint8_t{128}), 44000);

    std::vector<std::uint8_t> after{1, 2, 3};  // bytes taken before, in the same buffer
    endpoint.deliver({floats(480, 2, 0.5f, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY)});
    for (int k = 1; k < 100; ++k)
        endpoint.deliver({floats(480, 2, 0.5f)});
    taken = opened.stream->take(after, SIZE_MAX);
    ASSERT_TRUE(taken.hole);
    EXPECT_EQ(*taken.hole, 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 3, after.end()), start);
}
