#pragma once
// The input component's sampling rules, apart from the platform reads that feed them.

#include "engine/runtime/input/IZarnetInput.hpp"

#include <bitset>
#include <mutex>
#include <span>

namespace zarn
{
    // The keys that count for "any key": 109 codes, no mouse buttons, in this order.
    extern const uint8 AnyKeyList[109];

    // One frame of keyboard sampling at nowMs. keys is the platform's 256-byte key state (bit 7 =
    // down), or null while the window is not in the foreground, when every key reads as up.
    // Held keys time their press; a key that went up, on either path, resets its stopwatch and keeps
    // the length of its press in durations.
    void SampleKeyboard(KeyboardState& state, const uint8* keys, uint32 nowMs);

    // The presses and releases the window procedure saw between two samples of the keyboard, so
    // that a key or button that went down and up again in between still reads as clicked once.
    // down and up run on the UI thread, take on the main thread; the sets are guarded by a lock.
    class KeyTaps
    {
    public:
        void down(uint8 code);
        void up(uint8 code);
        // The keys that went down and then up since the last take; everything seen is forgotten.
        std::bitset<256> take();

    private:
        std::mutex m_mutex;
        std::bitset<256> m_down;   // went down since the last take
        std::bitset<256> m_tapped; // went down and then up since the last take
    };

    // What one sample of the taps leaves for the next: a click that could not be shown yet, and the
    // keys set down from a tap rather than read down from the key state.
    struct KeyTapCarry
    {
        std::bitset<256> pending;
        std::bitset<256> fromTap;
    };

    // Before a sample: each tapped key that reads as up now (bit 7 of keys) and was up in the last
    // sample is set down in keys, so that it is clicked in this frame and released in the next.
    // A tap that comes while the last sample has the key down is kept in carry for the sample after
    // the release. A key set down from a tap that reads down now is pressed again: it reads as up in
    // this sample, the release of the tap, and is clicked in the next.
    void ApplyKeyTaps(uint8* keys, const KeyboardState& state, const std::bitset<256>& tapped, KeyTapCarry& carry);

    // One touch event as the follow choice sees it.
    struct TouchEvent
    {
        int32 id = 0;
        bool up = false;
    };

    // The first event that is not an up event is followed when none is; an up event of the
    // followed id ends the following, and the scan goes on.
    void ChooseFollowedTouch(Optional<int32>& followed, std::span<const TouchEvent> events);

    // The touch branch of the mouse update (caller holds touchMutex, followedTouch is present):
    // the followed touch moves the cursor, every raw touch becomes a TouchPoint with the positions
    // its id had in oldTouches, and the mid position is the average of the previous and new one.
    void FollowTouches(MouseState& mouse, const std::vector<TouchPoint>& oldTouches);

    // (a + b) / 2 per coordinate, truncated toward zero.
    constexpr Point Midpoint(const Point& a, const Point& b) noexcept
    {
        return { (a.x + b.x) / 2, (a.y + b.y) / 2 };
    }

    // The raw positions through the inverse transform, in single precision, widened to double;
    // the integer forms truncate toward zero.
    void MapMousePositions(MouseState& mouse);

    // Stores the cursor transform and its inverse and maps the positions again; nothing when m
    // equals the stored transform float for float.
    void ApplyCursorTransform(MouseState& mouse, const Mat3x2& m);

    // The 3D ray under a client point: the far point of its normalised device position through the
    // inverse view-projection (row-major 4 x 4, row vector, single precision), from the eye.
    Ray ComputeCursorRay(const Vec2& client, const Size& target, const float inverseViewProjection[16],
                         const Vec3& eye);

    // Whether a key is down in this frame (current) or in the previous one: device 0 reads the
    // keyboard by virtual-key code; device 1 a gamepad's button bit (0-31) or hat direction
    // (0x80 + 0-3); device 2 a controller's button bit (0-15). An index or code that no device
    // has reads as up.
    bool KeyDown(const IZarnetInput& input, const Key& key, bool current);
}
