#pragma once

#include "ComObject.h"
#include "ComPointer.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <mutex>

namespace tessaril {

// Hears the end of an asynchronous activation (ActivateAudioInterfaceAsync), which Windows
// tells on a thread of its own; agile, as Windows requires, so that it may be called there.
// The thread that asked waits for it with a time limit. A COM object: made with one
// reference, released, never deleted.
class ActivationHandler final : public ComObject<IActivateAudioInterfaceCompletionHandler, IAgileObject> {
public:
    // None when no event can be made to wait on.
    static ActivationHandler* make();

    // Waits up to `limitMs` for the activation to end; its client, or why there is none.
    HRESULT wait(DWORD limitMs, ComPointer<IAudioClient>& client);

    // IActivateAudioInterfaceCompletionHandler
    HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation* operation) override;

private:
    explicit ActivationHandler(HANDLE done) : done(done) {}
    ~ActivationHandler() override;

    const HANDLE done;  // set once the activation ended
    std::mutex lock;
    HRESULT result = E_PENDING;
    ComPointer<IUnknown> activated;
};

}  // namespace tessaril
