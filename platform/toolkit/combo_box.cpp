#include "platform/toolkit/combo_box.h"

#include "platform/codepage/codepage.h"

// The list's rules that rest on its other calls: appending, the exact
// search and the entry lengths.

namespace platform::toolkit {

namespace {

// Character by character: a double-byte character is compared exactly (its
// trail byte may look like a letter), a single byte ignoring ASCII case.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto c = static_cast<unsigned char>(a[i]);
        if (platform::isCp936LeadByte(c) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (lower(c) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

int ComboBox::AddString(const std::string& text) { return InsertString(-1, text); }

int ComboBox::FindStringExact(int indexStart, const std::string& text) const {
    const int count = GetCount();
    if (count <= 0) return CB_ERR;
    const int first = (indexStart < 0 || indexStart >= count) ? 0 : indexStart + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        if (EqualIgnoringAsciiCase(GetLBText(i), text)) return i;
    }
    return CB_ERR;
}

int ComboBox::GetLBTextLen(int index) const {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    return static_cast<int>(GetLBText(index).size());
}

}  // namespace platform::toolkit
