#include "platform/devices/notice_once_linux.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace platform::devices_linux {

void noticeOnce(const std::string& key, const std::string& line) {
    static std::mutex lock;
    static std::set<std::string> given;
    std::scoped_lock guard(lock);
    if (!given.insert(key).second) return;
    std::fprintf(stderr, "telvarindo: %s\n", line.c_str());
}

}  // namespace platform::devices_linux
