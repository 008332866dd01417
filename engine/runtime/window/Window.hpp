#pragma once
// The Window facade: the game reads the window's record and changes it through these.

#include "engine/runtime/window/IZarnetWindow.hpp"

namespace zarn::Window
{
    // clientWidth / clientHeight.
    double AspectRatio();

    // The middle of the client area (integer halves).
    Point Center();

    // Moves the window to the middle of the screen's free area (beside the taskbar); nothing in full screen.
    void Centering();

    // (0, 0, clientWidth, clientHeight).
    Rect ClientRect();

    const WindowState& GetState();
    String GetTitle();
    int32 Width();
    int32 Height();
    zarn::Size Size();
    bool IsForeground();
    bool IsMaximized();
    bool IsWindowed();
    bool HasFrame();
    bool IsSizeable();

    // A new client size, optionally centred again.
    void Resize(int32 width, int32 height, bool centre = true);
    void SetTitle(const String& title);
}
