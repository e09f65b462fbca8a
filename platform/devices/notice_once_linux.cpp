/*
 * Writes a line to stderr only the first time its key is given in this process.
 */
#include "platform/devices/notice_once_linux.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace platform::devices_linux {

void noticeOnce(const std::string& key, const std::string& line) {
    struct Given {
        std::mutex lock;
        std::set<std::string> keys;
    };
    static Given* given = new Given;  // never destroyed: safe at exit
    std::scoped_lock guard(given->lock);
    // insert reports false for a key already present, and the lock covers both the check and the
    // write.
    if (!given->keys.insert(key).second) return;
    std::fprintf(stderr, "telvarindo: %s\n", line.c_str());
}

}  // namespace platform::devices_linux
