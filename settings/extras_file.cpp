#include "settings/extras_file.h"

#include "platform/files/file.h"
#include "platform/profile/profile.h"

namespace {

// The counts of choices; kept here rather than taken from the terminal so
// that this room needs nothing above it.
constexpr int kLineEndings = 4;
constexpr int kChecksums = 5;
constexpr int kStampKinds = 3;

int InRange(int value, int count) { return value >= 0 && value < count ? value : 0; }

// A folder whose name holds a line break cannot be kept in a line of the
// file (it would end the line and start keys of its own): it is forgotten.
std::string KeptFolder(const std::string& folder) {
    return folder.find_first_of("\r\n") == std::string::npos ? folder : std::string();
}

}  // namespace

ExtrasValues ReadExtrasFile(const std::string& path) {
    ExtrasValues v;
    v.lineEnding = InRange(platform::readProfileInt("Send", "LineEnding", 0, path), kLineEndings);
    v.checksum = InRange(platform::readProfileInt("Send", "Checksum", 0, path), kChecksums);
    v.stamps = InRange(platform::readProfileInt("Receive", "Stamps", 0, path), kStampKinds);
    v.logText = InRange(platform::readProfileInt("Log", "Text", 0, path), 2);
    v.logFolder = platform::readProfileString("Log", "Folder", "", 4096, path);
    return v;
}

std::string ExtrasFileText(const ExtrasValues& v) {
    return ";Telvarindo附加功能的设置。\r\n[Send]\r\nLineEnding=" + std::to_string(v.lineEnding) +
           "\r\nChecksum=" + std::to_string(v.checksum) +
           "\r\n[Receive]\r\nStamps=" + std::to_string(v.stamps) +
           "\r\n[Log]\r\nText=" + std::to_string(v.logText) +
           "\r\nFolder=" + KeptFolder(v.logFolder) + "\r\n";
}

platform::Status SaveExtrasFile(const std::string& path, const ExtrasValues& values) {
    if (values == ExtrasValues{} && !platform::getFileStatus(path).ok()) return {};
    return platform::replaceFileContent(path, ExtrasFileText(values));
}
