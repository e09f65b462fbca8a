// The system's open and save dialogs.
#include "platform/toolkit/win32/window_core.h"

#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

namespace sys = win32::sys;

namespace {

// Splits code page 936 text at each single-byte `separator`, never at a
// trail byte of a double-byte character that has the same value ('|' and
// '\' both occur as trail bytes).
std::vector<std::string> SplitCharacters(const std::string& text, char separator) {
    // Starts with one empty part, so empty text gives one empty part and a trailing separator
    // gives an empty last part.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte is copied together with its trail byte; a lead byte at the very end has no
        // pair and is handled as a single byte.
        if (platform::isCp936LeadByte(c) && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// "Text (*.txt)|*.txt|All (*.*)|*.*||" -> "Text (*.txt)\0*.txt\0All (*.*)\0*.*\0\0".
std::wstring SystemFilter(const std::string& filter) {
    const std::vector<std::string> parts = SplitCharacters(filter, '|');
    std::wstring result;
    // Parts are taken as description and pattern pairs, stopping at the first empty description,
    // and an unpaired last part is dropped. For example, "A|*.a||" splits into "A", "*.a", "", "";
    // the pair at 0 is added, and the empty part at 2 ends the loop.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        result += platform::win32::wideFromCp936(parts[i]);
        result += L'\0';
        result += platform::win32::wideFromCp936(parts[i + 1]);
        result += L'\0';
    }
    // An empty result stays empty, so that no filter is passed; otherwise the extra null ends the
    // list with two nulls.
    return result.empty() ? result : result + L'\0';
}

std::string Utf8(const std::wstring& wide) {
    // An empty string gives an empty result without calling the conversion.
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n,
                          nullptr, nullptr);
    return bytes;
}

}  // namespace

int FileDialog::DoModal() {
    path_.clear();
    nativePath_ = {};
    // In test mode the seam answers instead of the system dialog, and a missing answer counts as a
    // cancel.
    if (modal_seam::IsTestMode()) {
        auto answer =
            modal_seam::AnswerFileDialog({open_, title_, filter_, defaultExt_, fileName_});
        if (!answer) return IDCANCEL;
        path_ = *answer;
        // The native path is the UTF-8 form of the same path, made through UTF-16.
        nativePath_ = {Utf8(platform::win32::wideFromCp936(path_))};
        return IDOK;
    }
    std::wstring file = platform::win32::wideFromCp936(fileName_);
    // The buffer starts with the suggested file name, and the padding with nulls keeps it
    // terminated.
    file.resize(32768, L'\0');  // the longest path the wide calls take
    const std::wstring filter = SystemFilter(filter_);
    const std::wstring title = platform::win32::wideFromCp936(title_);
    const std::wstring extension = platform::win32::wideFromCp936(defaultExt_);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    // The owner is the top-level ancestor of the parent's window, or the active window when the
    // parent has none.
    ofn.hwndOwner = (parent_ && parent_->IsWindow())
                        ? ::GetAncestor(parent_->Core()->hwnd, GA_ROOT)
                        : ::GetActiveWindow();
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    // Index 1 selects the first filter pair.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // The working directory stays: the settings file lives there.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (open_) ofn.Flags |= OFN_FILEMUSTEXIST;
    // The caller's flags are checked against the unqualified names, and only these two are passed
    // on, as the system's values. The overwrite prompt applies only when saving.
    if (flags_ & OFN_HIDEREADONLY) ofn.Flags |= sys::OFN_HIDEREADONLY;
    if (!open_ && (flags_ & OFN_OVERWRITEPROMPT)) ofn.Flags |= sys::OFN_OVERWRITEPROMPT;
    const BOOL chosen = open_ ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
    // On a cancel or a failure, path_ and nativePath_ stay empty from the clearing above.
    if (!chosen) return IDCANCEL;
    // The system writes a null-terminated path into the padded buffer; everything from the first
    // null on is cut.
    file.resize(file.find(L'\0'));
    path_ = platform::win32::cp936FromWide(file);
    nativePath_ = {Utf8(file)};
    return IDOK;
}

// A Windows path: '\' or '/' separates its parts, but not a trail byte.
std::string FileDialog::GetFileName() const {
    // The name starts after the last separator. A lead byte skips its trail byte, so a trail byte
    // equal to '\' is not taken as a separator. For example, "C:\dir\a.txt" gives "a.txt", and a
    // path ending in a separator gives an empty name.
    std::size_t start = 0;
    for (std::size_t i = 0; i < path_.size(); ++i) {
        const auto c = static_cast<unsigned char>(path_[i]);
        if (platform::isCp936LeadByte(c)) {
            ++i;
        } else if (c == '\\' || c == '/') {
            start = i + 1;
        }
    }
    return path_.substr(start);
}

}  // namespace platform::toolkit
