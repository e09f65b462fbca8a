// The reader walks the file's lines once per call and stops at the key's line
// or at the end of the first section of the wanted name: a later section of
// the same name is not read (the first matching section wins, keys and all).
//
// Lines: split at LF, a CR before it is trimmed with the other blanks, so CR LF
// and LF files read alike. A line whose first non-blank byte is ';' is a
// comment. A line that starts with '[' but has no ']' and a line in a section
// without '=' are malformed and skipped. Bytes are never interpreted beyond
// ASCII blanks, brackets, '=' and ';', none of which can be the second byte
// of a code page 936 character (those are 0x40 and above), so such values
// pass unchanged. A value is a C string in the private-profile functions, so
// it ends at a NUL byte; a file of binary garbage reads as whatever lines it
// happens to hold.
#include "platform/profile/profile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of a section line "[name]" (up to its last ']'), or nullopt when
// the line is not one.
std::optional<std::string_view> sectionName(std::string_view line) {
    if (line.front() != '[') return std::nullopt;
    const auto close = line.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// The raw (trimmed) value of key in the first section named section.
std::optional<std::string> findValue(std::string_view section, std::string_view key,
                                     const std::string& path) {
    const auto content = readWholeFile(path);
    if (!content) return std::nullopt;
    std::string_view rest = *content;
    bool inWantedSection = false;
    while (!rest.empty()) {
        const auto lineEnd = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, lineEnd));
        rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const auto name = sectionName(line);
            if (!name) continue;
            if (inWantedSection) return std::nullopt;
            inWantedSection = equalsIgnoringCase(*name, section);
            continue;
        }
        if (!inWantedSection) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (equalsIgnoringCase(trim(line.substr(0, equals)), key)) {
            const std::string_view value = trim(line.substr(equals + 1));
            return std::string(value.substr(0, value.find('\0')));
        }
    }
    return std::nullopt;
}

std::string_view withoutQuotes(std::string_view value) {
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return quoted ? value.substr(1, value.size() - 2) : value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int leadingInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint32_t number = 0;  // unsigned, so an overlong number wraps instead of overflowing
    for (const char c : text) {
        if (!isDigit(c)) break;
        number = number * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<int>(negative ? 0u - number : number);
}

}  // namespace

// The integer goes through the same lookup as a string, quotes included, as
// the private-profile functions read an integer as a string first.
int readProfileInt(std::string_view section, std::string_view key, int defaultValue,
                   const std::string& path) {
    const auto value = findValue(section, key, path);
    if (!value) return defaultValue;
    return leadingInteger(withoutQuotes(*value));
}

std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::size_t bufferSize,
                              const std::string& path) {
    if (bufferSize == 0) return {};
    const auto value = findValue(section, key, path);
    const std::string_view text = value ? withoutQuotes(*value) : defaultValue;
    return std::string(text.substr(0, bufferSize - 1));
}

}  // namespace platform
