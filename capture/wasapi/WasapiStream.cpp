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
enum class FormatStep { Pcm8, Float, Pcm16, Mix, FloatStereo, Pcm16Stereo };

// The order they are asked for, by what is recorded (see WasapiStream).
constexpr std::array<FormatStep, 3> InputSteps{FormatStep::Mix, FormatStep::Pcm8, FormatStep::Float};
constexpr std::array<FormatStep, 3> PlaybackSteps{FormatStep::Pcm8, FormatStep::Float, FormatStep::Mix};
constexpr std::array<FormatStep, 2> ProgramSteps{FormatStep::FloatStereo, FormatStep::Pcm16Stereo};

// The rate of Microsoft's own example of process loopback, asked with its 16-bit stereo.
constexpr int ExampleRate = 44100;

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

// TESSARIL_WASAPI_FORMAT=pcm8|float|pcm16|mix|float-stereo|pcm16-stereo tries that format
// alone, so that tests and whoever diagnoses a machine can make each step record (or be
// refused) on an endpoint that would take an earlier one. Unset or anything else: every step
// in turn.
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
    if (name == "float-stereo")
        return FormatStep::FloatStereo;
    if (name == "pcm16-stereo")
        return FormatStep::Pcm16Stereo;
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
                                        const ClientIdentity& identity, HANDLE dataEvent, int engineRate)
{
    std::unique_ptr<WasapiStream> stream(new WasapiStream);
    HRESULT result = stream->initialise(newClient, source, format, dataEvent, engineRate);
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

// Asks Windows to convert to `sample` at the recording's rate and channels; MixConverter makes
// 8 bits of what is not 8 bits already.
HRESULT WasapiStream::initialiseConverted(DWORD flags, const CaptureFormat& format, MixConverter::Sample sample)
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
    return client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferMs * HundredNsPerMs, 0, &wanted, nullptr);
}

// Records `wanted` as Windows delivers it, converted here: channels averaged, resampled to
// `sampleRate` where it runs at another rate.
HRESULT WasapiStream::initialiseUnconverted(DWORD flags, const WAVEFORMATEX& wanted, int sampleRate)
{
    converter = converterFor(wanted);
    rate.reset();
    const int wantedRate = static_cast<int>(wanted.nSamplesPerSec);
    if (converter && wantedRate != sampleRate)
        rate = RateConverter::between(wantedRate, sampleRate);
    if (!converter || (!rate && wantedRate != sampleRate))
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    frameBytes = converter->frameBytes();
    HRESULT result =
        client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferMs * HundredNsPerMs, 0, &wanted, nullptr);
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

// Windows will not convert for us: record what the endpoint mixes. A client with no mix
// format (process loopback answers E_NOTIMPL) has no such format to offer: it is a format
// refused, not a system that cannot record.
HRESULT WasapiStream::initialiseWithMix(DWORD flags, int sampleRate)
{
    converter.reset();
    rate.reset();
    WAVEFORMATEX* mix = nullptr;
    const HRESULT asked = client->GetMixFormat(&mix);
    if (FAILED(asked))
        return asked == E_NOTIMPL ? AUDCLNT_E_UNSUPPORTED_FORMAT : asked;
    const HRESULT result = initialiseUnconverted(flags, *mix, sampleRate);
    CoTaskMemFree(mix);
    return result;
}

// Stereo in `sample` at `atRate`, as the programs that record one program ask for it.
HRESULT WasapiStream::initialiseStereo(DWORD flags, MixConverter::Sample sample, int atRate, int sampleRate)
{
    constexpr WORD Stereo = 2;
    const bool floats = sample == MixConverter::Sample::Float32;
    WAVEFORMATEXTENSIBLE wanted{};
    WAVEFORMATEX& format = wanted.Format;
    format.wFormatTag = floats ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
    format.nChannels = Stereo;
    format.nSamplesPerSec = static_cast<DWORD>(atRate);
    format.wBitsPerSample = floats ? 32 : 16;
    format.nBlockAlign = static_cast<WORD>(Stereo * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (floats) {
        format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        wanted.Samples.wValidBitsPerSample = format.wBitsPerSample;
        wanted.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
        wanted.SubFormat = FloatSubtype;
    }
    return initialiseUnconverted(flags, format, sampleRate);
}

// The rate the engine mixes at: as the caller knows it, else as the client says, else the
// recording's own.
int WasapiStream::mixRate(int engineRate, int sampleRate)
{
    if (engineRate > 0)
        return engineRate;
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(client->GetMixFormat(&mix)))
        return sampleRate;
    const int mixed = static_cast<int>(mix->nSamplesPerSec);
    CoTaskMemFree(mix);
    return mixed > 0 ? mixed : sampleRate;
}

HRESULT WasapiStream::initialise(const NewClient& newClient, SourceKind source, const CaptureFormat& format,
                                 HANDLE dataEvent, int engineRate)
{
    // Loopback records the sound going to a render endpoint, or one program's, as a capture
    // stream on it. What is played is converted with Windows' default resampler; one program
    // is never asked to convert.
    const DWORD flags =
        AUDCLNT_STREAMFLAGS_EVENTCALLBACK | (source == SourceKind::Input ? 0 : AUDCLNT_STREAMFLAGS_LOOPBACK);
    const DWORD converted = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
                            | (source == SourceKind::Program ? 0 : AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY);
    const std::optional<FormatStep> forced = forcedStep();
    const std::span<const FormatStep> steps = forced ? std::span<const FormatStep>(&*forced, 1) : stepsFor(source);

    HRESULT refusal = S_OK;  // the first refusal says most: the formats after it are the fallbacks
    for (const FormatStep step : steps) {
        client.reset();  // a client is initialised once: every format asked for needs a new one
        const HRESULT made = newClient(client);
        if (FAILED(made))
            return made;  // the endpoint or the program is gone: no format will do
        HRESULT result = S_OK;
        switch (step) {
        case FormatStep::Pcm8:
            result = initialiseConverted(flags | converted, format, MixConverter::Sample::UInt8);
            break;
        case FormatStep::Float:
            result = initialiseConverted(flags | converted, format, MixConverter::Sample::Float32);
            break;
        case FormatStep::Pcm16:
            result = initialiseConverted(flags | converted, format, MixConverter::Sample::Int16);
            break;
        case FormatStep::Mix:
            result = initialiseWithMix(flags, format.sampleRate);
            break;
        case FormatStep::FloatStereo:
            result = initialiseStereo(flags, MixConverter::Sample::Float32, mixRate(engineRate, format.sampleRate),
                                      format.sampleRate);
            break;
        case FormatStep::Pcm16Stereo:
            result = initialiseStereo(flags, MixConverter::Sample::Int16, ExampleRate, format.sampleRate);
            break;
        }
        if (SUCCEEDED(result)) {
            result = client->SetEventHandle(dataEvent);
            if (FAILED(result))
                return result;
            return client->GetService(__uuidof(IAudioCaptureClient), capture.putVoid());
        }
        if (SUCCEEDED(refusal))
            refusal = result;
    }
    return refusal;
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
