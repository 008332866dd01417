/*
 * Holds the caller inside its own frame loop, polling two keys until one is clicked. Each way out
 * is a break or the end of the loop, so the saved master volume is always put back before the
 * answer is returned.
 */
#include "game/YesNoDialog.hpp"

#include "engine/audio/xaudio2/Sound.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/window/Window.hpp"

namespace zarn
{
    namespace
    {
        constexpr Key KeyZ{ 0, 0, 'Z' };
        constexpr Key KeyX{ 0, 0, 'X' };
    }

    bool YesNoDialog(const String& question)
    {
        // Scales with the window: 14 at a height of 480, 28 at 960.
        const Font font(Window::Height() * 14 / 480, L"UmePlus P Gothic", FontStyle::Regular);
        const double volume = Sound::GetMasterVolume();
        Sound::SetMasterVolume(0.2);
        const Point centre = Window::Center();
        const Color white(255, 255, 255, 255);
        // Stays false for X and for a loop ended by System::Update.
        bool answer = false;
        while (System::Update())
        {
            font.drawAt(question, Vec2(centre.x, static_cast<int32>(centre.y * 0.95)), white, 1.0);
            font.drawAt(L"[Z]:はい　[X]:いいえ", Vec2(centre.x, static_cast<int32>(centre.y * 1.05)), white, 1.0);
            if (KeyZ.clicked())
            {
                answer = true;
                break;
            }
            if (KeyX.clicked())
                break;
        }
        Sound::SetMasterVolume(volume);
        return answer;
    }
}
