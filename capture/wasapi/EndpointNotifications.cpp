/*
 * Reduces Windows' endpoint notifications to one flag for `changed`: true for a new default of the
 * watched flow, false when the set of endpoints or a state changed.
 */
#include "EndpointNotifications.h"

namespace tessaril {

EndpointNotifications::EndpointNotifications(EDataFlow watched, std::function<void(bool)> changed)
    : watched(watched), changed(std::move(changed))
{
}

HRESULT STDMETHODCALLTYPE EndpointNotifications::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR)
{
    // Windows tells a new default once for each role; taking one role keeps a single change from
    // being told several times.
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
