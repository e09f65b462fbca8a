// The image behind an Icon on Windows: a system icon made from the decoded
// picture at its final size. Toolkit-internal to the Windows backend.
#pragma once

#include "platform/toolkit/win32/windows_toolkit.h"

namespace platform::toolkit::detail {

struct IconImage {
    HICON icon = nullptr;
    int width = 0;
    int height = 0;
    IconImage() = default;
    IconImage(const IconImage&) = delete;
    IconImage& operator=(const IconImage&) = delete;
    ~IconImage() {
        if (icon) ::DestroyIcon(icon);
    }
};

}  // namespace platform::toolkit::detail
