// The formats a WASAPI stream asks an endpoint for, in turn, and what it makes of the packets:
// against a fake endpoint that accepts or refuses each format and hands out packets it is given.

#include "WasapiStream.h"
#include "FakeAudio.h"
#include "WasapiTrouble.h"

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

// A program's stream is opened on a process loopback client, made by the audio service, with
// the rate the engine mixes at (`engineRate`, 0 where it is not known).
WasapiStream::Opened open(FakeEndpoint& endpoint, SourceKind source = SourceKind::Input, int engineRate = 0)
{
    if (source == SourceKind::Program)
        return WasapiStream::open(
            [&](tessaril::ComPointer<IAudioClient>& client) {
                *client.put() = &endpoint;
                return S_OK;
            },
            source, Recording, {}, nullptr, engineRate);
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
// played asks Windows to convert to 8 bits, then to float, and only then takes the mix. Each
// format is asked for only when the one before it was refused, whatever the refusal says; the
// switch asks for its step alone; a mix that cannot be converted is refused as a format
// without being asked for. Loopback is asked for as loopback, and only the formats Windows
// converts to with its converter on.
TEST(WasapiStream, AsksForEachFormatInTurn)
{
    const Asked mix48{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 48000};
    const Asked mix44{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 44100};
    const Asked oddMix{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 44101};
    constexpr SourceKind Input = SourceKind::Input;
    constexpr SourceKind Playback = SourceKind::Playback;
    constexpr HRESULT Refused = AUDCLNT_E_UNSUPPORTED_FORMAT;
    constexpr HRESULT NoFlag = AUDCLNT_E_INVALID_STREAM_FLAG;
    const struct {
        const char* name;
        SourceKind source;
        bool pcm8, floats, pcm16;
        Asked mix;
        const char* forced;
        std::vector<Asked> asked;
        HRESULT result;
        HRESULT refusesConversion = S_OK;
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
        {"output: E_FAIL to converting", Playback, true, true, true, mix48, "", {Pcm8, Float44, mix48}, S_OK, E_FAIL},
        {"output: the first refusal told", Playback, true, true, true, oddMix, "", {Pcm8, Float44}, NoFlag, NoFlag},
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
        endpoint.refusesConversion = c.refusesConversion;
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

// One program's client (process loopback) has no mix format and refuses to convert, as
// Windows' own does: it is asked for float stereo at the rate the engine mixes at, as OBS asks
// it, then for 16-bit stereo at 44,100 Hz, as Microsoft's example does, neither converted by
// Windows; where the engine's rate is not known, the recording's is asked. What it refuses,
// the switch's mix among it, is a format refused, never "this Windows cannot record one
// program".
TEST(WasapiStream, AProgramIsAskedAsTheProgramsThatRecordOneDoIt)
{
    using fake::floatStereo;
    using fake::Pcm16Stereo44;
    constexpr HRESULT Refused = AUDCLNT_E_UNSUPPORTED_FORMAT;
    const struct {
        const char* name;
        bool floats, pcm16;
        int engineRate;
        const char* forced;
        std::vector<Asked> asked;
        HRESULT result;
    } cases[] = {
        {"float at the engine's 48 kHz", true, true, 48000, "", {floatStereo(48000)}, S_OK},
        {"float at the engine's 44,100", true, true, 44100, "", {floatStereo(44100)}, S_OK},
        {"the engine's rate unknown", true, true, 0, "", {floatStereo(44100)}, S_OK},
        {"16-bit after float", false, true, 48000, "", {floatStereo(48000), Pcm16Stereo44}, S_OK},
        {"neither: the first refusal", false, false, 48000, "", {floatStereo(48000), Pcm16Stereo44}, Refused},
        {"forced 16-bit stereo", true, true, 48000, "pcm16-stereo", {Pcm16Stereo44}, S_OK},
        {"forced mix: it has none", true, true, 48000, "mix", {}, Refused},
        {"forced 8-bit: conversion refused", true, true, 48000, "pcm8", {fake::Pcm8}, AUDCLNT_E_INVALID_STREAM_FLAG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ForcedFormat forced(c.forced);
        FakeEndpoint client;
        client.answerAsProcessLoopback();
        client.takesFloatStereo = c.floats;
        client.takesPcm16Stereo = c.pcm16;
        const WasapiStream::Opened opened = open(client, SourceKind::Program, c.engineRate);
        EXPECT_EQ(opened.result, c.result) << tessaril::hresultText(opened.result);
        EXPECT_EQ(static_cast<bool>(opened.stream), c.result == S_OK);
        EXPECT_EQ(client.asked, c.asked);
        EXPECT_NE(tessaril::wasapiTrouble(opened.result, SourceKind::Program), tessaril::Trouble::PlaybackUnsupported);
        for (std::size_t i = 0; i < client.flags.size(); ++i) {
            const DWORD flags = client.flags[i];
            EXPECT_NE(flags & AUDCLNT_STREAMFLAGS_LOOPBACK, 0u) << "format " << i;
            EXPECT_EQ((flags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM) != 0, client.asked[i].channels == 1)
                << "format " << i;
        }
    }
}

// What Windows delivers in each format it was asked for comes out as the same 8-bit sound.
TEST(WasapiStream, EachFormatComesOutAsEightBits)
{
    // 16384, little-endian, in each of `channels` channels of 441 frames.
    const auto halfScale16 = [](int channels) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 441 * channels; ++i)
            bytes.insert(bytes.end(), {0x00, 0x40});
        return Packet{bytes, 441, 0};
    };
    const struct {
        const char* name;
        const char* forced;
        SourceKind source;
        Packet packet;  // 441 frames of a half-scale sample
    } cases[] = {
        {"8-bit", "pcm8", SourceKind::Playback, {std::vector<std::uint8_t>(441, 192), 441, 0}},
        {"float", "float", SourceKind::Playback, floats(441, 1, 0.5f)},
        {"16-bit", "pcm16", SourceKind::Playback, halfScale16(1)},
        {"float stereo", "", SourceKind::Program, floats(441, 2, 0.5f)},
        {"16-bit stereo", "pcm16-stereo", SourceKind::Program, halfScale16(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ForcedFormat forced(c.forced);
        FakeEndpoint endpoint;
        if (c.source == SourceKind::Program)
            endpoint.answerAsProcessLoopback();
        WasapiStream::Opened opened = open(endpoint, c.source, 44100);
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
