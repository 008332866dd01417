#pragma once
// Internal to the window and splash implementations: included after <windows.h>.
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    // A 32-bit top-down DIB section holding the image with its colours premultiplied by alpha,
    // the form layered windows and icons take; null when it cannot be made.
    HBITMAP CreatePremultipliedBitmap(HWND window, const Image& image);
}
