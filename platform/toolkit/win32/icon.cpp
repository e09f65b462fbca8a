// Icons on Windows: the picture decoded by the system's imaging component
// (WIC: PNG, BMP, ICO...), scaled with its high-quality scaler when a size
// is asked, and made a system icon from 32-bit pixels with alpha.
#include "platform/toolkit/win32/icon_image.h"

#include <wincodec.h>

#include <cstring>
#include <vector>

#include "platform/toolkit/icon.h"
#include "platform/toolkit/win32/com_object.h"

namespace platform::toolkit {

namespace {

using win32::Com;
using win32::ComScope;

// The pixels must be width*height*4 bytes of top-down 32-bit BGRA, which is what Decode produces.
HICON IconFromPixels(const std::vector<BYTE>& bgra, int width, int height) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    // A negative height gives top-down rows, in the same order as the copied pixels.
    header.bV5Height = -height;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // On a little-endian machine these masks read each pixel's bytes as blue, green, red, alpha,
    // matching the 32bppBGRA format that Decode converts to.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                        DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!colour) return nullptr;
    // The whole vector is copied, so its size must match the section made for width and height.
    std::memcpy(bits, bgra.data(), bgra.size());
    HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);  // alpha decides
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(colour);
    return icon;
}

std::shared_ptr<const detail::IconImage> Decode(IWICImagingFactory* factory,
                                                IWICBitmapDecoder* decoder, int width,
                                                int height) {
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    // Only the first frame is used. Any source pixel format is converted to 32-bit BGRA before
    // sizes are read.
    if (FAILED(decoder->GetFrame(0, frame.Out())) ||
        FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return nullptr;
    UINT w = 0, h = 0;
    converter->GetSize(&w, &h);
    IWICBitmapSource* source = converter.get();
    Com<IWICBitmapScaler> scaler;
    // Scaling happens only when both asked sizes are positive and differ from the picture's own. A
    // 256x256 picture asked for at 32x32 goes through the Fant scaler and becomes 32x32; asked for
    // at 0x0, it stays 256x256.
    if (width > 0 && height > 0 && (static_cast<int>(w) != width || static_cast<int>(h) != height)) {
        if (FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
            FAILED(scaler->Initialize(converter.get(), static_cast<UINT>(width),
                                      static_cast<UINT>(height), WICBitmapInterpolationModeFant)))
            return nullptr;
        source = scaler.get();
        w = static_cast<UINT>(width);
        h = static_cast<UINT>(height);
    }
    // The size checked is the final one, after any scaling, so a picture over 1024 in either
    // direction can still load when asked for smaller.
    if (w == 0 || h == 0 || w > 1024 || h > 1024) return nullptr;
    std::vector<BYTE> pixels(static_cast<std::size_t>(w) * h * 4);
    // Each row is w*4 bytes. For example, 32x32 gives a stride of 128 and a buffer of 4096 bytes.
    if (FAILED(source->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data())))
        return nullptr;
    auto image = std::make_shared<detail::IconImage>();
    image->icon = IconFromPixels(pixels, static_cast<int>(w), static_cast<int>(h));
    image->width = static_cast<int>(w);
    image->height = static_cast<int>(h);
    // A failed icon creation gives null rather than an image with no icon.
    return image->icon ? image : nullptr;
}

template <class MakeDecoder>
std::shared_ptr<const detail::IconImage> Load(MakeDecoder makeDecoder, int width, int height) {
    // The COM objects are declared after the scope, so they are released before COM is
    // uninitialized.
    ComScope com(COINIT_MULTITHREADED);  // icons may be loaded on any thread
    Com<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory.Out()))))
        return nullptr;
    // The stream is declared before the decoder, so it outlives the decoder that reads from it.
    // Decoding finishes inside this call.
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    if (!makeDecoder(factory.get(), stream, decoder)) return nullptr;
    return Decode(factory.get(), decoder.get(), width, height);
}

}  // namespace

Icon Icon::FromImageData(const void* data, std::size_t size, int width, int height) {
    Icon icon;
    // Null data, empty data or a size above the checked bound leaves image_ null, so the icon has
    // width and height 0.
    if (!data || size == 0 || size > 0x7FFFFFFF) return icon;
    icon.image_ = Load(
        [&](IWICImagingFactory* factory, Com<IWICStream>& stream, Com<IWICBitmapDecoder>& decoder) {
            // The memory stream reads the caller's bytes in place; they only need to last through
            // this call, since decoding completes within Load.
            return SUCCEEDED(factory->CreateStream(stream.Out())) &&
                   SUCCEEDED(stream->InitializeFromMemory(
                       static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))) &&
                   SUCCEEDED(factory->CreateDecoderFromStream(
                       stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out()));
        },
        width, height);
    return icon;
}

Icon Icon::FromFile(const std::string& path, int width, int height) {
    Icon icon;
    // The path comes in code page 936 and is converted to UTF-16 for the imaging component.
    const std::wstring wide = platform::win32::wideFromCp936(path);
    icon.image_ = Load(
        [&](IWICImagingFactory* factory, Com<IWICStream>&, Com<IWICBitmapDecoder>& decoder) {
            return SUCCEEDED(factory->CreateDecoderFromFilename(
                wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                decoder.Out()));
        },
        width, height);
    return icon;
}

// An icon with no image reports 0 for both width and height.
int Icon::Width() const { return image_ ? image_->width : 0; }
int Icon::Height() const { return image_ ? image_->height : 0; }

}  // namespace platform::toolkit
