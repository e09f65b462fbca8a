// One line on stderr for something the user set up that the device map
// cannot use (a binding beyond COM128, a device without a free number).
// Scans run on every device change and every open, so each line is written
// once per process, keyed by what it is about.
#pragma once

#include <string>

namespace platform::devices_linux {

void noticeOnce(const std::string& key, const std::string& line);

}  // namespace platform::devices_linux
