#pragma once

#include <objbase.h>

namespace tessaril {

// COM for the thread that makes it (the multithreaded apartment: Windows' audio objects may
// then be called from it without a message loop), for as long as it lives.
class ComApartment {
public:
    ComApartment() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment()
    {
        if (initialised)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised;
};

}  // namespace tessaril
