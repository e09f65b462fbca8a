/*
 * Converts SettingsValues to the INI text and back. Reading goes key by key through readProfileInt
 * and readProfileString, with LowByteBelow, Flag and the floors in ReadOptionsAndTimes clamping
 * what comes in. Writing builds the whole text with Format and string joins, and SaveSettingsFile
 * then swaps it in and hides the file. The send texts pass through MarkLineBreaks on the way out
 * and UnmarkLineBreaks on the way in. Presets are flattened by WithoutLineBreaks and read back as
 * they are.
 */
#include "settings/settings_file.h"

#include <cstdio>

#include "platform/files/file.h"
#include "platform/profile/profile.h"

namespace {

constexpr char kLineBreakMark = 0x08;

// Line 2 names the project's own contact and web address.
constexpr const char* kHeader =
    ";此文件为Telvarindo配置文件，请勿随意修改。\r\n"
    ";有问题或建议,请联系：telvarindo@example.org，https://telvarindo.example.org\r\n";

// Only the low 8 bits count. A stored 260 becomes 4, which is kept when limit is 5 and replaced by
// fallback when limit is 3. A stored -1 becomes 255 and so falls back. A limit of 0 always gives
// fallback.
std::uint8_t LowByteBelow(int value, int limit, std::uint8_t fallback) {
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    return low >= limit ? fallback : low;
}

// Any positive value is on, so 2 reads as 1, while 0 and -5 read as 0.
int Flag(int value) { return value > 0 ? 1 : 0; }

// CR LF pairs, and any lone CR or LF, become the mark.
std::string MarkLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair becomes one mark, so "a\r\nb\rc" becomes a, mark, b, mark, c. A lone CR
        // therefore comes back from UnmarkLineBreaks as CR LF.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += kLineBreakMark;
            ++i;
        } else {
            out += (text[i] == '\r' || text[i] == '\n') ? kLineBreakMark : text[i];
        }
    }
    return out;
}

std::string UnmarkLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == kLineBreakMark)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

std::string WithoutLineBreaks(std::string text) {
    // Each break character becomes its own blank, so CR LF turns into two blanks.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0) {
    char line[512];
    std::snprintf(line, sizeof line, format, a, b, c, d, e);
    return line;
}

void ReadOptionsAndTimes(const std::string& path, SettingsValues& v) {
    v.hexShow = Flag(platform::readProfileInt("Options", "HexShow", 1, path));
    v.hexSend = Flag(platform::readProfileInt("Options", "HexSend", 1, path));
    v.autoInterval = platform::readProfileInt("Time", "Auto", 1000, path);
    // Only 0 is raised, to 1; all other values, negatives included, stay as read.
    if (v.autoInterval == 0) v.autoInterval = 1;
    // The value is read as int and reinterpreted, so -1 sets all 32 bits; SettingsFileText casts
    // it back to int.
    v.hexMore = static_cast<std::uint32_t>(platform::readProfileInt("Options", "HexMore", 0, path));
    v.frameGap = platform::readProfileInt("Time", "Frame", 500, path);
    // Any stored value from 0 to 10 becomes 10, so 5 reads as 10, while 11 and negatives are kept.
    if (v.frameGap >= 0 && v.frameGap <= 10) v.frameGap = 10;
    v.loopInterval = platform::readProfileInt("Time", "Repeat", 1000, path);
    if (v.loopInterval == 0) v.loopInterval = 1;
    v.newline = Flag(platform::readProfileInt("Options", "Newline", 0, path));
}

}  // namespace

SettingsValues ReadSettingsFile(const std::string& path, std::uint8_t portCount) {
    SettingsValues v;
    v.portSel = LowByteBelow(platform::readProfileInt("Settings", "ComNameCur", 0, path), portCount, 0);
    v.baudSel = LowByteBelow(platform::readProfileInt("Settings", "BaudRateCur", 3, path), 18, 3);
    v.dataBitsSel = LowByteBelow(platform::readProfileInt("Settings", "ByteSizeCur", 3, path), 4, 3);
    v.stopBitsSel = LowByteBelow(platform::readProfileInt("Settings", "StopBitsCur", 0, path), 3, 0);
    v.paritySel = LowByteBelow(platform::readProfileInt("Settings", "ParityCur", 0, path), 5, 0);
    ReadOptionsAndTimes(path, v);
    // Only the send texts are unmarked; presets are written without breaks and read back
    // unchanged.
    v.txHex = UnmarkLineBreaks(platform::readProfileString("Strings", "HEX", "", 1000, path));
    v.txText = UnmarkLineBreaks(platform::readProfileString("Strings", "ASC", "", 1000, path));
    for (int n = 1; n <= kSlotCount; ++n) {
        const std::string key = "More" + std::to_string(n);
        // Key More1 fills slots[0] and More25 fills slots[24].
        v.slots[static_cast<std::size_t>(n - 1)] = platform::readProfileString("Strings", key, "", 200, path);
    }
    return v;
}

std::string SettingsFileText(const SettingsValues& v) {
    std::string text = kHeader;
    text += Format("[Settings]\r\nComNameCur=%d\r\nBaudRateCur=%d\r\nByteSizeCur=%d\r\n"
                   "StopBitsCur=%d\r\nParityCur=%d\r\n",
                   v.portSel, v.baudSel, v.dataBitsSel, v.stopBitsSel, v.paritySel);
    text += Format("[Options]\r\nHexShow=%d\r\nHexSend=%d\r\nNewline=%d\r\nHexMore=%d\r\n",
                   v.hexShow, v.hexSend, v.newline, static_cast<int>(v.hexMore));
    text += Format("[Time]\r\nAuto=%d\r\nFrame=%d\r\nRepeat=%d\r\n", v.autoInterval, v.frameGap,
                   v.loopInterval);
    text += "[Strings]\r\nASC=" + MarkLineBreaks(v.txText) + "\r\nHEX=" + MarkLineBreaks(v.txHex) + "\r\n";
    for (int n = 1; n <= kSlotCount; ++n)
        text += "More" + std::to_string(n) + "=" +
                WithoutLineBreaks(v.slots[static_cast<std::size_t>(n - 1)]) + "\r\n";
    return text;
}

platform::Status SaveSettingsFile(const std::string& path, const SettingsValues& values) {
    platform::Status saved = platform::replaceFileContent(path, SettingsFileText(values));
    if (!saved.ok()) return saved;
    // The status is read after the write, so it describes the new file. Only the hidden bit is
    // added, and other attributes are kept as read. If the read or the set fails, that failure is
    // returned, although the new content is already in place.
    auto status = platform::getFileStatus(path);
    if (!status.ok()) return status.status();
    platform::FileStatus hidden = status.value();
    hidden.attributes |= platform::kAttrHidden;
    return platform::setFileStatus(path, hidden);
}
