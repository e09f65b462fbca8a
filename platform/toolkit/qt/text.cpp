/*
 * Converts between code page 936 strings and QString by way of UTF-8, and maps line breaks for
 * multi-line widgets. It also converts between QString character indexes and code page 936 byte
 * offsets by walking the text one character at a time and summing each character's encoded length.
 */
#include "platform/toolkit/qt/text.h"

#include "platform/codepage/codepage.h"

namespace platform::toolkit::detail {

QString FromCp936(std::string_view text) {
    const std::string utf8 = platform::cp936ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp936(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return platform::utf8ToCp936(std::string_view(utf8.constData(), utf8.size()));
}

QString ToWidgetText(std::string_view text, bool multiLine) {
    QString wide = FromCp936(text);
    if (multiLine) {
        // CR LF is replaced first, so it becomes one '\n' and not two.
        wide.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        wide.replace(QChar(u'\r'), QChar(u'\n'));
    }
    return wide;
}

std::string FromWidgetText(const QString& text, bool multiLine) {
    if (!multiLine) return ToCp936(text);
    QString withCrLf = text;
    withCrLf.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return ToCp936(withCrLf);
}

namespace {

// Bytes the character starting at text[i] takes, and how many QChars it spans.
int CharBytes(const QString& text, int i, bool multiLine, int* span) {
    const QChar c = text.at(i);
    *span = 1;
    if (c.unicode() < 0x80) return (multiLine && c == u'\n') ? 2 : 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *span = 2;
        return 1;  // no code page 936 character: encoded as '?'
    }
    // Any other character is measured by encoding it alone, so the count agrees with what ToCp936
    // produces for it.
    return static_cast<int>(ToCp936(QString(c)).size());
}

}  // namespace

int ByteOffset(const QString& text, int index, bool multiLine) {
    int bytes = 0;
    const int end = std::min(index, static_cast<int>(text.size()));
    for (int i = 0, span = 1; i < end; i += span) bytes += CharBytes(text, i, multiLine, &span);
    return bytes;
}

int CharIndex(const QString& text, int byteOffset, bool multiLine) {
    const int size = static_cast<int>(text.size());
    if (byteOffset < 0) return size;
    int bytes = 0;
    for (int i = 0, span = 1; i < size; i += span) {
        const int next = bytes + CharBytes(text, i, multiLine, &span);
        // Returns the character whose bytes contain byteOffset. With "a中" (1 + 2 bytes), offsets 1
        // and 2 both give index 1, and offset 3 falls past the loop and gives the length 2.
        if (next > byteOffset) return i;
        bytes = next;
    }
    return size;
}

}  // namespace platform::toolkit::detail
