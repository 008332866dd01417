// The input component's sampling rules.
#include "engine/runtime/input/InputSampling.hpp"

#include <cmath>

namespace zarn
{
    // Turns raw key, touch and pad readings into the state of one frame. KeyTaps gathers presses
    // and releases between two samples, and ApplyKeyTaps writes the set that take returns into the
    // platform's key bytes. It compares them with state.current as the last sample left it, so it
    // has to run before SampleKeyboard on the same bytes. For the cursor, FollowTouches sets the
    // raw client positions and MapMousePositions carries them through the stored inverse
    // transform. KeyDown answers from the current and previous states that sampling leaves behind.
    const uint8 AnyKeyList[109] = {
        3, 8, 9, 12, 13, 16, 17, 18, 19, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 45, 46,
        160, 161, 162, 163, 164, 165,
        48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
        65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90,
        96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
        144,
        112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,
        186, 187, 188, 189, 190, 191, 192,
        219, 220, 221, 222,
        226,
        176, 177, 178, 179,
    };

    void SampleKeyboard(KeyboardState& state, const uint8* keys, uint32 nowMs)
    {
        for (int i = 0; i < 256; ++i)
        {
            // The last sample moves to previous before it is overwritten. Clicks and releases are
            // the difference between the two arrays, so a second call in one frame would lose
            // them.
            state.previous[i] = state.current[i];
            // Only bit 7 counts: 0x81 gives 1, while 0x01, a toggled key that is up, gives 0.
            state.current[i] = keys ? static_cast<uint8>((keys[i] >> 7) & 1) : 0;
        }
        // Run on both paths: when the window loses the foreground, the keys it held go up here and
        // their watches restart from zero on the next press.
        for (int i = 0; i < 256; ++i)
        {
            const bool now = state.current[i] != 0;
            const bool before = state.previous[i] != 0;
            if (now && before)
                state.durations[i] = state.watches[i].elapsed(nowMs);
            else if (now)
            {
                // start works only on a paused watch, which the reset at release guarantees. A
                // press first sampled at 1000 has duration 0, then 16 at 1016; if it reads up at
                // 1032, the 16 stays.
                state.watches[i].start(nowMs);
                state.durations[i] = 0;
            }
            else if (before)
                state.watches[i].reset(); // durations keeps the length of the press
        }

        state.downKeys.clear();
        state.anyClicked = state.anyPressed = state.anyReleased = false;
        for (const uint8 code : AnyKeyList)
        {
            const bool now = state.current[code] != 0;
            const bool before = state.previous[code] != 0;
            // A key that went up in this sample passes too, so downKeys also holds keys that were
            // just released.
            if (!now && !before)
                continue;
            state.downKeys.push_back(code);
            state.anyClicked |= now && !before;
            state.anyPressed |= now;
            state.anyReleased |= before && !now;
        }
    }

    void KeyTaps::down(uint8 code)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_down.set(code);
    }

    void KeyTaps::up(uint8 code)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An up without a down since the last take ends a press that began before that take, so it
        // is no tap. Several taps of one key between two takes leave a single bit.
        if (m_down.test(code))
            m_tapped.set(code);
    }

    std::bitset<256> KeyTaps::take()
    {
        // Copying and clearing happen under one lock, so an event counts wholly before this take
        // or wholly after it. Clearing m_down as well keeps a hold that spans the take from
        // counting as a tap at its release.
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::bitset<256> tapped = m_tapped;
        m_down.reset();
        m_tapped.reset();
        return tapped;
    }

    void ApplyKeyTaps(uint8* keys, const KeyboardState& state, const std::bitset<256>& tapped, KeyTapCarry& carry)
    {
        for (int i = 0; i < 256; ++i)
        {
            const auto code = static_cast<size_t>(i);
            const bool down = (keys[i] & 0x80) != 0;
            // state.current is still the last sample here, not the one being prepared.
            const bool wasDown = state.current[i] != 0;
            const bool tap = tapped.test(code) || carry.pending.test(code);
            const bool fromTap = carry.fromTap.test(code);
            // Both marks are used up here and set again only by the branches below, so what is
            // carried lasts one sample unless it is renewed.
            carry.fromTap.reset(code);
            carry.pending.reset(code);
            if (fromTap && down && wasDown)
            {
                // The tap went up before the last sample, so this is a new press: the tap's
                // release first, the press's click in the next sample.
                keys[i] &= 0x7F;
                carry.pending.set(code);
            }
            else if (tap && !down && !wasDown)
            {
                // The byte is changed for this sample only. If the platform still reads the key as
                // up next time, that sample shows the release. Taps before two samples in a row
                // therefore read down, up, down, the second one waiting in pending.
                keys[i] |= 0x80;
                carry.fromTap.set(code);
            }
            else if (tap && !down)
                carry.pending.set(code); // this sample shows the release of the last one's press
            // A tap while the state shows the key down is that press's click, or lies within a hold.
        }
    }

    void ChooseFollowedTouch(Optional<int32>& followed, std::span<const TouchEvent> events)
    {
        for (const TouchEvent& event : events)
        {
            // A lift earlier in the list makes room for a later event: with 5 followed, up 5 and
            // then a move of 7 ends with 7 followed.
            if (!followed && !event.up)
            {
                followed = event.id;
                return;
            }
            // Only the followed finger's lift ends the following: another finger leaving must not
            // release the left button.
            if (event.up && followed && *followed == event.id)
                followed = none;
        }
    }

    void FollowTouches(MouseState& mouse, const std::vector<TouchPoint>& oldTouches)
    {
        for (const RawTouch& raw : mouse.rawTouches)
        {
            const Point client{ raw.clientX, raw.clientY };
            const Point screen{ raw.screenX, raw.screenY };
            if (raw.id == *mouse.followedTouch)
            {
                mouse.screenPos = screen;
                mouse.clientPos = client;
            }
            TouchPoint point;
            point.client = client;
            point.screen = screen;
            point.id = raw.id;
            // A finger without an entry in oldTouches keeps the previous positions a new
            // TouchPoint starts with.
            for (const TouchPoint& old : oldTouches)
            {
                if (old.id == raw.id)
                {
                    point.previousClient = old.client;
                    point.previousScreen = old.screen;
                    break;
                }
            }
            // Points are appended and touches is not cleared here, so the caller has to empty it
            // first or the points of the last frame stay.
            mouse.touches.push_back(point);
        }
        // Taken after the loop, when clientPos may have moved. If no raw touch has the followed
        // id, clientPos keeps its old value.
        mouse.midClientPos = Midpoint(mouse.clientPos, mouse.previousClientPos);
    }

    namespace
    {
        void Map(const Mat3x2& inverse, const Point& raw, Point& out, Vec2& outF)
        {
            const Float2 mapped = inverse.transformPoint(Float2{ static_cast<float32>(raw.x),
                                                                 static_cast<float32>(raw.y) });
            outF = Vec2(mapped.x, mapped.y);
            out = Point{ static_cast<int32>(mapped.x), static_cast<int32>(mapped.y) };
        }
    }

    void MapMousePositions(MouseState& mouse)
    {
        Map(mouse.inverse, mouse.clientPos, mouse.pos, mouse.posF);
        Map(mouse.inverse, mouse.previousClientPos, mouse.previousPos, mouse.previousPosF);
        Map(mouse.inverse, mouse.midClientPos, mouse.midPos, mouse.midPosF);
    }

    void ApplyCursorTransform(MouseState& mouse, const Mat3x2& m)
    {
        // The early return also skips the mapping, so new raw positions need their own call to
        // MapMousePositions.
        if (m == mouse.transform)
            return;
        mouse.transform = m;
        // Stored before the mapping, which reads mouse.inverse.
        mouse.inverse = m.inverse();
        MapMousePositions(mouse);
    }

    Ray ComputeCursorRay(const Vec2& client, const Size& target, const float inverseViewProjection[16],
                         const Vec3& eye)
    {
        // For a target 800 wide, x = 0 gives -1, 400 gives 0 and 800 gives 1. The y line is
        // negated because client y grows downward: the top edge gives 1.
        const float32 ndcX = static_cast<float32>(client.x / (0.5 * target.width) - 1.0);
        const float32 ndcY = static_cast<float32>(-(client.y / (0.5 * target.height) - 1.0));
        const float32 in[4] = { ndcX, ndcY, 1.0f, 1.0f };
        float32 out[4] = {};
        for (int column = 0; column < 4; ++column)
        {
            for (int row = 0; row < 4; ++row)
                out[column] += in[row] * inverseViewProjection[row * 4 + column];
        }
        // Dividing by the fourth component undoes the perspective scaling; without it the point
        // would not lie in world space.
        const Vec3 far{ out[0] / out[3], out[1] / out[3], out[2] / out[3] };
        const Vec3 d{ far.x - eye.x, far.y - eye.y, far.z - eye.z };
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return Ray{ eye, Vec3{ d.x / length, d.y / length, d.z / length } };
    }

    bool KeyDown(const IZarnetInput& input, const Key& key, bool current)
    {
        switch (key.device)
        {
        case 0:
            return (current ? input.keyboard().current : input.keyboard().previous)[key.code] != 0;
        case 1:
        {
            const std::vector<GamepadState>& pads = input.gamepads();
            if (key.index >= pads.size())
                return false;
            const GamepadState& pad = pads[key.index];
            // Bit 7 of the code picks the hat instead of the buttons: 0x82 is direction 2, down.
            if (key.code & 0x80)
            {
                const uint32 direction = key.code & 0x7F;
                return direction < 4 && (current ? pad.pov : pad.previousPov)[direction];
            }
            // Shifting a 32-bit word by 32 or more is undefined, so such codes stop here.
            if (key.code >= 32)
                return false;
            const uint32 word = current ? pad.info.dwButtons : pad.previousButtons;
            return (word >> key.code) & 1u;
        }
        case 2:
        {
            if (key.index >= 4 || key.code >= 16)
                return false;
            const XInputState& pad = input.xinputs().controllers[key.index];
            const uint32 word = current ? pad.state.wButtons : pad.previousButtons;
            return (word >> key.code) & 1u;
        }
        default:
            return false;
        }
    }
}
