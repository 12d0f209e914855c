#pragma once

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace tessaril {

// Windows names endpoints, programs and sessions in UTF-16; Tessaril keeps names in UTF-8.
inline std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

inline std::string utf8(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(length) - 1);  // the terminating zero
    return result;
}

// A string Windows allocated for us (an endpoint's id, a session's name), in UTF-8; the
// string is freed.
inline std::string takeUtf8(wchar_t* text)
{
    std::string result = utf8(text);
    CoTaskMemFree(text);
    return result;
}

}  // namespace tessaril
