#pragma once

#include "CaptureFormat.h"
#include "ClientIdentity.h"
#include "ComPointer.h"
#include "MixConverter.h"
#include "RateConverter.h"
#include "SourceKind.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessaril {

// One shared-mode capture stream: on a capture endpoint for an input, on a render endpoint in
// loopback for what is played, on a process loopback client for one program. Event-driven:
// Windows sets `dataEvent` whenever a packet is ready. It asks for formats in turn until one is
// taken; any refusal moves on to the next format, and only a client that cannot be made at
// all ends the asking. An input asks first for its endpoint's own mix format, which shared
// mode always takes, converted with MixConverter (and RateConverter where the endpoint mixes
// at another rate): some microphones deliver nothing but zeros when Windows converts for
// them. What is played is asked first in the recording format itself (unsigned 8-bit mono at
// the wanted rate), then in 32-bit float mono at that rate, the engine's own sample type, both
// converted by Windows; then in the mix format. A process loopback client has no mix format
// and converts nothing: one program is asked for float stereo at the rate the engine mixes at,
// which leaves Windows nothing to convert, then for 16-bit stereo at 44,100 Hz, the format
// Microsoft's own example records in; both are converted here.
// Mixers list the stream's session under the program's name and icon. Every call may wait on
// the audio service: only the capture thread makes them.
class WasapiStream {
public:
    // What one call of take() found.
    struct Taken {
        HRESULT result = S_OK;  // a failure ends the stream (the endpoint is gone, the service stopped)
        bool data = false;      // at least one packet came
        // Windows dropped sound before the packet that starts here (the latest such, as an
        // index into the bytes): it does not join what came before.
        std::optional<std::size_t> hole;
    };
    struct Opened {
        std::unique_ptr<WasapiStream> stream;  // null when it cannot be opened
        HRESULT result = S_OK;                 // why not
    };

    // Makes a new, uninitialised client of what is recorded: each format asked for needs one.
    using NewClient = std::function<HRESULT(ComPointer<IAudioClient>& client)>;

    // Opens and starts a stream of `source` on the clients `newClient` makes. `engineRate` is
    // the rate the audio engine mixes at, for a client that cannot tell (process loopback);
    // 0 asks the client, and where it cannot tell either, the recording's own rate is taken.
    static Opened open(const NewClient& newClient, SourceKind source, const CaptureFormat& format,
                       const ClientIdentity& identity, HANDLE dataEvent, int engineRate = 0);
    // Opens and starts a stream on `device`: its capture, or its loopback for what is played.
    static Opened open(IMMDevice* device, SourceKind source, const CaptureFormat& format,
                       const ClientIdentity& identity, HANDLE dataEvent);
    ~WasapiStream();
    WasapiStream(const WasapiStream&) = delete;
    WasapiStream& operator=(const WasapiStream&) = delete;

    // Appends the waiting packets to `bytes` as 8-bit mono while it holds fewer than `limit`
    // bytes; what is left waits in Windows' buffer.
    Taken take(std::vector<std::uint8_t>& bytes, std::size_t limit);

private:
    WasapiStream() = default;

    HRESULT initialise(const NewClient& newClient, SourceKind source, const CaptureFormat& format, HANDLE dataEvent,
                       int engineRate);
    HRESULT initialiseConverted(DWORD flags, const CaptureFormat& format, MixConverter::Sample sample);
    HRESULT initialiseUnconverted(DWORD flags, const WAVEFORMATEX& wanted, int sampleRate);
    HRESULT initialiseWithMix(DWORD flags, int sampleRate);
    HRESULT initialiseStereo(DWORD flags, MixConverter::Sample sample, int atRate, int sampleRate);
    int mixRate(int engineRate, int sampleRate);
    void nameSession(const ClientIdentity& identity);
    // Appends a packet of the mix (silence when `packet` is empty) at the recording's rate.
    void appendResampled(std::span<const std::uint8_t> packet, std::size_t frames, std::vector<std::uint8_t>& bytes);

    ComPointer<IAudioClient> client;
    ComPointer<IAudioCaptureClient> capture;
    std::optional<MixConverter> converter;  // none when Windows delivers the recording format
    std::optional<RateConverter> rate;      // only when the mix runs at another rate
    std::vector<float> mono;                // a packet of the mix as mono float, before resampling
    std::vector<float> resampled;           // the same at the recording's rate
    std::size_t frameBytes = 1;
};

} // namespace tessaril
