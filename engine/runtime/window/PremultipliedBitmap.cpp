// Images as premultiplied GDI bitmaps for the splash window and the window icon.
#include <windows.h>

#include "engine/runtime/window/PremultipliedBitmap.hpp"

namespace zarn
{
    // The caller owns the returned bitmap and frees it with DeleteObject.
    HBITMAP CreatePremultipliedBitmap(HWND window, const Image& image)
    {
        BITMAPV5HEADER header{};
        header.bV5Size = sizeof(header);
        header.bV5Width = static_cast<LONG>(image.width());
        // The negative height puts the top row first in memory, so the loop below can fill the
        // bits from start to end.
        header.bV5Height = -static_cast<LONG>(image.height()); // top-down
        header.bV5Planes = 1;
        header.bV5BitCount = 32;
        header.bV5Compression = BI_BITFIELDS;
        header.bV5RedMask = 0x00FF0000;
        header.bV5GreenMask = 0x0000FF00;
        header.bV5BlueMask = 0x000000FF;
        header.bV5AlphaMask = 0xFF000000;
        void* bits = nullptr;
        HDC context = GetDC(window);
        HBITMAP bitmap = CreateDIBSection(context, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                          nullptr, 0);
        ReleaseDC(window, context);
        if (!bitmap || !bits)
        {
            if (bitmap)
                DeleteObject(bitmap);
            return nullptr;
        }
        // At 32 bits a pixel the rows have no padding, so one running pointer covers the whole
        // bitmap. The bytes go blue, green, red, alpha, as the masks above read in little-endian
        // order.
        auto* out = static_cast<uint8*>(bits);
        for (const Color& pixel : image)
        {
            // Results are cut, not rounded: red 200 at alpha 128 is 100.4 and is stored as 100.
            const double alpha = pixel.a / 255.0;
            *out++ = static_cast<uint8>(pixel.b * alpha);
            *out++ = static_cast<uint8>(pixel.g * alpha);
            *out++ = static_cast<uint8>(pixel.r * alpha);
            *out++ = pixel.a;
        }
        return bitmap;
    }
}
