// Keeping an edit in HEX mode to HEX input: blanks and hexadecimal digits
// stay, a line feed becomes a blank (except in first place), "0x" goes with
// its 0, everything else goes (a double-byte character whole). When
// anything went, the user is warned, the edit takes the cleaned text and the
// caret steps back by one.
#pragma once

#include <string>

#include "platform/toolkit/window.h"

inline constexpr const char* kHexWarning = "当前为HEX发送模式，请输入有效的HEX字符";

// The cleaned form of text (pure).
std::string CleanHexText(const std::string& text);
// 1 when nothing had to be removed (an empty text included), else 0 after
// the warning and the write-back.
int CleanHexInput(platform::toolkit::Window* parent, int id);
