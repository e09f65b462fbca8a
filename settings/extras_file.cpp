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

// A value outside first..last gives the default: a length typed by hand
// as 0 or 60000 never reaches the port.
int Bounded(int value, int first, int last, int fallback) {
    return value >= first && value <= last ? value : fallback;
}

constexpr int kLongestMs = 10000;

int LineValue(const char* key, int first, int last, int fallback, const std::string& path) {
    return Bounded(platform::readProfileInt("Line", key, fallback, path), first, last, fallback);
}

// A folder whose name holds a line break cannot be kept in a line of the
// file (it would end the line and start keys of its own): it is forgotten.
std::string KeptFolder(const std::string& folder) {
    return folder.find_first_of("\r\n") == std::string::npos ? folder : std::string();
}

constexpr int kLastComNumber = 128;
constexpr std::size_t kLongestUrl = 300;

std::vector<RemotePortSetting> ReadRemotePorts(const std::string& path) {
    std::vector<RemotePortSetting> ports;
    for (int number = 1; number <= kLastComNumber; ++number) {
        std::string url = platform::readProfileString("RemotePorts", "COM" + std::to_string(number),
                                                      "", kLongestUrl, path);
        if (!url.empty()) ports.push_back({number, std::move(url)});
    }
    return ports;
}

// One line per port; a URL that would break its line, or a number the
// list cannot hold, is not kept.
std::string RemotePortsText(const std::vector<RemotePortSetting>& ports) {
    std::string text;
    for (const RemotePortSetting& port : ports) {
        if (port.number < 1 || port.number > kLastComNumber || port.url.empty() ||
            port.url.find_first_of("\r\n") != std::string::npos)
            continue;
        text += "COM" + std::to_string(port.number) + "=" + port.url + "\r\n";
    }
    return text.empty() ? text : "[RemotePorts]\r\n" + text;
}

}  // namespace

ExtrasValues ReadExtrasFile(const std::string& path) {
    ExtrasValues v;
    v.lineEnding = InRange(platform::readProfileInt("Send", "LineEnding", 0, path), kLineEndings);
    v.checksum = InRange(platform::readProfileInt("Send", "Checksum", 0, path), kChecksums);
    const ExtrasValues d;
    v.dtrAtOpen = LineValue("DtrAtOpen", 0, 1, d.dtrAtOpen, path);
    v.rtsAtOpen = LineValue("RtsAtOpen", 0, 1, d.rtsAtOpen, path);
    v.flowControl = LineValue("FlowControl", 0, 2, d.flowControl, path);
    v.pulseLines = LineValue("PulseLines", 1, 3, d.pulseLines, path);
    v.pulseMs = LineValue("PulseMs", 1, kLongestMs, d.pulseMs, path);
    v.breakMs = LineValue("BreakMs", 1, kLongestMs, d.breakMs, path);
    v.showLines = LineValue("ShowLines", 0, 1, d.showLines, path);
    v.reopenOnReturn = LineValue("ReopenOnReturn", 0, 1, d.reopenOnReturn, path);
    v.stamps = InRange(platform::readProfileInt("Receive", "Stamps", 0, path), kStampKinds);
    v.logText = InRange(platform::readProfileInt("Log", "Text", 0, path), 2);
    v.logFolder = platform::readProfileString("Log", "Folder", "", 4096, path);
    v.remotePorts = ReadRemotePorts(path);
    return v;
}

std::string ExtrasFileText(const ExtrasValues& v) {
    return ";Telvarindo附加功能的设置。\r\n[Send]\r\nLineEnding=" + std::to_string(v.lineEnding) +
           "\r\nChecksum=" + std::to_string(v.checksum) + "\r\n[Line]\r\nDtrAtOpen=" +
           std::to_string(v.dtrAtOpen) + "\r\nRtsAtOpen=" + std::to_string(v.rtsAtOpen) +
           "\r\nFlowControl=" + std::to_string(v.flowControl) + "\r\nPulseLines=" +
           std::to_string(v.pulseLines) + "\r\nPulseMs=" + std::to_string(v.pulseMs) +
           "\r\nBreakMs=" + std::to_string(v.breakMs) + "\r\nShowLines=" +
           std::to_string(v.showLines) + "\r\nReopenOnReturn=" + std::to_string(v.reopenOnReturn) +
           "\r\n[Receive]\r\nStamps=" + std::to_string(v.stamps) +
           "\r\n[Log]\r\nText=" + std::to_string(v.logText) +
           "\r\nFolder=" + KeptFolder(v.logFolder) + "\r\n" + RemotePortsText(v.remotePorts);
}

platform::Status SaveExtrasFile(const std::string& path, const ExtrasValues& values) {
    if (values == ExtrasValues{} && !platform::getFileStatus(path).ok()) return {};
    return platform::replaceFileContent(path, ExtrasFileText(values));
}
