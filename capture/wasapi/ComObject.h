#pragma once

#include <unknwn.h>

#include <atomic>

namespace tessaril {

// The IUnknown of a COM object of our own that Windows (or whoever asked for it) holds: made
// with `new` and one reference, counted from any thread, deleted with its last Release().
// QueryInterface answers IUnknown and each interface the object derives from through this
// class (`First`, `Rest`); an object that also answers for a base of one of them answers for it
// in a QueryInterface of its own and leaves the rest to this one.
template <typename First, typename... Rest> class ComObject : public First, public Rest... {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        // IUnknown through the first interface, the same pointer every time, as COM asks.
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(First)))
            *object = static_cast<First*>(this);
        else if (!((IsEqualIID(id, __uuidof(Rest)) && (*object = static_cast<Rest*>(this))) || ...)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references{1};
};

}  // namespace tessaril
