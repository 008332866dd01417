// The splash (the maker's logo once after start-up) and the title screen of every title cycle.
#include "game/Game.hpp"

#include "engine/foundation/Random.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/assets/Effect.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/window/Window.hpp"
#include "game/GameEffects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zarn::game
{
    void RunSplash(GameRun& run)
    {
        const Texture logo = ArchiveTexture(run, L"Assets/circleLogo.png");
        PointFiltering pointFiltering;
        int32 c = 80;
        while (System::Update())
        {
            c -= 1;
            if (Clicked())
                c -= 205;
            if (c <= -110)
                break;
            const int32 alpha = std::abs(c) > 30 ? 345 - 3 * std::abs(c) : 255;
            const Point centre = Window::Center();
            logo.scale(0.5, 0.5).drawAt(Vec2(centre.x, centre.y), WithAlpha(run.white, alpha));
        }
    }

    namespace
    {
        // The title menu: up to three entries; "Tips" only once a tip is unlocked, and without
        // it the other two share the first row's height and the row below.
        struct TitleMenu
        {
            TitleMenu(const GameRun& run, const Cycle& cycle);

            Font font;
            String entries[3] = { L"はじめる", L"Tips", L"おわる" };
            int32 unlocked = 0; // the number of unlocked tips
            Rect rects[3];
        };

        TitleMenu::TitleMenu(const GameRun& run, const Cycle& cycle)
            : font(cycle.H * 14 / 480, L"メイリオ"), unlocked(run.tipFlags.count(1))
        {
            const int32 H = cycle.H;
            const int32 cx = cycle.centre.x;
            const int32 cy = cycle.centre.y;
            for (int32 i = 0; i < 3; ++i)
            {
                const int32 x = static_cast<int32>(0.8 * cx);
                const int32 w = static_cast<int32>(0.4 * cx);
                const int32 h = H / 16;
                const int32 y = unlocked >= 1 ? static_cast<int32>(cy + (1.8 + i) * (H / 13))
                                              : static_cast<int32>(cy + (1.6 + i / 2) * (H / 10));
                rects[i] = Rect(x, y, w, h);
            }
        }

        // One frame of the menu: the entries, the frame of the one under the mouse and the
        // maker's line. A clicked entry becomes the selection; "おわる" leaves at once (true),
        // another plays the choice sound and starts the fade-out's countdown.
        bool MenuFrame(const GameRun& run, const Cycle& cycle, const TitleMenu& menu, int32& selection,
                       int32& countdown)
        {
            for (int32 i = 0; i < 3; ++i)
            {
                if (i == 1 && menu.unlocked < 1)
                    continue;
                const Rect& r = menu.rects[i];
                menu.font(menu.entries[i]).drawAt(Vec2(r.x + r.w / 2, r.y + r.h / 2), run.textColour);
                if (r.mouseOver())
                    r.drawFrame(2.0, 0.0, run.hoverColour);
                if (r.leftClicked())
                {
                    selection = i;
                    if (i == 2)
                        return true;
                    PlaySoundEffect(L"seChoseMenu");
                    countdown = 127;
                }
            }
            const int32 cx = cycle.centre.x;
            const int32 cy = cycle.centre.y;
            cycle.smallFont(L"Presented by Vorrel")
                .drawAt(Vec2(static_cast<int32>(1.7 * cx), static_cast<int32>(1.95 * cy)), run.textColour);
            return false;
        }

        // One frame of the fade-out after a selection (a click ends it); true when it is over,
        // the title music stopped unless the tips viewer follows.
        bool FadeOutFrame(GameRun& run, const Cycle& cycle, int32 selection, int32& countdown)
        {
            if (Clicked())
                countdown = 0;
            DrawVeil(run, cycle, 255 - 2 * countdown);
            if (countdown != 0)
                return false;
            if (selection != 1)
                run.music->title.stop(Duration(1.0));
            System::Update();
            return true;
        }

        // The rising particles and steam lines behind the title, drawn on a soft layer, and the
        // counters that add them.
        struct TitleEffects
        {
            Effect effects;
            SoftLayer layer;
            TitleSpawnCounters counters;
        };
    }

    void TitleSpawnCounters::spawn(const Effect& group, int32 H)
    {
        if (particles > 163)
        {
            group.add<effRiseParticles>(Vec2(0, static_cast<int32>(1.04 * H)));
            particles -= Random(142, 163);
        }
        else
        {
            particles += 1;
        }
        if (lines > 95)
        {
            group.add<effSteamLine>(Vec2(0, static_cast<int32>(1.04 * H)));
            lines -= Random(40, 95);
        }
        else
        {
            lines += 1;
        }
    }

    int32 RunTitle(GameRun& run, Cycle& cycle)
    {
        const int32 H = cycle.H;
        if (!run.music->title.isPlaying())
            run.music->title.fadeIn(10);

        const TitleMenu menu(run, cycle);
        const Texture titlePicture = ArchiveTexture(run, L"Assets/titleLogo.png");
        TitleEffects effects;
        int32 countdown = 120;
        int32 selection = -1;

        while (System::Update())
        {
            countdown = std::max(countdown - 1, 0);
            effects.layer.begin(run.backgroundColour);
            effects.effects.update();
            effects.layer.end();
            const double pictureScale = 0.7 * H / 720;
            titlePicture.scale(pictureScale, pictureScale)
                .drawAt(Vec2(cycle.centre.x, static_cast<int32>(0.64 * cycle.centre.y)), run.white);

            if (selection >= 0)
            {
                if (FadeOutFrame(run, cycle, selection, countdown))
                    break;
            }
            else
            {
                if (countdown > 0)
                {
                    // The fade-in; a click shows the menu from the next frame on.
                    DrawVeil(run, cycle, 2 * countdown);
                    if (Clicked())
                        countdown = 0;
                }
                else if (MenuFrame(run, cycle, menu, selection, countdown))
                {
                    return 2;
                }
                if (selection < 0 && KeyF4.clicked())
                {
                    run.windowScale = run.windowScale == 3 ? 2 : 3;
                    return -1;
                }
            }
            effects.counters.spawn(effects.effects, H);
        }
        return selection;
    }
}
