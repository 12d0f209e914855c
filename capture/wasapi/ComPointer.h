#pragma once

#include <unknwn.h>

#include <utility>

namespace tessaril {

// Holds one reference to a COM object and releases it when done.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() { reset(); }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ComPointer(ComPointer&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ComPointer& operator=(ComPointer&& other) noexcept
    {
        if (this != &other) {
            reset();
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }

    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    // Where a creating call writes the new reference; whatever was held is released first.
    Interface** put()
    {
        reset();
        return &object;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    void reset()
    {
        if (object)
            std::exchange(object, nullptr)->Release();
    }

private:
    Interface* object = nullptr;
};

} // namespace tessaril
