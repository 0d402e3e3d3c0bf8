/*
 * Converts between UTF-8 and UTF-16 in two calls each, first asking the system for the length and
 * then converting into a string of exactly that size, and turns system error codes into text.
 */
#include "platform/os/win/wide.h"

#include <windows.h>

namespace os::win {

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    // MB_ERR_INVALID_CHARS makes the call fail on any invalid byte sequence, so widen returns
    // empty instead of substituting.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           int(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(),
                        length);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

std::string errorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, hence the
    // pointer-to-pointer cast and the LocalFree.
    std::string text = length > 0 ? narrow(std::wstring_view(buffer, length)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // An unknown code, or a message that is only whitespace, reads as "system error" followed by
    // the code in decimal.
    return text.empty() ? "system error " + std::to_string(code) : text;
}

}  // namespace os::win
