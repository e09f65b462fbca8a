// What an Icon holds. Toolkit-internal (Qt-facing).
#pragma once

#include <QImage>
#include <QPixmap>

namespace platform::toolkit::detail {

struct IconImage {
    QImage image;  // QImage, not QPixmap: icons may be loaded off the window thread
};

}  // namespace platform::toolkit::detail
