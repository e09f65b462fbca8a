// Icons: an opaque, shared image loaded once and shown by windows and
// static icon controls.
//
// An Icon is loaded from image bytes (PNG, or any format the toolkit reads)
// or from a file, scaled smoothly to the requested size when one is given
// (0 x 0 keeps the image's own size). A failed load gives a null icon,
// which shows nothing. Copies share the image. Icons may be made on any
// thread; they are shown on the window thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform::toolkit {

namespace detail {
struct IconImage;
}

class Icon {
public:
    Icon() = default;

    static Icon FromImageData(const void* data, std::size_t size, int width = 0, int height = 0);
    // path in code page 936.
    static Icon FromFile(const std::string& path, int width = 0, int height = 0);

    bool IsNull() const { return !image_; }
    int Width() const;
    int Height() const;

    const detail::IconImage* Image() const { return image_.get(); }  // for the toolkit

    friend bool operator==(const Icon& a, const Icon& b) { return a.image_ == b.image_; }

private:
    std::shared_ptr<const detail::IconImage> image_;
};

}  // namespace platform::toolkit
