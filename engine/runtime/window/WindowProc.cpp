// The window procedure: window messages become exit events, input, requests to other components.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <unknwn.h>

#include "engine/runtime/window/WindowProc.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/system/IZarnetSystem.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"
#include "engine/foundation/Log.hpp"

#include <vector>

namespace zarn
{
    namespace
    {
        // The component of a registry slot, or null. The window can get messages while the
        // registry is torn down (its component's destructor destroys it after the later slots
        // were emptied), so every call checks its slot first.
        template <class Component>
        Component* Live(Component* ZarnetEngine::*slot)
        {
            return g_engine ? g_engine->*slot : nullptr;
        }

        void ReportEvent(uint32 bits)
        {
            if (IZarnetSystem* system = Live(&ZarnetEngine::system))
                system->reportEvent(bits);
        }

        void ForwardCharacter(WPARAM character)
        {
            if (IZarnetInput* input = Live(&ZarnetEngine::input))
                input->onChar(static_cast<uint32>(character));
        }

        // A key or button going down or up, for the input component's record of quick presses.
        void ForwardKey(WPARAM code, bool down)
        {
            IZarnetInput* input = Live(&ZarnetEngine::input);
            if (!input || code >= 256)
                return;
            if (down)
                input->onKeyDown(static_cast<uint8>(code));
            else
                input->onKeyUp(static_cast<uint8>(code));
        }

        // Minimum outer size while the user drags the frame.
        constexpr LONG MinimumTrackWidth = 20;
        constexpr LONG MinimumTrackHeight = 80;

        // The media player posts its session events to the window with this message.
        constexpr UINT MediaPlayerEventMessage = WM_APP + 1;

        // A recorder's full wave-in buffer goes back to the device at once.
        void RefillWaveIn(HWAVEIN device, WAVEHDR* header)
        {
            if (!header || header->dwBytesRecorded != header->dwBufferLength)
                return;
            constexpr UINT headerSize = sizeof(WAVEHDR);
            if (waveInReset(device) != MMSYSERR_NOERROR)
                return Log(LogLevel::App, L"Recorder: failed waveInReset");
            if (waveInPrepareHeader(device, header, headerSize) != MMSYSERR_NOERROR)
                return Log(LogLevel::Fail, L"Recorder: failed waveInPrepareHeader");
            if (waveInAddBuffer(device, header, headerSize) != MMSYSERR_NOERROR)
                return Log(LogLevel::Fail, L"Recorder: failed waveInAddBuffer");
            if (waveInStart(device) != MMSYSERR_NOERROR)
                return Log(LogLevel::Fail, L"Recorder: failed waveInStart");
        }

        void ForwardTouch(WPARAM wParam, LPARAM lParam)
        {
            const UINT count = LOWORD(wParam);
            IZarnetInput* input = Live(&ZarnetEngine::input);
            if (count == 0 || !input)
                return;
            std::vector<TOUCHINPUT> inputs(count);
            HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(lParam);
            if (GetTouchInputInfo(handle, count, inputs.data(), sizeof(TOUCHINPUT)))
            {
                input->onTouch(inputs.data(), count);
                CloseTouchInputHandle(handle);
            }
        }

        // Size, focus, closing, painting, display and system commands.
        bool HandleWindowState(UINT message, WPARAM wParam, LPARAM lParam)
        {
            switch (message)
            {
            case WM_DESTROY:
                PostQuitMessage(0);
                return false;
            case WM_SIZE:
                if (wParam != SIZE_RESTORED && wParam != SIZE_MAXIMIZED)
                    return false; // minimised: the back buffer keeps its size
                if (IZarnetWindow* component = Live(&ZarnetEngine::window))
                    component->requestResizeUpdate();
                return true;
            case WM_SIZING:
                if (auto* rect = reinterpret_cast<RECT*>(lParam))
                {
                    if (rect->right < rect->left + MinimumTrackWidth)
                        rect->right = rect->left + MinimumTrackWidth;
                    if (rect->bottom < rect->top + MinimumTrackHeight)
                        rect->bottom = rect->top + MinimumTrackHeight;
                }
                return false;
            case WM_KILLFOCUS:
                ReportEvent(ExitEvent::Unfocus);
                return false;
            case WM_CLOSE:
                // Only reported: the system component destroys the window when the game has ended.
                ReportEvent(ExitEvent::CloseButton);
                return true;
            case WM_ERASEBKGND:
                return true;
            case WM_DISPLAYCHANGE:
                if (IZarnetWindow* component = Live(&ZarnetEngine::window))
                    component->requestDisplayUpdate();
                return false;
            case WM_SYSCOMMAND:
                // No screen saver and no monitor power-off while the game is active.
                return (wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER;
            default:
                return false;
            }
        }

        bool HandleKeyboard(UINT message, WPARAM wParam)
        {
            switch (message)
            {
            case WM_KEYDOWN:
                ForwardKey(wParam, true);
                if (wParam == VK_ESCAPE)
                    ReportEvent(ExitEvent::EscapeKey | ExitEvent::AnyKey);
                else if (wParam >= 8)
                    ReportEvent(ExitEvent::AnyKey);
                return false;
            case WM_KEYUP:
                ForwardKey(wParam, false);
                return false;
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
                ForwardKey(wParam, message == WM_SYSKEYDOWN);
                // Alt and F10 alone would open the system menu and stall the frame loop.
                return wParam == VK_MENU || wParam == VK_F10;
            default:
                return false;
            }
        }

        // Characters typed, and the start of an input method's composition.
        bool HandleText(UINT message, WPARAM wParam, LRESULT& result)
        {
            switch (message)
            {
            case WM_UNICHAR:
                if (wParam == UNICODE_NOCHAR)
                {
                    result = 1; // yes, this window takes WM_UNICHAR
                    return true;
                }
                ForwardCharacter(wParam);
                return true;
            case WM_CHAR:
                ForwardCharacter(wParam);
                return true;
            case WM_IME_STARTCOMPOSITION:
                if (IZarnetIME* ime = Live(&ZarnetEngine::ime))
                    ime->onStartComposition();
                return false;
            default:
                return false;
            }
        }

        // A button going down is recorded, reported when it is an exit event, and captures the mouse.
        bool ButtonDown(HWND window, WPARAM button, uint32 exitEvent)
        {
            ForwardKey(button, true);
            if (exitEvent != 0)
                ReportEvent(exitEvent);
            SetCapture(window);
            return true;
        }

        // Buttons, wheels and the cursor over the client area.
        bool HandleMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            switch (message)
            {
            case WM_SETCURSOR:
                if (LOWORD(lParam) != HTCLIENT)
                    return false;
                if (IZarnetCursor* cursor = Live(&ZarnetEngine::cursor))
                {
                    cursor->applyCursor();
                    return true;
                }
                return false;
            case WM_LBUTTONDOWN:
                return ButtonDown(window, VK_LBUTTON, ExitEvent::LeftClick);
            case WM_RBUTTONDOWN:
                return ButtonDown(window, VK_RBUTTON, ExitEvent::RightClick);
            case WM_MBUTTONDOWN:
                return ButtonDown(window, VK_MBUTTON, 0);
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
            case WM_MBUTTONUP:
                ForwardKey(message == WM_LBUTTONUP ? VK_LBUTTON : message == WM_RBUTTONUP ? VK_RBUTTON : VK_MBUTTON,
                           false);
                ReleaseCapture();
                return true;
            case WM_XBUTTONDOWN:
            case WM_XBUTTONUP:
                ForwardKey(HIWORD(wParam) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2, message == WM_XBUTTONDOWN);
                return false;
            case WM_MOUSEWHEEL:
                // A negative delta is the wheel turned toward the user: one step down the page.
                if (IZarnetInput* input = Live(&ZarnetEngine::input))
                    input->onWheel(static_cast<int32>(static_cast<uint32>(wParam)) < 0 ? 1 : -1);
                return true;
            case WM_MOUSEHWHEEL:
                if (IZarnetInput* input = Live(&ZarnetEngine::input))
                    input->onWheelH(static_cast<int32>(static_cast<uint32>(wParam)) < 0 ? -1 : 1);
                return true;
            default:
                return false;
            }
        }

        // Devices coming and going, touches, a recorder's full buffer.
        bool HandleDevices(UINT message, WPARAM wParam, LPARAM lParam)
        {
            switch (message)
            {
            case WM_DEVICECHANGE:
                if (IZarnetInput* input = Live(&ZarnetEngine::input))
                    input->onDeviceChange();
                return false;
            case WM_TOUCH:
                ForwardTouch(wParam, lParam);
                return false;
            case MM_WIM_DATA:
                RefillWaveIn(reinterpret_cast<HWAVEIN>(wParam), reinterpret_cast<WAVEHDR*>(lParam));
                return true;
            default:
                return false;
            }
        }

        // Messages that hand an object to a component: dropped files, a media player's event.
        // With the component gone the object is let go here.
        bool HandleHandOver(UINT message, WPARAM wParam)
        {
            switch (message)
            {
            case WM_DROPFILES:
                if (IZarnetDragdrop* dragdrop = Live(&ZarnetEngine::dragdrop))
                    dragdrop->onDropFiles(reinterpret_cast<HDROP>(wParam));
                else if (wParam)
                    DragFinish(reinterpret_cast<HDROP>(wParam)); // nobody takes the files
                return true;
            case MediaPlayerEventMessage:
                if (IZarnetMediaPlayer* player = Live(&ZarnetEngine::mediaPlayer))
                    player->handleEvent(reinterpret_cast<IMFMediaEvent*>(wParam));
                else if (wParam)
                    reinterpret_cast<IUnknown*>(wParam)->Release(); // the event's posted reference
                return false;
            default:
                return false;
            }
        }

        // Handles the message; false sends it on to the default procedure, whose result is returned.
        bool Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
        {
            result = 0;
            switch (message)
            {
            case WM_DESTROY:
            case WM_SIZE:
            case WM_SIZING:
            case WM_KILLFOCUS:
            case WM_CLOSE:
            case WM_ERASEBKGND:
            case WM_DISPLAYCHANGE:
            case WM_SYSCOMMAND:
                return HandleWindowState(message, wParam, lParam);
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
                return HandleKeyboard(message, wParam);
            case WM_UNICHAR:
            case WM_CHAR:
            case WM_IME_STARTCOMPOSITION:
                return HandleText(message, wParam, result);
            case WM_SETCURSOR:
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
            case WM_MBUTTONUP:
            case WM_XBUTTONDOWN:
            case WM_XBUTTONUP:
            case WM_MOUSEWHEEL:
            case WM_MOUSEHWHEEL:
                return HandleMouse(window, message, wParam, lParam);
            case WM_DEVICECHANGE:
            case WM_TOUCH:
            case MM_WIM_DATA:
                return HandleDevices(message, wParam, lParam);
            case WM_DROPFILES:
            case MediaPlayerEventMessage:
                return HandleHandOver(message, wParam);
            default:
                return false;
            }
        }
    }

    LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Messages that arrive while no registry exists (creation in a test, teardown) get the default.
        LRESULT result = 0;
        if (g_engine && Handle(window, message, wParam, lParam, result))
            return result;
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
