// Code page 936 <-> QString at the widget's edge, and positions in code
// page 936 bytes. Toolkit-internal (Qt-facing).
//
// A multi-line edit holds its lines joined by '\n'; callers see CR LF. So
// for multi-line text ToWidgetText turns CR LF, and a lone CR or LF, into
// '\n', and FromWidgetText turns '\n' into CR LF; positions count CR LF as
// two bytes.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform::toolkit::detail {

QString FromCp936(std::string_view text);
std::string ToCp936(const QString& text);

QString ToWidgetText(std::string_view text, bool multiLine);
std::string FromWidgetText(const QString& text, bool multiLine);

// Bytes of code page 936 that text[0, index) takes.
int ByteOffset(const QString& text, int index, bool multiLine);
// The character index at which byteOffset falls (rounded down to a whole
// character); the length of text when byteOffset is past the end or -1.
int CharIndex(const QString& text, int byteOffset, bool multiLine);

}  // namespace platform::toolkit::detail
