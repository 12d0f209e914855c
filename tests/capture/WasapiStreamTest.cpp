// The formats a WASAPI stream asks an endpoint for, in turn, and what it makes of the packets:
// against a fake endpoint that accepts or refuses each format and hands out packets it is given.

#include "WasapiStream.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

using tessaril::WasapiStream;

namespace {

const tessaril::CaptureFormat Recording{44100, 1, 4410, 4};

// A format as the fake saw it asked for.
struct Asked {
    WORD tag;
    WORD bits;
    WORD channels;
    DWORD rate;
    bool operator==(const Asked&) const = default;
};
const Asked Pcm8{WAVE_FORMAT_PCM, 8, 1, 44100};
const Asked Float44{WAVE_FORMAT_IEEE_FLOAT, 32, 1, 44100};

struct Packet {
    std::vector<std::uint8_t> data;
    UINT32 frames;
    DWORD flags;
};

// One endpoint with one client at a time: a COM object for IMMDevice, IAudioClient and
// IAudioCaptureClient alike, living on the test's stack (references are not counted).
class FakeEndpoint : public IMMDevice, public IAudioClient, public IAudioCaptureClient {
public:
    bool acceptsPcm8 = true;
    bool acceptsFloat = true;
    Asked mix{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 48000};
    std::vector<Asked> asked;
    std::deque<Packet> packets;

    // IUnknown, for all three
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IMMDevice
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override
    {
        *object = IsEqualIID(iid, __uuidof(IAudioClient)) ? static_cast<IAudioClient*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD*) override { return E_NOTIMPL; }

    // IAudioClient
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME,
                                         const WAVEFORMATEX* format, LPCGUID) override
    {
        const Asked format1{format->wFormatTag, format->wBitsPerSample, format->nChannels, format->nSamplesPerSec};
        asked.push_back(format1);
        if (format1 == mix || (format1 == Pcm8 && acceptsPcm8) || (format1 == Float44 && acceptsFloat))
            return S_OK;
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override
    {
        *frames = mix.rate;  // a second
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override
    {
        auto* made = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        *made = {};
        made->wFormatTag = mix.tag;
        made->nChannels = mix.channels;
        made->nSamplesPerSec = mix.rate;
        made->wBitsPerSample = mix.bits;
        made->nBlockAlign = static_cast<WORD>(mix.channels * mix.bits / 8);
        made->nAvgBytesPerSec = made->nSamplesPerSec * made->nBlockAlign;
        *format = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Start() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** object) override
    {
        *object = IsEqualIID(iid, __uuidof(IAudioCaptureClient)) ? static_cast<IAudioCaptureClient*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;  // no session control: the session stays unnamed
    }

    // IAudioCaptureClient
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64*, UINT64*) override
    {
        if (packets.empty())
            return AUDCLNT_S_BUFFER_EMPTY;
        *data = packets.front().data.data();
        *frames = packets.front().frames;
        *flags = packets.front().flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override
    {
        packets.pop_front();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override
    {
        *frames = packets.empty() ? 0 : packets.front().frames;
        return S_OK;
    }
};

// TESSARIL_WASAPI_FORMAT for one test, unset after it.
class ForcedFormat {
public:
    explicit ForcedFormat(const char* step) { _putenv_s("TESSARIL_WASAPI_FORMAT", step); }
    ~ForcedFormat() { _putenv_s("TESSARIL_WASAPI_FORMAT", ""); }
    ForcedFormat(const ForcedFormat&) = delete;
    ForcedFormat& operator=(const ForcedFormat&) = delete;
};

WasapiStream::Opened open(FakeEndpoint& endpoint)
{
    return WasapiStream::open(&endpoint, tessaril::SourceKind::Input, Recording, {}, nullptr);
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

// Each format is asked for only when the one before it was refused; the switch asks for its
// step alone; a mix that cannot be converted is refused as a format.
TEST(WasapiStream, AsksForEachFormatInTurn)
{
    const Asked mix48{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 48000};
    const Asked mix44{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 44100};
    const Asked oddMix{WAVE_FORMAT_IEEE_FLOAT, 32, 2, 44101};
    const struct {
        const char* name;
        bool pcm8, floats;
        Asked mix;
        const char* forced;
        std::vector<Asked> asked;
        HRESULT result;
    } cases[] = {
        {"8-bit taken", true, true, mix48, "", {Pcm8}, S_OK},
        {"float after 8-bit", false, true, mix48, "", {Pcm8, Float44}, S_OK},
        {"mix at our rate", false, false, mix44, "", {Pcm8, Float44, mix44}, S_OK},
        {"mix at 48 kHz", false, false, mix48, "", {Pcm8, Float44, mix48}, S_OK},
        {"mix at a rate with no converter", false, false, oddMix, "", {Pcm8, Float44}, AUDCLNT_E_UNSUPPORTED_FORMAT},
        {"forced float", true, true, mix48, "float", {Float44}, S_OK},
        {"forced mix", true, true, mix48, "mix", {mix48}, S_OK},
        {"forced 8-bit, refused", false, true, mix48, "pcm8", {Pcm8}, AUDCLNT_E_UNSUPPORTED_FORMAT},
        {"unknown switch: every step", false, false, mix48, "wav", {Pcm8, Float44, mix48}, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ForcedFormat forced(c.forced);
        FakeEndpoint endpoint;
        endpoint.acceptsPcm8 = c.pcm8;
        endpoint.acceptsFloat = c.floats;
        endpoint.mix = c.mix;
        const WasapiStream::Opened opened = open(endpoint);
        EXPECT_EQ(opened.result, c.result);
        EXPECT_EQ(static_cast<bool>(opened.stream), c.result == S_OK);
        EXPECT_EQ(endpoint.asked, c.asked);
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
        endpoint.packets.push_back(floats(480, 2, 0.5f));
    WasapiStream::Taken taken = opened.stream->take(start, SIZE_MAX);
    EXPECT_EQ(taken.result, S_OK);
    EXPECT_FALSE(taken.hole);
    ASSERT_GT(start.size(), 44000u);
    ASSERT_LE(start.size(), 44100u);
    EXPECT_EQ(std::count(start.begin() + 100, start.end(), std::uint8_t{192}),
              static_cast<std::ptrdiff_t>(start.size()) - 100);

    std::vector<std::uint8_t> silence;  // a second of silent packets, whatever their bytes
    for (int k = 0; k < 100; ++k)
        endpoint.packets.push_back(floats(480, 2, 0.9f, AUDCLNT_BUFFERFLAGS_SILENT));
    opened.stream->take(silence, SIZE_MAX);
    EXPECT_EQ(silence.size(), 44100u);
    EXPECT_EQ(std::count(silence.begin() + 100, silence.end(), std::uint8_t{128}), 44000);

    std::vector<std::uint8_t> after{1, 2, 3};  // bytes taken before, in the same buffer
    endpoint.packets.push_back(floats(480, 2, 0.5f, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY));
    for (int k = 1; k < 100; ++k)
        endpoint.packets.push_back(floats(480, 2, 0.5f));
    taken = opened.stream->take(after, SIZE_MAX);
    ASSERT_TRUE(taken.hole);
    EXPECT_EQ(*taken.hole, 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 3, after.end()), start);
}
