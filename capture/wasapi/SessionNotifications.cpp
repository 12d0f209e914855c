/*
 * Passes on only that a session was created, not which one.
 */
#include "SessionNotifications.h"

namespace tessaril {

SessionNotifications::SessionNotifications(std::function<void()> created) : created(std::move(created)) {}

HRESULT STDMETHODCALLTYPE SessionNotifications::OnSessionCreated(IAudioSessionControl*)
{
    created();
    return S_OK;
}

}  // namespace tessaril
