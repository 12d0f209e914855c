#pragma once

#include "ComObject.h"

#include <mmdeviceapi.h>

#include <functional>

namespace tessaril {

// Windows' word that the endpoints changed: a new default of the watched flow (capture for
// the input, render for what is played), or an endpoint added, removed, enabled or disabled.
// Windows calls it on threads of its own, so all it does is call `changed`, which must be safe
// from any thread and return at once. A COM object: made with one reference, released, never
// deleted.
class EndpointNotifications final : public ComObject<IMMNotificationClient> {
public:
    EndpointNotifications(EDataFlow watched, std::function<void(bool defaultChanged)> changed);

    // IMMNotificationClient
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

private:
    const EDataFlow watched;
    const std::function<void(bool)> changed;
};

} // namespace tessaril
