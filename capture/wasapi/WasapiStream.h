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
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessaril {

// One shared-mode capture stream on a Windows endpoint: a capture endpoint for the input, a
// render endpoint in loopback for what is played. Event-driven: Windows sets `dataEvent`
// whenever a packet is ready. It asks for the recording format itself (unsigned 8-bit mono at
// the wanted rate), which Windows converts to; where that is refused, for 32-bit float mono at
// the wanted rate, the engine's own sample type, converted with MixConverter; where that is
// refused too, for the mix format itself, resampled with RateConverter when the endpoint mixes
// at another rate. Mixers list the stream's session under the program's name and icon. Every
// call may wait on the audio service: only the capture thread makes them.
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

    // Opens and starts a stream on `device`.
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

    HRESULT initialise(IMMDevice* device, DWORD flags, const CaptureFormat& format, HANDLE dataEvent);
    HRESULT initialiseWith(IMMDevice* device, DWORD flags, const WAVEFORMATEX& wanted);
    HRESULT initialiseWithMix(IMMDevice* device, DWORD flags, int sampleRate);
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
