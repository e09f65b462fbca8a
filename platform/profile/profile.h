// Reading an INI file by the private-profile rules.
//
// Sections ("[name]") and keys ("key=value") are found regardless of ASCII
// case; lines before the first section are never read; blanks around names
// and values are trimmed; the first matching section and key win. A missing
// file, section or key gives the caller's default. Text is handled as bytes,
// so code page 936 values pass unchanged. Any thread; each call reads the
// file anew, as the private-profile functions do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The number the value begins with: optional blanks, an optional sign, then
// decimal digits (wrapping as a 32-bit integer); 0 when no digit comes.
int readProfileInt(std::string_view section, std::string_view key, int defaultValue,
                   const std::string& path);

// The value, cut to fit a buffer of bufferSize bytes (at most bufferSize - 1
// bytes); a pair of matching quotes around the whole value is removed. The
// default is cut in the same way. bufferSize 0 gives "".
std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::size_t bufferSize,
                              const std::string& path);

}  // namespace platform
