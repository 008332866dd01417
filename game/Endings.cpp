// How the week ends: the fifth-day ending, the bad picture sequence, or the true ending with the
// mother's speech, the staff roll and the closing text; each followed by the unlock pass.
#include "game/Room.hpp"

#include "engine/runtime/system/System.hpp"
#include "game/GameEffects.hpp"
#include "game/MyMovie.hpp"
#include "game/YesNoDialog.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace zarn::game
{
    namespace
    {
        const wchar_t* const ShoutedLine = L"×××！！";
        // Spoken in steps 2 to 11 of SpeechStep, one line a step.
        const wchar_t* const FirstBlock[10] = {
            L"ごめんね。ずっと ひとりに して ごめんね。",
            L"おしごと、やすみを もらったの。",
            L"きょうから しばらく いっしょに いられる。",
            L"ドアの まえに ね、おとなりの おじいさんが いたの。",
            L"ずっと しんぱいして くれてたって。",
            L"しやくしょの ひとも きてくれるって。",
            L"おかあさん、ちゃんと きくから。",
            L"にっきも、ぜんぶ よむから。",
            L"おにいちゃんの ことも おしえて。",
            L"ただいま。",
        };
        const wchar_t* const SecondBlock[2] = {
            L"おそく なって ごめんね。",
            L"あしたは いっしょに ごはんを つくろうね。",
        };

        // The sequence is handed back paused; the ending that asked for it calls resume() once its
        // opening veil has cleared.
        std::unique_ptr<MyMovie> MakeSequence(Room& room, const wchar_t* folder, const wchar_t* name)
        {
            auto movie = std::make_unique<MyMovie>(room.run.archive, folder, name, L"png",
                                                   Vec2(room.cx, room.cy - 0.08 * room.H));
            movie->scale = room.s;
            movie->paused = true;
            movie->overlay = ArchiveTexture(room.run, L"Assets/trueend/waku.png");
            return movie;
        }

        void BadStart(Room& room)
        {
            room.run.music->room.stop(Duration(1.0));
            System::Sleep(2000);
        }

        // The mark keeps 46 from the right edge of the outer message box; the height comes from
        // the caller, since each ending draws its text elsewhere.
        Point NextMarkAt(const Room& room, int32 y)
        {
            const Rect& outer = room.messageOuter;
            return Point{ outer.x + outer.w - 46, y };
        }

        // One step of the mother's speech while the sequence stands paused.
        void SpeechStep(Room& room, MyMovie& movie, int32& step)
        {
            // The step moves on only when setText() returns true, so a refused text is tried again
            // later: at once in steps 0, 2 and 13, at the next click in the others.
            MessageWindow& window = room.message();
            const bool click = Clicked();
            switch (step)
            {
            case 0:
                if (window.setText(ShoutedLine))
                    step = 1;
                break;
            case 1:
            case 12:
            case 15:
                // The ends of the three passages: after the shout, the first block and the second.
                // A click empties the window and lets the pictures run on; the next step waits
                // until the sequence is paused again, because the caller tests that. After step 15
                // the step is 16, which matches nothing, so the speech is over.
                if (click && window.setText(L""))
                {
                    step += 1;
                    movie.resume();
                }
                break;
            case 2:
                if (window.setText(FirstBlock[0]))
                    step = 3;
                break;
            case 13:
                if (window.setText(SecondBlock[0]))
                    step = 14;
                break;
            case 14:
                if (click && window.setText(SecondBlock[1]))
                    step = 15;
                break;
            default:
                // Step 3 shows FirstBlock[1] and step 11 FirstBlock[9], the last line; that leaves
                // step 12, whose click clears it. Changing the number of lines means moving the
                // later steps too.
                if (step >= 3 && step <= 11 && click && window.setText(FirstBlock[step - 2]))
                    step += 1;
                break;
            }
        }

        void ClosingText(Room& room)
        {
            GameRun& run = room.run;
            MessageWindow& window = room.message();
            TextDocument closing;
            closing.load(run.archive, L"Assets/trueend/ending.txt");
            window.clear();
            // k counts down the frames before the first paragraph, which comes by itself at k ==
            // 10; clicks before that bring up no text.
            int32 k = 100;
            System::Update();
            System::Sleep(1000);
            while (System::Update())
            {
                const bool click = Clicked();
                // Tested before the next paragraph is fetched, so the last one stays on screen
                // until it gets a click of its own.
                if (click && closing.cursor >= closing.lineCount && window.setText(L""))
                    break;
                window.draw(room.cycle.uiFont, room.cx / 6, room.cy + 58 * room.H / 200, run.textColour, false);
                if (!window.text.empty())
                    window.drawNextMark(NextMarkAt(room, room.cy + 44 * room.H / 100), run.textColour);
                // Below 10 a paragraph needs a click. The old text must be cleared first; if that
                // is refused, nextParagraph() is not called and no lines are lost.
                if (k <= 10 && (k == 10 || click) && window.setText(L""))
                    window.setText(closing.nextParagraph(3));
                k = std::max(k - 1, 0);
            }
        }
    }

    void RunStaffRoll(Room& room)
    {
        GameRun& run = room.run;
        PointFiltering pointFiltering;
        const Texture roll = ArchiveTexture(run, L"Assets/stuffed_roll.png");
        run.music->staffRoll.fadeIn(10);
        // Positions are counted in half roll heights: o falls from R, and y is o * s throughout.
        // With the centre drawn at y / 4, the roll starts with its top edge at the top of the
        // screen.
        const int32 R = 2 * roll.height();
        const int32 s = room.s;
        int32 o = R;
        int32 y = R * s;
        int32 f = 0;
        while (System::Update())
        {
            roll.scale(s, s).drawAt(Vec2(room.cx, y / 4), run.white);
            // Fades out over the last ninth of R. For a roll 900 high R is 1800: the veil starts
            // below o = -1000, is 3 at -1002 and reaches 255 at -1200, where the loop is about to
            // end. The max() keeps a tiny image from dividing by zero.
            if (o < (-5 * R) / 9)
                DrawVeil(run, room.cycle, 255 - ((6 * R) / 9 + o) * 255 / std::max(R / 9, 1));
            // o is R - f here, so this is 2.5 * (100 - f): the veil thins from 250 to 2 as f goes
            // from 0 to 99.
            if (f < 100)
                DrawVeil(run, room.cycle, static_cast<int32>(2.5 * (100 - R + o)));
            if (Clicked() && YesNoDialog(L"スタッフロールをスキップしますか？"))
                break;
            o -= 3;
            y -= 3 * s;
            f += 3;
            if (o < (-6 * R) / 9)
                break;
        }
        run.music->staffRoll.stop(Duration(1.0));
    }

    void RunFifthDayEnding(Room& room)
    {
        GameRun& run = room.run;
        BadStart(room);
        run.music->badEnd.fadeIn(35);
        System::Sleep(2000);
        MessageWindow& window = room.message();
        window.setText(L"その後、あなたがめざめることはなかった");
        // Counts down one a frame: text alone until 63, a wait there for a click, then the fade.
        int32 c = 180;
        while (System::Update())
        {
            c = std::max(c - 1, 0);
            if (c < 1)
                break;
            window.draw(room.cycle.uiFont, room.cx, room.cy, run.textColour, true);
            // The outer box of a window centred on the centre: its mark below the text.
            window.drawNextMark(NextMarkAt(room, room.cy + room.messageOuter.h - 12), run.textColour);
            // Goes from 7 at c = 62 to 251 at c = 1, the last frame drawn.
            if (c < 63)
                DrawVeil(run, room.cycle, 255 - 4 * c);
            if (c == 63)
            {
                // Without a click c is put back to 64 and the next frame brings it to 63 again,
                // which holds the text. Clicks made before 63 is reached do not count.
                if (Clicked())
                    run.music->badEnd.stop(Duration(1.0));
                else
                    c = 64;
            }
        }
        RunUnlockPass(run, room.cycle, room.chosenObjects);
    }

    void RunBadSequence(Room& room)
    {
        GameRun& run = room.run;
        BadStart(room);
        System::Sleep(500);
        auto movie = MakeSequence(room, L"Assets/badend/", L"badend");
        run.music->wind.fadeIn(20);
        int32 c = 330;
        while (System::Update())
        {
            c = std::max(c - 1, 0);
            if (c < 1)
                break;
            // The first 76 frames, c from 329 down to 254, draw neither picture nor veil.
            if (c >= 254)
                continue;
            movie->update();
            // One formula for both fades: 252 at c = 253, 0 at 127, where the sequence plays, and
            // 252 again at c = 1.
            DrawVeil(run, room.cycle, 2 * std::abs(127 - c));
            if (c == 128)
                movie->resume();
            // Holds the count while the pictures run. The decrement at the top of the loop makes
            // this 127 again before the test for 128, so resume() is called just once.
            if (c == 127 && !movie->hasEnded())
                c = 128;
        }
        movie.reset();
        run.music->wind.stop(Duration(1.0));
        RunUnlockPass(run, room.cycle, room.chosenObjects);
    }

    void RunTrueEnding(Room& room)
    {
        GameRun& run = room.run;
        const int32 H = room.H;
        const int32 cx = room.cx;
        const int32 cy = room.cy;
        run.music->room.stop(Duration(1.0));
        System::Sleep(2500);
        auto movie = MakeSequence(room, L"Assets/trueend/", L"trueend");
        int32 speech = 0;
        MessageWindow& window = room.message();
        window.clear();
        run.music->wind.fadeIn(20);

        int32 c = 380;
        while (System::Update())
        {
            c = std::max(c - 1, 0);
            window.draw(room.cycle.uiFont, cx / 7, cy + 62 * H / 200, run.textColour, false);
            if (!window.text.empty())
                window.drawNextMark(NextMarkAt(room, cy + 45 * H / 100), run.textColour);
            // The sequence is also paused before its first resume() at c == 128; the bound on c
            // keeps the speech from starting then.
            if (movie->paused && c < 128)
                SpeechStep(room, *movie, speech);
            if (c < 254)
            {
                movie->update();
                if (c >= 128)
                    DrawVeil(run, room.cycle, 2 * (c - 127));
                // From here c stands at 127 in each frame, set back to 128 below, until the
                // sequence has ended. Later pauses are lifted by SpeechStep alone.
                if (c == 128)
                {
                    movie->resume();
                    continue;
                }
                if (c == 127)
                {
                    if (movie->hasEnded())
                        break;
                    c = 128;
                }
            }
            if (c < 2)
                break;
        }

        // The lead-in to the staff roll: rising effects over the last picture as it fades.
        c = 322;
        while (System::Update())
        {
            // Eight bursts, at c = 300, 275 and so on down to 125. Their start height climbs with
            // c, from about 0.97 H to 0.40 H.
            if (c % 25 == 0 && c >= 111)
            {
                const Vec2 base(0, static_cast<int32>(H * c * 1.04 / 322));
                room.effects.add<effRiseParticles>(base);
                room.effects.add<effSteamLine>(base);
            }
            movie->update();
            // Drawn before the effects, so it darkens the picture beneath them; the second veil
            // below comes after them and covers both, from 2 at c = 99 to 252 at c = 1.
            if (c < 252)
                DrawVeil(run, room.cycle, 252 - c);
            room.effects.update();
            if (c == 100)
                run.music->wind.stop(Duration(1.0));
            if (c < 100)
                DrawVeil(run, room.cycle, static_cast<int32>(2.55 * (100 - c)));
            c = std::max(c - 1, 0);
            if (c < 1)
                break;
        }

        System::Update();
        System::Sleep(1500);
        RunStaffRoll(room);
        ClosingText(room);
        System::Update();
        System::Sleep(500);
        // The sequence is destroyed before the unlock pass begins, as in RunBadSequence.
        movie.reset();
        RunUnlockPass(run, room.cycle, room.chosenObjects);
    }
}
