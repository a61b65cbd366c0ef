// Windows: COM for the shell and the imaging component, on the one thread
// that runs the event loop. Only the files in platform/win32/ include this.
#pragma once

#include "platform/win32/wide.hpp"

#include <objbase.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace platform::win32 {

// Joins this thread to COM once, as a single-threaded apartment (what the
// shell asks of ShellExecute callers). A thread that some library already
// joined differently keeps its apartment; COM works there all the same.
inline void startCom()
{
    static const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(started) && started != RPC_E_CHANGED_MODE)
        throw std::runtime_error("cannot start COM: " + systemMessage(static_cast<DWORD>(started)));
}

// Owns one reference to a COM interface.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr &) = delete;
    ComPtr &operator=(const ComPtr &) = delete;
    ComPtr(ComPtr &&other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr &operator=(ComPtr &&other) noexcept
    {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }

    Interface *get() const { return pointer_; }
    Interface *operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For functions that hand out a new reference.
    Interface **put()
    {
        reset();
        return &pointer_;
    }
    void reset()
    {
        if (pointer_) std::exchange(pointer_, nullptr)->Release();
    }

private:
    Interface *pointer_ = nullptr;
};

}  // namespace platform::win32
