/*
 * Boils Windows' endpoint callbacks down to one function: `changed` gets true for a new default of
 * the watched flow, and false for an endpoint added, removed or in a new state. Changed properties
 * are ignored. Only the reference count changes after construction, so the callbacks take no lock.
 */
#include "EndpointNotifications.h"

namespace tessaril {

EndpointNotifications::EndpointNotifications(EDataFlow watched, std::function<void(bool)> changed)
    : watched(watched), changed(std::move(changed))
{
}

ULONG STDMETHODCALLTYPE EndpointNotifications::AddRef()
{
    return ++references;
}

ULONG STDMETHODCALLTYPE EndpointNotifications::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE EndpointNotifications::QueryInterface(REFIID id, void** object)
{
    if (id == __uuidof(IUnknown) || id == __uuidof(IMMNotificationClient)) {
        *object = static_cast<IMMNotificationClient*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE EndpointNotifications::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR)
{
    // Windows reports a new default once for each role, so taking eConsole alone avoids repeated
    // calls for one change.
    if (flow == watched && role == eConsole)
        changed(true);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointNotifications::OnDeviceAdded(LPCWSTR)
{
    changed(false);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointNotifications::OnDeviceRemoved(LPCWSTR)
{
    changed(false);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointNotifications::OnDeviceStateChanged(LPCWSTR, DWORD)
{
    changed(false);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointNotifications::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY)
{
    return S_OK;
}

} // namespace tessaril
