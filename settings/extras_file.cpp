#include "settings/extras_file.h"

#include "platform/files/file.h"
#include "platform/profile/profile.h"

namespace {

// The counts of choices; kept here rather than taken from the terminal so
// that this room needs nothing above it.
constexpr int kLineEndings = 4;
constexpr int kChecksums = 5;

int InRange(int value, int count) { return value >= 0 && value < count ? value : 0; }

}  // namespace

ExtrasValues ReadExtrasFile(const std::string& path) {
    ExtrasValues v;
    v.lineEnding = InRange(platform::readProfileInt("Send", "LineEnding", 0, path), kLineEndings);
    v.checksum = InRange(platform::readProfileInt("Send", "Checksum", 0, path), kChecksums);
    return v;
}

std::string ExtrasFileText(const ExtrasValues& v) {
    return ";Telvarindo附加功能的设置。\r\n[Send]\r\nLineEnding=" + std::to_string(v.lineEnding) +
           "\r\nChecksum=" + std::to_string(v.checksum) + "\r\n";
}

platform::Status SaveExtrasFile(const std::string& path, const ExtrasValues& values) {
    if (values == ExtrasValues{} && !platform::getFileStatus(path).ok()) return {};
    return platform::replaceFileContent(path, ExtrasFileText(values));
}
