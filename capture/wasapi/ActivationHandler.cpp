/*
 * Carries an activation's outcome from Windows' thread to the waiting one: ActivateCompleted()
 * stores it under the lock and then sets the event, on which wait() sleeps before it reads the
 * outcome.
 */
#include "ActivationHandler.h"

namespace tessaril {

ActivationHandler* ActivationHandler::make()
{
    // Manual reset: the event stays set, so a wait() that begins after the activation ended still
    // returns at once.
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return done ? new ActivationHandler(done) : nullptr;
}

ActivationHandler::~ActivationHandler()
{
    CloseHandle(done);
}

HRESULT ActivationHandler::wait(DWORD limitMs, ComPointer<IAudioClient>& client)
{
    if (WaitForSingleObject(done, limitMs) != WAIT_OBJECT_0)
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    const std::lock_guard<std::mutex> hold(lock);
    if (FAILED(result))
        return result;
    if (!activated)
        return E_NOINTERFACE;
    return activated->QueryInterface(__uuidof(IAudioClient), client.putVoid());
}

HRESULT STDMETHODCALLTYPE ActivationHandler::ActivateCompleted(IActivateAudioInterfaceAsyncOperation* operation)
{
    {
        // The result is taken where Windows hands it over, so that the waiting thread finds it ready.
        const std::lock_guard<std::mutex> hold(lock);
        HRESULT activation = E_FAIL;
        const HRESULT asked = operation->GetActivateResult(&activation, activated.put());
        // If the outcome could not be fetched, that failure counts, not the E_FAIL `activation`
        // started with.
        result = FAILED(asked) ? asked : activation;
        if (FAILED(result))
            activated.reset();
    }
    SetEvent(done);
    return S_OK;
}

}  // namespace tessaril
