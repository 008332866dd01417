// The game's flow: start-up, the splash, then title cycles until one ends the game.
#include "game/Game.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/window/MessageBox.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/window/Window.hpp"
#include "game/SaveFile.hpp"

namespace zarn
{
    namespace
    {
        using namespace game;

        // The fonts, the full-window rectangle and the message window of one title cycle, at
        // the window scale of the run.
        void MakeCycle(const GameRun& run, Cycle& cycle)
        {
            // Has to come first: the sizes, the centre and the fonts below are taken from the
            // resized window.
            Window::Resize(240 * run.windowScale, 192 * run.windowScale, true);
            cycle.W = Window::Width();
            cycle.H = Window::Height();
            cycle.centre = Window::Center();
            // Sizes follow the window's height and are cut to whole numbers: at scale 3 the height
            // is 576, which gives 15 here and 11 for the small font.
            cycle.uiFont = Font(cycle.H * 13 / 480, L"メイリオ");
            cycle.smallFont = Font(static_cast<int32>(cycle.H * 9.8 / 480.0), L"メイリオ");
            cycle.fullWindow = Rect(0, 0, cycle.W, cycle.H);
            cycle.message = MessageWindow();
            const int32 s = run.windowScale;
            // A triangle pointing down, in whole pixels: at scale 3 its corners are (0, 0), (20,
            // 0) and (10, 10).
            cycle.message.mark = zarn::Polygon({ Vec2(0, 0), Vec2(20 * s / 3, 0), Vec2(10 * s / 3, 10 * s / 3) });
        }
    }

    void game::RunGame(const String& archivePath)
    {
        GameRun run;
        Window::SetTitle(L"Hollowpane");
        Graphics::SetBackground(run.backgroundColour);

        run.archive = FileArchive(archivePath);
        if (!run.archive.isOpened())
        {
            MessageBox::Show(L"Assets.zrc のロードに失敗しました。");
            return;
        }
        for (int32 i = 0; i < TipCount; ++i)
            run.tipTitles[i] = game::TipTitles[i];
        // The result is not needed: without a readable file the flags are all 0, and the game
        // starts with every tip locked.
        ReadTipFlags(SaveFilePath, run.tipFlags);
        run.music = MakeMusic(run.archive);
        RegisterSoundEffects();

        Window::Resize(720, 576, true);
        RunSplash(run);

        if (System::Update())
        {
            for (;;)
            {
                // Built anew on every pass, so fonts, message window and window size match the
                // scale the run holds at that moment.
                Cycle cycle;
                MakeCycle(run, cycle);
                bool leave = false;
                switch (RunTitle(run, cycle))
                {
                case 0:
                    leave = RunWeek(run, cycle) == Outcome::EndGame;
                    // Stops the room's music whichever way the week ended, before the next title
                    // or the end of the game.
                    run.music->room.stop(Duration(1.0));
                    break;
                case 1:
                    leave = RunTipsViewer(run, cycle) == Outcome::EndGame;
                    break;
                case 2:
                    leave = true;
                    break;
                default:
                    break;
                }
                // Values other than 0 to 2 from the title fall through to here and simply start
                // another cycle.
                if (leave || !System::Update())
                    break;
            }
        }
        // Releases the music while the run and its archive still exist.
        run.music.reset();
    }
}
