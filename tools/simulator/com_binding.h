// A binding "comN -> /dev/pts/K" in the bindings directory, for as long as
// the object lives.
//
// create makes the directory if it is missing and puts the link in place
// atomically (a symlink under a temporary name, then rename), so a watcher of
// the directory never sees a half-made binding. An existing comN is replaced
// when it is dangling (left behind by a simulator that was killed) or already
// points at our device; it is refused when it is anything else: a live device
// that is not ours, or not a symlink at all. The destructor removes the link
// only if it still points at our device, so a binding someone has taken over
// since is left alone.
#pragma once

#include <string>

#include "platform/status.h"

namespace simulator {

inline constexpr int kBindingTaken = 10101;  // Status code of a refused binding

class ComBinding {
public:
    static platform::Result<ComBinding> create(const std::string& directory, int com,
                                               const std::string& target);
    ~ComBinding();
    ComBinding(ComBinding&& other) noexcept;
    ComBinding& operator=(ComBinding&&) = delete;
    ComBinding(const ComBinding&) = delete;
    ComBinding& operator=(const ComBinding&) = delete;

    const std::string& linkPath() const { return linkPath_; }

private:
    ComBinding(std::string linkPath, std::string target);
    std::string linkPath_;  // empty once moved from
    std::string target_;
};

}  // namespace simulator
