/*
 * Counts references atomically and passes Windows' word of a new session on to `created`, without
 * looking at the session itself.
 */
#include "SessionNotifications.h"

namespace tessaril {

SessionNotifications::SessionNotifications(std::function<void()> created) : created(std::move(created)) {}

ULONG STDMETHODCALLTYPE SessionNotifications::AddRef()
{
    return ++references;
}

ULONG STDMETHODCALLTYPE SessionNotifications::Release()
{
    // The count is kept in a local because `references` is gone after `delete this`; just one
    // thread can see it reach 0.
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE SessionNotifications::QueryInterface(REFIID id, void** object)
{
    if (id == __uuidof(IUnknown) || id == __uuidof(IAudioSessionNotification)) {
        *object = static_cast<IAudioSessionNotification*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE SessionNotifications::OnSessionCreated(IAudioSessionControl*)
{
    created();
    return S_OK;
}

}  // namespace tessaril
