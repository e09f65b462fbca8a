// A file that bytes are appended to as they pass (--record, --save-generated).
// Every write goes straight to the file (no user-space buffer), so what has
// passed is in the file even if the simulator is killed.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"
#include "tools/simulator/unique_fd.h"

namespace simulator {

class ByteSink {
public:
    ByteSink() = default;                                               // writes nowhere
    static platform::Result<ByteSink> create(const std::string& path);  // truncates
    platform::Status write(std::string_view bytes);

private:
    UniqueFd fd_;
    std::string path_;
};

}  // namespace simulator
