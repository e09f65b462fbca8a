// File-system probes the device map is built from: reading small sysfs
// attributes and telling whether two paths name the same device node.
//
// Nothing here opens a device: attributes are read only when they are
// regular files, and node identity comes from realpath and stat. Every probe
// answers "unknown" (nullopt) instead of failing.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace platform::devices_linux {

using platform::UniqueFd;

// The text of a small regular file, trailing white space cut; nullopt when
// it is missing, not a regular file (a directory, a device) or unreadable.
std::optional<std::string> readAttribute(const std::string& path);
// A decimal attribute such as "4\n"; nullopt when it is not one.
std::optional<long> readNumberAttribute(const std::string& path);
// An address attribute such as "0x3F8\n" (hexadecimal after 0x, else
// decimal); nullopt when it is not one.
std::optional<unsigned long long> readAddressAttribute(const std::string& path);
// The last component of a symlink's target ("tty" for a subsystem link to
// .../class/tty); nullopt when path is no readable symlink.
std::optional<std::string> linkTargetName(const std::string& path);

bool isCharDevice(const std::string& path);

// Where a path really leads: its canonical path (every symlink resolved, or
// the lexical normal form when it does not resolve) and, for a character
// device, its device number. Two names of one node share one of the two.
struct NodeIdentity {
    std::string path;
    std::optional<dev_t> rdev;

    bool sameNodeAs(const NodeIdentity& other) const;
};
NodeIdentity identifyNode(const std::string& path);

}  // namespace platform::devices_linux
