#pragma once

#include <mmdeviceapi.h>

#include <atomic>
#include <functional>

namespace tessaril {

// Windows' word that the endpoints changed: a new default of the watched flow (capture for
// the input, render for what is played), or an endpoint added, removed, enabled or disabled. Windows calls it on threads of its own, so
// all it does is call `changed`, which must be safe from any thread and return at once.
class EndpointNotifications final : public IMMNotificationClient {
public:
    EndpointNotifications(EDataFlow watched, std::function<void(bool defaultChanged)> changed);
    virtual ~EndpointNotifications() = default;

    // IUnknown
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;

    // IMMNotificationClient
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

private:
    std::atomic<ULONG> references{1};
    const EDataFlow watched;
    const std::function<void(bool)> changed;
};

} // namespace tessaril
