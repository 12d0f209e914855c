#pragma once

#include "ComPointer.h"
#include "MixConverter.h"
#include "SoundInput.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One shared-mode capture stream on a Windows capture endpoint, event-driven: Windows sets
// `dataEvent` whenever a packet is ready. It asks for the recording format itself (unsigned
// 8-bit mono at the wanted rate), which Windows converts to; where that is refused and the
// endpoint mixes at the wanted rate, it takes the mix format and converts with MixConverter.
// Mixers list the stream's session under the program's name and icon. Every call may wait on
// the audio service: only the capture thread makes them.
class WasapiStream {
public:
    // What one call of take() found.
    struct Taken {
        HRESULT result = S_OK;  // a failure ends the stream (the endpoint is gone, the service stopped)
        bool data = false;      // at least one packet came
        bool hole = false;      // Windows dropped sound before a packet: it does not join what came before
    };

    // Opens and starts a stream on `device`; nullptr when it cannot.
    static std::unique_ptr<WasapiStream> open(IMMDevice* device, const CaptureFormat& format,
                                              const ClientIdentity& identity, HANDLE dataEvent);
    ~WasapiStream();
    WasapiStream(const WasapiStream&) = delete;
    WasapiStream& operator=(const WasapiStream&) = delete;

    // Appends the waiting packets to `bytes` as 8-bit mono while it holds fewer than `limit`
    // bytes; what is left waits in Windows' buffer.
    Taken take(std::vector<std::uint8_t>& bytes, std::size_t limit);

    bool converts() const { return converter.has_value(); }

private:
    WasapiStream() = default;

    HRESULT initialise(IMMDevice* device, const CaptureFormat& format, HANDLE dataEvent);
    void nameSession(const ClientIdentity& identity);

    ComPointer<IAudioClient> client;
    ComPointer<IAudioCaptureClient> capture;
    std::optional<MixConverter> converter;  // none when Windows delivers the recording format
    std::size_t frameBytes = 1;
};
