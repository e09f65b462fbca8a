/*
 * Turns encoded image data or a file into an Icon. Both decode into a QImage, which Scaled resizes
 * and keeps as a shared IconImage; an image that fails to decode leaves the Icon null, with width
 * and height 0.
 */
#include "platform/toolkit/icon.h"

#include "platform/toolkit/qt/icon_image.h"
#include "platform/toolkit/qt/text.h"

namespace platform::toolkit {

namespace {

std::shared_ptr<const detail::IconImage> Scaled(QImage image, int width, int height) {
    if (image.isNull()) return nullptr;
    // A size of zero or less keeps the image's own size. Aspect ratio is not kept, so 32x16
    // requested as 16x16 is squeezed.
    if (width > 0 && height > 0 && image.size() != QSize(width, height))
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto result = std::make_shared<detail::IconImage>();
    result->image = std::move(image);
    return result;
}

}  // namespace

Icon Icon::FromImageData(const void* data, std::size_t size, int width, int height) {
    QImage image;
    // A failed load leaves the image null, and Scaled then returns null.
    image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size));
    Icon icon;
    icon.image_ = Scaled(std::move(image), width, height);
    return icon;
}

Icon Icon::FromFile(const std::string& path, int width, int height) {
    Icon icon;
    icon.image_ = Scaled(QImage(detail::FromCp936(path)), width, height);
    return icon;
}

int Icon::Width() const { return image_ ? image_->image.width() : 0; }
int Icon::Height() const { return image_ ? image_->image.height() : 0; }

}  // namespace platform::toolkit
