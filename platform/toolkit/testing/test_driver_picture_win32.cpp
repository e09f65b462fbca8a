// The test driver's pictures on Windows: a window's client area as the
// screen shows it, saved as PNG by the system's imaging component (WIC), and
// the rectangles its paints covered. (Popup menus are not painted in: the
// Windows driver does not open menus yet.)
#include "platform/toolkit/win32/window_core.h"

#include <wincodec.h>

#include <vector>

#include "platform/toolkit/testing/test_driver.h"
#include "platform/toolkit/win32/com_object.h"
#include "platform/win32/windows_api.h"

namespace platform::toolkit::testing {

namespace sys = win32::sys;

namespace {

using win32::Com;
using win32::ComScope;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<BYTE> bgr;  // top-down rows of width * 3 bytes, padded to 4
    UINT stride() const { return static_cast<UINT>((width * 3 + 3) & ~3); }
};

// The client area as drawn, read from the window's own surface once every
// pending paint of it and its controls is done.
bool ReadClientArea(HWND hwnd, Picture& picture) {
    ::RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ProcessEvents();
    RECT client{};
    ::GetClientRect(hwnd, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    if (picture.width <= 0 || picture.height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC window = ::GetDC(hwnd);
    HDC memory = ::CreateCompatibleDC(window);
    HBITMAP bitmap = ::CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memory && bitmap) {
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        copied = ::BitBlt(memory, 0, 0, picture.width, picture.height, window, 0, 0, SRCCOPY) != 0;
        ::GdiFlush();
        ::SelectObject(memory, previous);
        const BYTE* start = static_cast<const BYTE*>(bits);
        picture.bgr.assign(start,
                           start + static_cast<std::size_t>(picture.stride()) * picture.height);
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (memory) ::DeleteDC(memory);
    ::ReleaseDC(hwnd, window);
    return copied;
}

bool SavePng(const Picture& picture, const std::string& pngPath) {
    ComScope com(COINIT_APARTMENTTHREADED);
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    const std::wstring path = platform::win32::wideFromCp936(pngPath);
    return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_PPV_ARGS(factory.Out()))) &&
           SUCCEEDED(factory->CreateStream(stream.Out())) &&
           SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) &&
           SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.Out(), nullptr)) &&
           SUCCEEDED(frame->Initialize(nullptr)) &&
           SUCCEEDED(frame->SetSize(static_cast<UINT>(picture.width),
                                    static_cast<UINT>(picture.height))) &&
           SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
           SUCCEEDED(frame->WritePixels(static_cast<UINT>(picture.height), picture.stride(),
                                        static_cast<UINT>(picture.bgr.size()),
                                        const_cast<BYTE*>(picture.bgr.data()))) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// The paints of one window while PaintedWhile runs: hooks see each WM_PAINT
// before the window does (taken from the queue, or sent by an update) and
// read what it is asked to repaint.
HWND g_painted = nullptr;
std::vector<Rect>* g_paints = nullptr;

void SeePaint(HWND hwnd, UINT message) {
    if (message != sys::WM_PAINT || hwnd != g_painted || !g_paints) return;
    RECT update{};
    if (::GetUpdateRect(hwnd, &update, FALSE)) {
        Rect seen;
        seen.left = update.left;
        seen.top = update.top;
        seen.right = update.right;
        seen.bottom = update.bottom;
        g_paints->push_back(seen);
    }
}

LRESULT CALLBACK SeeTakenPaint(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE) SeePaint(message->hwnd, message->message);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK SeeSentPaint(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION) SeePaint(message->hwnd, message->message);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool GrabWindow(Window& window, const std::string& pngPath) {
    if (!window.IsWindow()) return false;
    Picture picture;
    return ReadClientArea(window.Core()->hwnd, picture) && SavePng(picture, pngPath);
}

std::vector<Rect> PaintedWhile(Window& window, const std::function<void()>& action) {
    std::vector<Rect> paints;
    if (!window.IsWindow()) return paints;
    g_painted = window.Core()->hwnd;
    g_paints = &paints;
    const DWORD thread = ::GetCurrentThreadId();
    HHOOK taken = ::SetWindowsHookExW(WH_GETMESSAGE, SeeTakenPaint, nullptr, thread);
    HHOOK sent = ::SetWindowsHookExW(WH_CALLWNDPROC, SeeSentPaint, nullptr, thread);
    action();
    RunEventLoopFor(100);  // the system asks for the paint on the next turns of the loop
    if (sent) ::UnhookWindowsHookEx(sent);
    if (taken) ::UnhookWindowsHookEx(taken);
    g_paints = nullptr;
    g_painted = nullptr;
    return paints;
}

}  // namespace platform::toolkit::testing
