#pragma once

#include <audiopolicy.h>

#include <atomic>
#include <functional>

namespace tessaril {

// Windows' word that a program opened a new audio session on an output (a program started
// playing). Windows calls it on threads of its own, so all it does is call `created`, which
// must be safe from any thread and return at once. A COM object: made with one reference,
// released, never deleted.
class SessionNotifications final : public IAudioSessionNotification {
public:
    explicit SessionNotifications(std::function<void()> created);
    virtual ~SessionNotifications() = default;

    // IUnknown
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;

    // IAudioSessionNotification
    HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl* session) override;

private:
    std::atomic<ULONG> references{1};
    const std::function<void()> created;
};

}  // namespace tessaril
