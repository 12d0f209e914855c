#include "WasapiStream.h"

#include "WideText.h"

#include <audiopolicy.h>
#include <mmreg.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessaril {

namespace {

constexpr REFERENCE_TIME HundredNsPerMs = 10'000;
// Windows' buffer: room for a second of sound while the window is slow to take blocks.
constexpr REFERENCE_TIME BufferMs = 1000;

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT and _PCM, spelled out to need no import library.
constexpr GUID FloatSubtype{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID PcmSubtype{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The formats asked for.
enum class FormatStep { Pcm8, Float, Pcm16, Mix };

// The order they are asked for, by what is recorded (see WasapiStream).
constexpr std::array<FormatStep, 3> InputSteps{FormatStep::Mix, FormatStep::Pcm8, FormatStep::Float};
constexpr std::array<FormatStep, 3> PlaybackSteps{FormatStep::Pcm8, FormatStep::Float, FormatStep::Mix};
constexpr std::array<FormatStep, 3> ProgramSteps{FormatStep::Pcm8, FormatStep::Float, FormatStep::Pcm16};

std::span<const FormatStep> stepsFor(SourceKind source)
{
    switch (source) {
    case SourceKind::Input:
        break;
    case SourceKind::Playback:
        return PlaybackSteps;
    case SourceKind::Program:
        return ProgramSteps;
    }
    return InputSteps;
}

// TESSARIL_WASAPI_FORMAT=pcm8|float|pcm16|mix tries that format alone, so that tests and
// whoever diagnoses a machine can make each step record (or be refused) on an endpoint that
// would take an earlier one. Unset or anything else: every step in turn.
std::optional<FormatStep> forcedStep()
{
    const char* forced = std::getenv("TESSARIL_WASAPI_FORMAT");
    const std::string name = forced ? forced : "";
    if (name == "pcm8")
        return FormatStep::Pcm8;
    if (name == "float")
        return FormatStep::Float;
    if (name == "pcm16")
        return FormatStep::Pcm16;
    if (name == "mix")
        return FormatStep::Mix;
    return std::nullopt;
}

// The mix format as MixConverter takes it, when it can.
std::optional<MixConverter> converterFor(const WAVEFORMATEX& mix)
{
    WORD tag = mix.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && mix.cbSize >= 22) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(mix);
        if (IsEqualGUID(extensible.SubFormat, FloatSubtype))
            tag = WAVE_FORMAT_IEEE_FLOAT;
        else if (IsEqualGUID(extensible.SubFormat, PcmSubtype))
            tag = WAVE_FORMAT_PCM;
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && mix.wBitsPerSample == 32)
        return MixConverter(MixConverter::Sample::Float32, mix.nChannels);
    if (tag == WAVE_FORMAT_PCM && mix.wBitsPerSample == 16)
        return MixConverter(MixConverter::Sample::Int16, mix.nChannels);
    if (tag == WAVE_FORMAT_PCM && mix.wBitsPerSample == 8)
        return MixConverter(MixConverter::Sample::UInt8, mix.nChannels);
    return std::nullopt;
}

} // namespace

WasapiStream::Opened WasapiStream::open(const NewClient& newClient, SourceKind source, const CaptureFormat& format,
                                        const ClientIdentity& identity, HANDLE dataEvent)
{
    std::unique_ptr<WasapiStream> stream(new WasapiStream);
    HRESULT result = stream->initialise(newClient, source, format, dataEvent);
    if (FAILED(result))
        return {nullptr, result};
    stream->nameSession(identity);
    result = stream->client->Start();
    if (FAILED(result))
        return {nullptr, result};
    return {std::move(stream), S_OK};
}

WasapiStream::Opened WasapiStream::open(IMMDevice* device, SourceKind source, const CaptureFormat& format,
                                        const ClientIdentity& identity, HANDLE dataEvent)
{
    const NewClient activate = [device](ComPointer<IAudioClient>& client) {
        return device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid());
    };
    return open(activate, source, format, identity, dataEvent);
}

WasapiStream::~WasapiStream()
{
    if (client)
        client->Stop();
}

// Initialises a new client for `wanted`.
HRESULT WasapiStream::initialiseWith(const NewClient& newClient, DWORD flags, const WAVEFORMATEX& wanted)
{
    client.reset();  // a client is initialised once: every format asked for needs a new one
    const HRESULT result = newClient(client);
    if (FAILED(result))
        return result;
    return client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferMs * HundredNsPerMs, 0, &wanted, nullptr);
}

// Asks Windows to convert to `sample` at the recording's rate and channels; MixConverter makes
// 8 bits of what is not 8 bits already.
HRESULT WasapiStream::initialiseConverted(const NewClient& newClient, DWORD flags, const CaptureFormat& format,
                                          MixConverter::Sample sample)
{
    const WORD bits = sample == MixConverter::Sample::Float32 ? 32 : sample == MixConverter::Sample::Int16 ? 16 : 8;
    WAVEFORMATEX wanted{};
    wanted.wFormatTag = sample == MixConverter::Sample::Float32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wanted.nChannels = static_cast<WORD>(format.channels);
    wanted.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
    wanted.wBitsPerSample = bits;
    wanted.nBlockAlign = static_cast<WORD>(format.channels * bits / 8);
    wanted.nAvgBytesPerSec = wanted.nSamplesPerSec * wanted.nBlockAlign;
    converter.reset();
    rate.reset();
    if (sample != MixConverter::Sample::UInt8)
        converter.emplace(sample, format.channels);
    frameBytes = wanted.nBlockAlign;
    return initialiseWith(newClient, flags, wanted);
}

HRESULT WasapiStream::initialise(const NewClient& newClient, SourceKind source, const CaptureFormat& format,
                                 HANDLE dataEvent)
{
    // Loopback records the sound going to a render endpoint, or one program's, as a capture
    // stream on it. What is played is converted with Windows' default resampler; process
    // loopback is asked as Microsoft's own example asks it.
    const DWORD flags =
        AUDCLNT_STREAMFLAGS_EVENTCALLBACK | (source == SourceKind::Input ? 0 : AUDCLNT_STREAMFLAGS_LOOPBACK);
    const DWORD converted = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
                            | (source == SourceKind::Program ? 0 : AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY);
    const auto refused = [](HRESULT result) {
        return result == AUDCLNT_E_UNSUPPORTED_FORMAT || result == E_INVALIDARG;
    };
    const std::optional<FormatStep> forced = forcedStep();
    const std::span<const FormatStep> steps = forced ? std::span<const FormatStep>(&*forced, 1) : stepsFor(source);

    HRESULT result = AUDCLNT_E_UNSUPPORTED_FORMAT;
    for (const FormatStep step : steps) {
        switch (step) {
        case FormatStep::Pcm8:
            result = initialiseConverted(newClient, flags | converted, format, MixConverter::Sample::UInt8);
            break;
        case FormatStep::Float:
            result = initialiseConverted(newClient, flags | converted, format, MixConverter::Sample::Float32);
            break;
        case FormatStep::Pcm16:
            result = initialiseConverted(newClient, flags | converted, format, MixConverter::Sample::Int16);
            break;
        case FormatStep::Mix:
            result = initialiseWithMix(newClient, flags, format.sampleRate);
            break;
        }
        if (!refused(result))
            break;
    }
    if (FAILED(result))
        return result;
    result = client->SetEventHandle(dataEvent);
    if (FAILED(result))
        return result;
    return client->GetService(__uuidof(IAudioCaptureClient), capture.putVoid());
}

// Windows will not convert for us: record what the endpoint mixes, resampled to `sampleRate`
// where it mixes at another rate.
HRESULT WasapiStream::initialiseWithMix(const NewClient& newClient, DWORD flags, int sampleRate)
{
    converter.reset();
    rate.reset();
    client.reset();
    HRESULT result = newClient(client);
    if (FAILED(result))
        return result;
    WAVEFORMATEX* mix = nullptr;
    result = client->GetMixFormat(&mix);
    if (FAILED(result))
        return result;
    converter = converterFor(*mix);
    if (converter && static_cast<int>(mix->nSamplesPerSec) != sampleRate)
        rate = RateConverter::between(static_cast<int>(mix->nSamplesPerSec), sampleRate);
    const bool usable = converter && (rate || static_cast<int>(mix->nSamplesPerSec) == sampleRate);
    if (usable) {
        result = initialiseWith(newClient, flags, *mix);
        frameBytes = converter->frameBytes();
    }
    CoTaskMemFree(mix);
    if (!usable)
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    if (FAILED(result) || !rate)
        return result;
    // Room for the largest packet, Windows' whole buffer, so that no packet allocates.
    UINT32 bufferFrames = 0;
    result = client->GetBufferSize(&bufferFrames);
    if (FAILED(result))
        return result;
    mono.reserve(bufferFrames);
    resampled.reserve(rate->outputFor(bufferFrames));
    return S_OK;
}

void WasapiStream::nameSession(const ClientIdentity& identity)
{
    // The volume mixer shows the session under this name and the program's own icon; a
    // mixer that cannot show them is no reason not to record.
    ComPointer<IAudioSessionControl> session;
    if (FAILED(client->GetService(__uuidof(IAudioSessionControl), session.putVoid())))
        return;
    const std::wstring name = wide(identity.applicationName);
    if (!name.empty())
        session->SetDisplayName(name.c_str(), nullptr);
    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        const std::wstring icon = std::wstring(program, length) + L",0";
        session->SetIconPath(icon.c_str(), nullptr);
    }
}

WasapiStream::Taken WasapiStream::take(std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    Taken taken;
    while (bytes.size() < limit) {
        UINT32 waiting = 0;
        taken.result = capture->GetNextPacketSize(&waiting);
        if (FAILED(taken.result) || waiting == 0)
            break;
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        taken.result = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(taken.result) || taken.result == AUDCLNT_S_BUFFER_EMPTY)
            break;
        taken.data = true;
        if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) {
            taken.hole = bytes.size();  // what came before must not be glued to what follows
            if (rate)
                rate->reset();
        }
        const std::size_t size = static_cast<std::size_t>(frames) * frameBytes;
        const bool silent = flags & AUDCLNT_BUFFERFLAGS_SILENT;
        if (rate)
            appendResampled(silent ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>{data, size},
                            frames, bytes);
        else if (silent)
            bytes.insert(bytes.end(), frames, std::uint8_t{128});
        else if (converter)
            converter->convert({data, size}, bytes);
        else
            bytes.insert(bytes.end(), data, data + size);
        taken.result = capture->ReleaseBuffer(frames);
        if (FAILED(taken.result))
            break;
    }
    if (taken.result == AUDCLNT_S_BUFFER_EMPTY)
        taken.result = S_OK;
    return taken;
}

void WasapiStream::appendResampled(std::span<const std::uint8_t> packet, std::size_t frames,
                                   std::vector<std::uint8_t>& bytes)
{
    mono.clear();
    if (packet.empty())
        mono.resize(frames, 0.0f);  // silence keeps its time at the mix's rate
    else
        converter->toMono(packet, mono);
    resampled.clear();
    rate->convert(mono, resampled);
    for (const float x : resampled)
        bytes.push_back(MixConverter::nearestEightBit(x));
}

} // namespace tessaril
