/*
 * CleanHexText filters text down to HEX input, and CleanHexInput applies it to a dialog edit.
 * CleanHexInput reads the edit's text and selection and cleans the text. Only when the result is
 * shorter does it warn, write the cleaned text back and move the selection one place left.
 */
#include "terminal/hex_input.h"

#include "platform/toolkit/edit.h"
#include "platform/toolkit/message_box.h"

using namespace platform::toolkit;

namespace {

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

std::string CleanHexText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes 0x81 to 0xFE open a code page 936 double-byte character. Skipping its trail byte
        // keeps a trail that looks like a hex digit from being kept.
        if (IsLeadByte(c) && i + 1 < text.size()) {
            ++i;  // a double-byte character goes whole, its trail included
            continue;
        }
        if (i == 0) {
            // The first character is never converted: a line feed or an x
            // there is simply removed.
            if (c == ' ' || IsHexDigit(c)) out.push_back(static_cast<char>(c));
            continue;
        }
        if (c == '\n') {
            out.push_back(' ');
        } else if (c == ' ' || IsHexDigit(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == 'x' || c == 'X') {
            // For example, "0x1F" becomes "1F": at the x, both the previous input character and
            // the last output character are 0, so that 0 is removed.
            if (text[i - 1] == '0' && !out.empty() && out.back() == '0') out.pop_back();
        }
    }
    return out;
}

int CleanHexInput(Window* parent, int id) {
    std::string text = parent->GetDlgItemText(id);
    if (text.empty()) return 1;
    std::string cleaned = CleanHexText(text);
    auto* edit = dynamic_cast<Edit*>(parent->GetDlgItem(id));
    int start = 0, end = 0;
    if (edit) edit->GetSel(start, end);
    if (cleaned.size() >= text.size()) return 1;
    MessageBox(kHexWarning);
    parent->SetDlgItemText(id, cleaned);
    if (edit) {
        edit->SetSel(start > 0 ? start - 1 : 0, end > 0 ? end - 1 : 0);
        edit->ScrollCaret();
    }
    return 0;
}
