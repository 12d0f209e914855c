#pragma once

#include "ComObject.h"

#include <audiopolicy.h>

#include <functional>

namespace tessaril {

// Windows' word that a program opened a new audio session on an output (a program started
// playing). Windows calls it on threads of its own, so all it does is call `created`, which
// must be safe from any thread and return at once. A COM object: made with one reference,
// released, never deleted.
class SessionNotifications final : public ComObject<IAudioSessionNotification> {
public:
    explicit SessionNotifications(std::function<void()> created);

    // IAudioSessionNotification
    HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl* session) override;

private:
    const std::function<void()> created;
};

}  // namespace tessaril
