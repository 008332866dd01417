// The input component: the platform reads behind the per-frame snapshot, and the input facades.
#include <windows.h>
#include <mmsystem.h>
#include <xinput.h>

#include "engine/runtime/input/CInput.hpp"
#include "engine/runtime/input/Input.hpp"
#include "engine/runtime/input/InputSampling.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/render3d/IDeferredRenderer.hpp"

#include <algorithm>

namespace zarn
{
    namespace
    {
        constexpr uint32 TouchSupportedMessage = 117;
        constexpr uint32 TouchUnsupportedMessage = 118;
        constexpr uint32 AttachThreadInputFailedMessage = 121;

        // The result is relative to the client area's top left corner, so it is negative for
        // points to the left of or above it.
        Point ToClient(HWND window, const Point& screen)
        {
            POINT point{ screen.x, screen.y };
            ScreenToClient(window, &point);
            return { point.x, point.y };
        }

        Point CursorScreenPos()
        {
            POINT point{};
            GetCursorPos(&point);
            return { point.x, point.y };
        }
    }

    // Milliseconds in 32 bits, wrapping to 0 after about 49.7 days, so only the unsigned
    // difference of two readings is meaningful.
    uint32 Stopwatch::Now() { return timeGetTime(); }

    CInput::CInput() : m_joystickApi(JoystickApi::Platform()) {}

    CInput::~CInput()
    {
        // The tablet is closed while its library is still loaded, because no function of the
        // library can be called after FreeLibrary.
        ClosePenTablet(m_pen);
        if (m_pen.library)
            FreeLibrary(m_pen.library);
        FreeXInput(m_xinputs);
    }

    // The window must exist by now: its handle is used for the cursor, tablet and touch set-up
    // here and by later updates.
    void CInput::init()
    {
        m_window = GetWindow()->getHandle();
        // Previous and current positions start out equal, so the first update does not report a
        // jump from the origin.
        m_mouse.screenPos = m_mouse.previousScreenPos = CursorScreenPos();
        m_mouse.clientPos = m_mouse.previousClientPos = ToClient(m_window, m_mouse.screenPos);
        const uint32 now = Stopwatch::Now();
        InitPenTablet(m_pen, m_window);
        InitJoysticks(m_gamepads, m_joystickApi, now);
        InitXInput(m_xinputs, now);
        if (GetSystemMetrics(SM_DIGITIZER) & NID_MULTI_INPUT)
        {
            LogByIndex(LogLevel::Info, TouchSupportedMessage);
            m_mouse.touchSupported = true;
            // Makes the window receive touch messages instead of gestures. TWF_WANTPALM turns off
            // palm rejection, which would otherwise delay them.
            RegisterTouchWindow(m_window, TWF_WANTPALM);
        }
        else
        {
            LogByIndex(LogLevel::Info, TouchUnsupportedMessage);
        }
    }

    // Builds one frame's snapshot. The replay frame comes first because both keyboard and mouse
    // read it, and the corrections at the end need the sampled keys as well as the new cursor
    // position.
    void CInput::update()
    {
        if (!m_threadInputAttached)
        {
            // GetKeyboardState on this thread must see the keys of the window's thread.
            const DWORD windowThread = GetWindowThreadProcessId(m_window, nullptr);
            // Joins the calling thread to the window's, so this belongs to the thread that runs
            // update. The call also fails when both are the same thread, in which case no joining
            // is needed.
            if (!AttachThreadInput(windowThread, GetCurrentThreadId(), TRUE))
                LogByIndex(LogLevel::Fail, AttachThreadInputFailedMessage);
            m_threadInputAttached = true; // tried once
        }
        // Reads and clears in one step, so a change arriving during this update is kept for the
        // next. The one result goes to the tablet, joysticks and XInput alike.
        const bool deviceChanged = m_deviceChanges.exchange(0) != 0;
        if (m_replay)
        {
            // Starts from an empty frame so that whatever the callback leaves unset does not carry
            // over from the last one.
            m_replayFrame = ReplayFrame{};
            m_replay(m_replayFrame);
        }

        updateKeyboard();
        {
            // onChar appends to m_typed under the same lock. Moving the text over once per update
            // keeps getCharacters constant for the whole frame.
            std::lock_guard<std::mutex> lock(m_typedMutex);
            m_characters = m_typed;
            m_typed.clear();
        }
        const uint32 now = Stopwatch::Now();
        UpdatePenTablet(m_pen, m_window, deviceChanged);
        UpdateJoysticks(m_gamepads, m_joystickApi, deviceChanged, now);
        UpdateXInput(m_xinputs, deviceChanged, now);
        updateMouse();

        bool touching = false;
        {
            // The lock is held only to copy the answer, since onTouch can change the followed
            // touch at the same time.
            std::lock_guard<std::mutex> lock(m_mouse.touchMutex);
            touching = static_cast<bool>(m_mouse.followedTouch);
        }
        if (touching)
            m_keyboard.current[VK_LBUTTON] = 1; // a touch acts as the left button

        if (!m_mouse.cursorOverClient)
        {
            // A press that starts outside the client area is ignored.
            for (const int button : { VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2 })
            {
                // Only a new press is cleared. A button that was already down in the previous
                // frame stays down, so a drag that leaves the window continues.
                if (m_keyboard.current[button] && !m_keyboard.previous[button])
                    m_keyboard.current[button] = 0;
            }
        }
    }

    // Chooses between replayed keys, no keys and the live keyboard, and each path ends in exactly
    // one SampleKeyboard call so that the key history advances once per update.
    void CInput::updateKeyboard()
    {
        // Taken on every path, so that a press seen while the keys are not read never counts later.
        const std::bitset<256> tapped = m_taps.take();
        // One queued frame is used up per update, whichever path follows, and even if it holds no
        // keys.
        std::vector<uint8> queued;
        if (!m_queuedKeys.empty())
        {
            queued = std::move(m_queuedKeys.front());
            m_queuedKeys.pop_front();
        }
        if (m_replay)
        {
            BYTE keys[256] = {};
            // 0x80 is the bit GetKeyboardState sets for a key that is down, so replayed and live
            // keys reach SampleKeyboard in the same form.
            for (const uint8 code : m_replayFrame.keysDown)
                keys[code] = 0x80;
            for (const uint8 code : queued)
                keys[code] = 0x80;
            // Drops any tap held over from live input, so it cannot appear once the replay ends.
            m_tapCarry = {};
            SampleKeyboard(m_keyboard, keys, Stopwatch::Now());
            return;
        }
        const bool foreground = Window::IsForeground();
        // Without focus the real keyboard is ignored, but queued keys still go through to the
        // sampling below.
        if (!foreground && queued.empty())
        {
            m_tapCarry = {};
            SampleKeyboard(m_keyboard, nullptr, Stopwatch::Now());
            return;
        }
        BYTE keys[256] = {};
        if (foreground && !GetKeyboardState(keys))
        {
            Log(LogLevel::Fail, L"Failed: GetKeyboardState()");
            // After a failed read no key counts as held; taps and queued keys are still applied on
            // top.
            std::fill(std::begin(keys), std::end(keys), BYTE(0));
        }
        // A key that went down and up since the last update reads as down in this one, after the
        // state is read: a press the state shows already is not counted twice.
        if (foreground)
            ApplyKeyTaps(keys, m_keyboard, tapped, m_tapCarry);
        else
            m_tapCarry = {};
        // Comes after the taps so that ApplyKeyTaps compares against real keys only. The or keeps
        // the toggle bit that GetKeyboardState may have set.
        for (const uint8 code : queued)
            keys[code] |= 0x80;
        SampleKeyboard(m_keyboard, keys, Stopwatch::Now());
    }

    // Each inner list holds the keys down for one update, and new frames play after those still
    // waiting. With {65}, {65}, {} the A key is held for two updates and adds nothing in the
    // third. The queue has no lock, so this must be called from the thread that runs update.
    void CInput::queueKeyFrames(const std::vector<std::vector<uint8>>& frames)
    {
        m_queuedKeys.insert(m_queuedKeys.end(), frames.begin(), frames.end());
    }

    // Takes the position from the replay, from the followed touch or from the system cursor, in
    // that order of precedence, then derives the rest from it.
    void CInput::updateMouse()
    {
        MouseState& mouse = m_mouse;
        // Takes the steps added up since the last update and resets the counter in one operation,
        // so a step arriving meanwhile counts for the next frame.
        mouse.wheel = m_wheelSteps.exchange(0);
        mouse.wheelH = m_wheelHSteps.exchange(0);
        // Saved before any source overwrites the current position.
        mouse.previousScreenPos = mouse.screenPos;
        mouse.previousClientPos = mouse.clientPos;
        std::vector<TouchPoint> oldTouches;
        // Leaves the current list empty while keeping last frame's touches for FollowTouches; with
        // no followed touch it stays empty.
        oldTouches.swap(mouse.touches);

        bool followed = false;
        {
            std::lock_guard<std::mutex> lock(mouse.touchMutex);
            if (mouse.followedTouch)
            {
                followed = true;
                FollowTouches(mouse, oldTouches);
            }
        }
        if (m_replay)
        {
            // A replay records client positions, so the screen position is worked back from them,
            // the reverse of the live path.
            POINT screen{ m_replayFrame.clientPos.x, m_replayFrame.clientPos.y };
            ClientToScreen(m_window, &screen);
            mouse.screenPos = { screen.x, screen.y };
            mouse.clientPos = m_replayFrame.clientPos;
            mouse.midClientPos = Midpoint(mouse.clientPos, mouse.previousClientPos);
            // Replaces the live wheel steps taken above, so steps turned during a replay are
            // discarded rather than saved up.
            mouse.wheel = m_replayFrame.wheel;
            mouse.wheelH = 0;
        }
        else if (!followed)
        {
            mouse.screenPos = CursorScreenPos();
            mouse.clientPos = ToClient(m_window, mouse.screenPos);
            MOUSEMOVEPOINT current{};
            current.x = mouse.screenPos.x;
            current.y = mouse.screenPos.y;
            MOUSEMOVEPOINT history[2] = {};
            // Looks up the current point in the system's mouse history and returns it and the one
            // before it, newest first. Any result other than 2, including -1 for failure, falls
            // back to the midpoint.
            const int found = GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &current, history, 2,
                                                   GMMP_USE_DISPLAY_POINTS);
            if (found == 2)
            {
                // The older of the two points, unless it is where the cursor already was.
                const Point older = ToClient(m_window, Point{ history[1].x, history[1].y });
                if (older != mouse.previousClientPos)
                    mouse.midClientPos = older;
            }
            else
            {
                mouse.midClientPos = Midpoint(mouse.clientPos, mouse.previousClientPos);
            }
        }
        MapMousePositions(mouse);
        // Uses the raw client position, because the client rectangle knows nothing of cursor
        // transforms.
        mouse.cursorOverClient = Intersects(Window::ClientRect(), mouse.clientPos);
        updateCursorRay();
    }

    // The transform is applied to the stored mouse state at once, so code reading the position
    // later in the same frame already sees the change.
    void CInput::pushCursorTransform(const Mat3x2& m)
    {
        m_cursorTransforms.push(m);
        ApplyCursorTransform(m_mouse, m_cursorTransforms.combined());
    }

    void CInput::popCursorTransform()
    {
        m_cursorTransforms.pop();
        ApplyCursorTransform(m_mouse, m_cursorTransforms.combined());
    }

    void CInput::setCursorTransform(const Mat3x2& m)
    {
        m_cursorTransforms.set(m);
        ApplyCursorTransform(m_mouse, m_cursorTransforms.combined());
    }

    // Replaces the whole stack in one go, so a caller holding a copy can put back an earlier
    // state.
    void CInput::setCursorTransformStack(const TransformStack& stack)
    {
        m_cursorTransforms = stack;
        ApplyCursorTransform(m_mouse, m_cursorTransforms.combined());
    }

    void CInput::updateCursorRay()
    {
        // Needs the scene target's size and the deferred renderer's camera: without a device
        // (or before the renderer exists) the ray keeps what it was.
        IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
        IDeferredRenderer* renderer = g_engine ? g_engine->deferredRenderer : nullptr;
        Core11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
        // An empty target has no usable pixel-to-view scale, so the previous ray is kept.
        if (!targets || !renderer || targets->size().width <= 0 || targets->size().height <= 0)
            return;
        const Mat4x4& inverse = renderer->getMatrices().inverseViewProjection;
        const Vec2 client{ static_cast<double>(m_mouse.clientPos.x), static_cast<double>(m_mouse.clientPos.y) };
        // The matrix is handed over as a pointer to its first element, so its rows must lie
        // contiguously in memory.
        m_mouse.cursorRay = ComputeCursorRay(client, targets->size(), &inverse.r[0].x, renderer->getCamera().eye);
    }

    // Counts single notches only; any other value, 0 included, is ignored. Steps of 1, 1 and -1
    // between two updates reach updateMouse as 1.
    void CInput::onWheel(int32 step)
    {
        if (step == 1 || step == -1)
            m_wheelSteps.fetch_add(step);
    }

    void CInput::onWheelH(int32 step)
    {
        if (step == 1 || step == -1)
            m_wheelHSteps.fetch_add(step);
    }

    // Converts a touch message into the list that updateMouse follows. The events are prepared
    // before the lock is taken, to keep it short.
    void CInput::onTouch(const tagTOUCHINPUT* inputs, uint32 count)
    {
        std::vector<TouchEvent> events(count);
        for (uint32 i = 0; i < count; ++i)
            events[i] = TouchEvent{ static_cast<int32>(inputs[i].dwID), (inputs[i].dwFlags & TOUCHEVENTF_UP) != 0 };

        std::lock_guard<std::mutex> lock(m_mouse.touchMutex);
        // The list is replaced, not extended, so it describes just the contacts of the latest
        // message.
        m_mouse.rawTouches.clear();
        ChooseFollowedTouch(m_mouse.followedTouch, events);
        for (uint32 i = 0; i < count; ++i)
        {
            // TOUCHINPUT positions are in hundredths of a screen pixel.
            const Point screen{ inputs[i].x / 100, inputs[i].y / 100 };
            const Point client = ToClient(m_window, screen);
            m_mouse.rawTouches.push_back(RawTouch{ client.x, client.y, screen.x, screen.y, events[i].id });
        }
    }

    void CInput::onChar(uint32 character)
    {
        std::lock_guard<std::mutex> lock(m_typedMutex);
        // Stores one UTF-16 unit: wchar_t has 16 bits on Windows, so higher bits of the argument
        // are cut off.
        m_typed.push_back(static_cast<wchar_t>(character));
    }

    String CInput::getCharacters() const { return m_characters; }

    // XInput knows users 0 to 3. The motors keep running at the given speeds until another call
    // changes them, so stopping them takes a call with 0, 0.
    void CInput::setVibration(uint32 user, uint16 left, uint16 right)
    {
        if (!m_xinputs.available || user >= 4)
            return;
        XINPUT_VIBRATION vibration{ left, right };
        m_xinputs.XInputSetState(user, &vibration);
    }

    void CInput::setDeadZone(uint32 user, uint32 which, const DeadZone& zone)
    {
        DeadZone* target = FindDeadZone(m_xinputs, user, which);
        // An unknown user or selector, or an unusable zone, leaves the present setting as it was,
        // without a report to the caller.
        if (target && IsUsableDeadZone(zone))
            *target = zone;
    }

    // The facades.

    bool Key::pressed() const { return KeyDown(*GetInput(), *this, true); }
    // True only in the frame where the key goes down: down in the current sample and up in the
    // previous one.
    bool Key::clicked() const { return KeyDown(*GetInput(), *this, true) && !KeyDown(*GetInput(), *this, false); }
    bool Key::released() const { return !KeyDown(*GetInput(), *this, true) && KeyDown(*GetInput(), *this, false); }

    bool Rect::mouseOver() const
    {
        return Intersects(RectF(x, y, w, h), GetInput()->mouse().posF);
    }

    bool Rect::leftClicked() const { return MouseL.clicked() && mouseOver(); }
    bool Rect::leftPressed() const { return MouseL.pressed() && mouseOver(); }
    // Looks only at where the cursor is on release; the press may have begun outside the
    // rectangle.
    bool Rect::leftReleased() const { return MouseL.released() && mouseOver(); }

    namespace Mouse
    {
        Point Pos() { return GetInput()->mouse().pos; }
        Vec2 PosF() { return GetInput()->mouse().posF; }
        int32 Wheel() { return GetInput()->mouse().wheel; }
        // Returns a reference to the live state, which the next update overwrites; copy it to
        // compare frames.
        const MouseState& GetState() { return GetInput()->mouse(); }
        bool IsOverClient() { return GetInput()->mouse().cursorOverClient; }
        void SetTransform(const Mat3x2& transform) { GetInput()->setCursorTransform(transform); }
    }

    namespace Input
    {
        bool AnyKeyClicked() { return GetInput()->keyboard().anyClicked; }
    }
}
