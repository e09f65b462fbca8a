// The one door to <windows.h> for the platform layer's Windows backends.
//
// Nothing above platform/ includes this header, and no public header of the
// layer does: <windows.h> defines macros that take names the rest of the
// code uses (min, max, CreateWindow -> CreateWindowA, SendMessage,
// GetMessage, DrawText, ERROR, IN, OUT, the toolkit's own CDialog-style
// names...). Backends include it first, and only in their .cpp files; the
// names below are undefined again where they collide with ours.
//
// Also the helpers every backend shares: owned handles, Win32 errors as the
// layer's Status, and wide (UTF-16) strings to and from code page 936.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

// Macros of <windows.h> that rename functions of ours.
#undef SendMessage
#undef PostMessage
#undef GetMessage
#undef DrawText
#undef CreateDialog
#undef MessageBox
#undef GetObject
#undef ERROR

#include <string>
#include <string_view>
#include <utility>

#include "platform/status.h"

namespace platform::win32 {

// A kernel handle closed when its owner goes; INVALID_HANDLE_VALUE and null
// both mean none. Movable, not copyable.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) {
        if (valid()) ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// "what: the system's message (error N)", code = the Win32 error number.
// The one place where a Win32 error becomes the layer's Status.
Status failure(std::string_view what, DWORD error = ::GetLastError());
// The system's own message for an error (code page 936), without its
// trailing line break.
std::string systemMessage(DWORD error);

// Code page 936 text (the system's strings) to UTF-16 for the wide calls,
// through our own tables (the same answers as on Linux, whatever the
// system's ANSI code page is). Characters outside the BMP never occur: code
// page 936 has none.
std::wstring wideFromCp936(std::string_view text);
// UTF-16 from the system to code page 936; what the code page lacks becomes
// '?', as in every encoding of the layer.
std::string cp936FromWide(std::wstring_view text);
// UTF-8 (tests, command lines) to UTF-16, through the system.
std::wstring wideFromUtf8(std::string_view utf8);

}  // namespace platform::win32
