#pragma once
// The window procedure of the application's window (UI thread). Include after <windows.h>.

namespace zarn
{
    // Turns window messages into calls on the components; never touches game state.
    LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}
