// The dialog font on Windows: the system resolves the face itself (a face
// it lacks is replaced by its font mapper, or under Wine by the prefix's
// replacement table), so the family is the one the system reports for the
// face, and the base units are measured as the dialog manager measures
// them, at the screen's resolution.
#include "platform/toolkit/win32/windows_toolkit.h"

#include <string>

#include "platform/toolkit/dialog_units.h"

namespace platform::toolkit {

namespace {

constexpr const wchar_t* kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string Utf8Of(const std::wstring& wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              n, nullptr, nullptr);
    return utf8;
}

// A screen device context with the dialog font selected, for as long as
// it lives.
class FontDc {
public:
    FontDc(const std::string& face, int pointSize) : dc_(::GetDC(nullptr)) {
        LOGFONTW font{};
        font.lfHeight = -::MulDiv(pointSize, ::GetDeviceCaps(dc_, LOGPIXELSY), 72);
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        const std::wstring wide = platform::win32::wideFromCp936(face);
        wide.copy(font.lfFaceName, LF_FACESIZE - 1);
        font_ = ::CreateFontIndirectW(&font);
        previous_ = ::SelectObject(dc_, font_);
    }
    ~FontDc() {
        ::SelectObject(dc_, previous_);
        ::DeleteObject(font_);
        ::ReleaseDC(nullptr, dc_);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace

std::string DialogFontFamily(const std::string& face) {
    const FontDc dc(face, 9);
    wchar_t name[LF_FACESIZE] = {};
    ::GetTextFaceW(dc.Get(), LF_FACESIZE, name);
    return Utf8Of(name);
}

BaseUnits MeasureBaseUnits(const std::string& face, int pointSize) {
    const FontDc dc(face, pointSize);
    SIZE extent{};
    TEXTMETRICW metrics{};
    ::GetTextExtentPoint32W(dc.Get(), kAlphabet, 52, &extent);
    ::GetTextMetricsW(dc.Get(), &metrics);
    return {BaseXFromAlphabetExtent(extent.cx), metrics.tmHeight};
}

}  // namespace platform::toolkit
