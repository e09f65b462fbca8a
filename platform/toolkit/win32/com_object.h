// COM for the Windows backend's users of system components (the imaging
// component reads icons and writes the test driver's pictures): an
// interface pointer released when it goes, and COM held on the calling
// thread for a scope.
#pragma once

#include <objbase.h>

namespace platform::toolkit::win32 {

template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// The thread may have COM already, in another mode: it is usable then too,
// and left as it was.
class ComScope {
public:
    explicit ComScope(DWORD mode) : ok_(SUCCEEDED(::CoInitializeEx(nullptr, mode))) {}
    ~ComScope() {
        if (ok_) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

}  // namespace platform::toolkit::win32
