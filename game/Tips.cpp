// The tips viewer (a list of the ten tips and a scrollable page for an unlocked one) and the
// unlock pass after an ending with the save file's write.
#include "game/Game.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/foundation/TextReader.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/runtime/input/Input.hpp"
#include "engine/runtime/window/MessageBox.hpp"
#include "engine/runtime/system/System.hpp"
#include "game/LerpByFraction.hpp"
#include "game/SaveFile.hpp"
#include "game/TextDocument.hpp"

#include <algorithm>

namespace zarn::game
{
    namespace
    {
        const Color Highlight{ 70, 120, 130, 255 };

        String TipLabel(const GameRun& run, int32 tip, bool unlocked)
        {
            return unlocked ? Format(tip) + L" " + run.tipTitles[tip] : Format(tip) + L" Locked";
        }

        void DrawBox(const GameRun& run, const Rect& outer, const Rect& inner)
        {
            outer.drawFrame(run.boxThickness[0], 0.0, run.hoverColour);
            inner.drawFrame(run.boxThickness[1], 0.0, run.hoverColour);
        }

        // Runs a fade of the captured frame over `frames` frames, alpha step per frame.
        void FadeCaptured(const CapturedFrame& captured, const GameRun& run, int32 frames, int32 step)
        {
            // The alpha step * c falls by step each frame and ends at step, not 0: 29 frames of
            // step 8 run from 232 down to 8. A closed window ends the fade early.
            for (int32 c = frames; c >= 1; --c)
            {
                if (!System::Update())
                    return;
                captured.texture().draw(Vec2(0, 0), WithAlpha(run.white, step * c));
            }
        }

        // State shared by the list and the page. The constructor binds only the two references,
        // which must outlive it; RunTipsViewer fills in the rectangles, font, line length and
        // picture before it calls openPage.
        struct Viewer
        {
            Viewer(GameRun& r, Cycle& c) : run(r), cycle(c) {}

            GameRun& run;
            Cycle& cycle;
            Font tipsFont;
            int32 charactersPerLine = 0;
            Rect promptOuter, promptInner, listOuter, listInner;
            Rect rows[TipCount];
            Rect returnButton;
            Texture returnPicture;
            CapturedFrame captured;

            int32 labelSize() const { return cycle.uiFont.size(); }

            void drawReturnButton(const Color& frameColour) const
            {
                const double s = 1.2 * cycle.W / 720;
                returnPicture.scale(s, s).drawAt(Vec2(returnButton.x + returnButton.w / 2.0,
                                                      returnButton.y + returnButton.h / 2.0),
                                                 run.white);
                if (returnButton.mouseOver())
                    returnButton.drawFrame(1.0, 0.0, frameColour);
            }

            void openPage(int32 tip);
        };

        // Shows one tip in its own frame loop until the return button or the closing of the window
        // ends it. The counter c runs from 89 down to 0 and times the opening: above 60 the
        // captured list fades out, below 40 the label moves, below 12 the underline and the page
        // appear.
        void Viewer::openPage(int32 tip)
        {
            const int32 W = cycle.W;
            const int32 H = cycle.H;
            String text;
            {
                TextReader reader(run.archive.load(L"Assets/Tips/" + Format(tip) + L".txt"));
                reader.readAll(text);
            }
            const String wrapped = text.hardWrapped(static_cast<uint32>(charactersPerLine));
            const DrawableText drawable = tipsFont(wrapped);
            // The text is measured first because the image has to be as tall as the wrapped text.
            // It is rendered once, and scrolling then only changes which part of the texture is
            // drawn.
            const Rect region = drawable.region(Point{ 0, 0 }, 1.0);
            Image pageImage(W, std::max(region.h, 0), Color(0, 0, 0, 0));
            drawable.overwrite(pageImage, Point{ 0, 0 }, run.textColour, 1.0);
            const Texture page(pageImage);
            const int32 P = static_cast<int32>(pageImage.height());
            const double V = 0.85 * H;

            Rect arrows[2];
            for (int32 k = 0; k < 2; ++k)
                arrows[k] = Rect(static_cast<int32>(0.92 * W), static_cast<int32>((0.8 * k + 0.08) * H),
                                 static_cast<int32>(0.05 * W), static_cast<int32>(0.05 * H));
            const Rect track(static_cast<int32>(0.92 * W), static_cast<int32>(0.146 * H), static_cast<int32>(0.05 * W),
                             static_cast<int32>(0.715 * H));
            // Reaches 0.03 * H beyond the track at either end, because the handle is centred on
            // its position and sticks out by H / 30 there.
            const Rect grab(static_cast<int32>(0.92 * W), static_cast<int32>(0.116 * H), static_cast<int32>(0.05 * W),
                            static_cast<int32>(0.775 * H));
            int32 c = 90;
            bool dragging = false;
            int32 scroll = 0;
            const Rect& row = rows[tip];
            const Rect& row0 = rows[0];
            const String label = TipLabel(run, tip, true);

            while (System::Update())
            {
                c = std::max(c - 1, 0);
                if (c > 60)
                    captured.texture().draw(Vec2(0, 0), WithAlpha(run.white, 8 * c - 480));

                // Same offset as in RunTipsViewer's list, so the label does not jump when the page
                // takes over; change both together.
                const int32 listY = row.y - labelSize() / 3 + 2;
                int32 y = listY;
                // The squared counter makes the fraction drop quickly at first and slowly near the
                // end: 0.95 at c = 39, 0.25 at c = 20, 0 at c = 0.
                if (c < 40)
                    y = static_cast<int32>(LerpByFraction(listY, 0.33 * (row0.y + 2), c * c / 1600.0));
                cycle.uiFont(label).draw(Vec2(row.x + 2, y), run.textColour);

                if (c < 12)
                {
                    const int32 underlineY = static_cast<int32>(1.3 * (row0.y + 2));
                    Line(Vec2(row.x + 2, underlineY),
                         Vec2(static_cast<int32>((1 - c / 13.0) * row.w + row.x), underlineY))
                        .draw(1.5, run.textColour);
                    page.region(0, scroll, W, std::min(V, double(P)))
                        .draw(Vec2(row.x + 2, static_cast<int32>(1.45 * (row0.y + 2))), WithAlpha(run.white, 255 - 20 * c));
                    // Only a page taller than the view scrolls; this also keeps P - V above zero
                    // for the division that places the handle.
                    if (P > V)
                    {
                        if (arrows[0].leftPressed())
                            scroll -= 5;
                        if (arrows[1].leftPressed())
                            scroll += 5;
                        scroll += 10 * Mouse::Wheel() * run.windowScale;
                        // A click inside grab starts the drag, which then lasts until the button
                        // is released, even if the mouse leaves the strip.
                        if (grab.leftClicked())
                            dragging = true;
                        if (dragging)
                        {
                            // Maps the mouse's height on the track to the scroll range: with H =
                            // 480 the track starts at 70 and is 343 high, so for P - V = 400 a
                            // mouse at y = 241 gives 400 * 171 / 343, cut to 199.
                            if (MouseL.pressed())
                                scroll = static_cast<int32>((P - V) * (Mouse::Pos().y - track.y) / track.h);
                            else
                                dragging = false;
                        }
                        // Clamped after all the inputs, since arrows, wheel and drag can each push
                        // past the ends. The lower bound may go first because P > V keeps the
                        // upper one from being negative.
                        scroll = std::max(scroll, 0);
                        if (scroll + V >= P)
                            scroll = static_cast<int32>(P - V);
                        const Color faint = WithAlpha(run.textColour, 125 - 10 * c);
                        const wchar_t* const marks[2] = { L"▲", L"▼" };
                        for (int32 k = 0; k < 2; ++k)
                            cycle.uiFont(marks[k]).drawAt(Vec2(arrows[k].x + arrows[k].w / 2, arrows[k].y + arrows[k].h / 2),
                                                          arrows[k].mouseOver() ? Highlight : faint);
                        Rect(track.x + W / 30, track.y + static_cast<int32>(track.h * scroll / (P - V)) - H / 30,
                             track.w - W / 15, H / 15)
                            .draw(dragging ? Highlight : faint);
                    }
                }

                drawReturnButton(run.textColour);
                if (returnButton.mouseOver())
                {
                    // The click only requests the capture; the fade starts once take succeeds,
                    // which is tried only while the mouse is over the button.
                    if (Clicked())
                        captured.request();
                    if (captured.take())
                    {
                        FadeCaptured(captured, run, 29, 8);
                        return;
                    }
                }
            }
        }
    }

    Outcome RunTipsViewer(GameRun& run, Cycle& cycle)
    {
        const int32 W = cycle.W;
        const int32 H = cycle.H;
        const int32 cx = cycle.centre.x;
        const int32 cy = cycle.centre.y;
        // The title's fade-out leaves its music playing when the tips viewer follows, so the
        // change of music happens here.
        run.music->title.stop(Duration(1.0));
        run.music->tips.fadeIn(10);

        Viewer viewer(run, cycle);
        viewer.promptOuter = Rect(static_cast<int32>(0.146 * cx), static_cast<int32>(1.52 * cy),
                                  static_cast<int32>(1.71 * cx), static_cast<int32>(0.318 * cy));
        viewer.promptInner = viewer.promptOuter.stretched(-7);
        viewer.listOuter = Rect(static_cast<int32>(0.095 * cx), static_cast<int32>(0.07 * cy),
                                static_cast<int32>(1.82 * cx), static_cast<int32>(1.393 * cy));
        viewer.listInner = viewer.listOuter.stretched(-7);
        const Rect& inner = viewer.listInner;
        // Multiplying before dividing keeps the rounding error from adding up: with inner.h = 325
        // row 9 starts at 292, not at 9 * 32 = 288. The divisor 10 has to change along with
        // TipCount.
        for (int32 i = 0; i < TipCount; ++i)
            viewer.rows[i] = Rect(inner.x, inner.y + (i * inner.h) / 10, inner.w, inner.h / 10).stretched(-6);
        viewer.returnButton = Rect(static_cast<int32>(0.94 * W), static_cast<int32>(0.94 * H),
                                   static_cast<int32>(0.05 * W), static_cast<int32>(0.05 * H));
        int32 countdown = 60;
        cycle.message.clear();
        cycle.message.setText(L"表示するTipsを選んでください");
        viewer.returnPicture = ArchiveTexture(run, L"Assets/returnButton.png");
        int32 selection = -1;

        int32 fontUnit = 0;
        // Supplies both charactersPerLine and fontUnit; no page can be laid out without them, so a
        // failed read ends the game after the message.
        if (!ReadTipSettings(run.archive, viewer.charactersPerLine, fontUnit))
        {
            MessageBox::Show(L"configファイルが読み込めませんでした。");
            System::WaitKey();
            return Outcome::EndGame;
        }
        // The unit is a size for a height of 480, so 14 becomes 21 at H = 720.
        viewer.tipsFont = Font(fontUnit * H / 480, L"メイリオ");

        while (System::Update())
        {
            countdown = std::max(countdown - 1, 0);
            DrawBox(run, viewer.listOuter, viewer.listInner);
            for (int32 i = 0; i < TipCount; ++i)
            {
                const Rect& row = viewer.rows[i];
                const bool unlocked = run.tipFlags.ids[i] != 0;
                if (unlocked && row.mouseOver())
                {
                    row.drawFrame(0.0, 1.0, run.hoverColour);
                    if (Clicked())
                    {
                        PlaySoundEffect(L"seChose");
                        selection = i;
                    }
                }
                cycle.uiFont(TipLabel(run, i, unlocked))
                    .draw(Vec2(row.x + 2, row.y - viewer.labelSize() / 3 + 2), run.textColour);
            }
            DrawBox(run, viewer.promptOuter, viewer.promptInner);
            cycle.message.draw(cycle.uiFont, viewer.promptInner.x + W / 80, viewer.promptInner.y + W / 100,
                               run.textColour, false);
            if (countdown == 0)
                cycle.message.drawNextMark(Point{ viewer.promptOuter.x + viewer.promptOuter.w - 46,
                                                  viewer.promptOuter.y + viewer.promptOuter.h - 12 },
                                           run.textColour);

            // The request is repeated each frame until take succeeds. openPage then runs to its
            // end inside this frame, and resetting both variables afterwards fades the list in
            // again.
            if (selection >= 0)
            {
                viewer.captured.request();
                if (viewer.captured.take())
                {
                    viewer.openPage(selection);
                    selection = -1;
                    countdown = 60;
                }
            }

            viewer.drawReturnButton(run.textColour);
            if (viewer.returnButton.mouseOver())
            {
                // Waiting for the countdown keeps a click during the fade-in from leaving the
                // list; the page's return button uses the same rectangle.
                if (countdown == 0 && Clicked())
                    viewer.captured.request();
                // captured serves both the rows and this button, so a pending selection must keep
                // the button from taking the picture meant for openPage.
                if (selection < 0 && viewer.captured.take())
                {
                    FadeCaptured(viewer.captured, run, 59, 4);
                    run.music->tips.stop(Duration(1.0));
                    return Outcome::Continue;
                }
            }
            // Drawn last so that it covers the whole list; its alpha falls from 251 at countdown
            // 59 to 19 at 1.
            if (countdown > 0)
                DrawVeil(run, cycle, 4 * countdown + 15);
        }
        return Outcome::Continue;
    }

    // Unlocks at most two tips, shows a message for each and then saves the flags. A closed window
    // ends just the current message loop; the remaining steps and the save still run.
    void RunUnlockPass(GameRun& run, Cycle& cycle, const IdList& chosenObjects)
    {
        // The file is read again first: the read at start-up may have failed (the file was held)
        // or another copy of the game may have unlocked tips since. The tips due are the next
        // ones the file does not hold yet.
        MergeTipFlags(SaveFilePath, run.tipFlags);
        for (int32 pass = 0; pass < 2; ++pass)
        {
            const int32 tip = NextDueTip(run.tipFlags, chosenObjects);
            if (tip < 0)
                continue;
            // Set before the next pass, so that NextDueTip is given flags that already hold this
            // tip.
            run.tipFlags.ids[tip] = 1;
            cycle.message.clear();
            const String text = L"Tips 「" + run.tipTitles[tip] + L"」\nを解放しました";
            cycle.message.setText(text);
            const int32 n = static_cast<int32>(text.length());
            System::Update();
            System::Sleep(1000);
            // Four frames per character plus 240. With n = 20 j starts at 320: 319 to 260 pass
            // without text, 259 plays the sound once and brings up the text, and from 59 down to 1
            // the veil's alpha rises from 19 to 251.
            int32 j = 4 * n + 240;
            while (System::Update())
            {
                j -= 1;
                if (j < 1)
                    break;
                if (j >= 4 * n + 180)
                    continue;
                if (j == 4 * n + 179)
                    PlaySoundEffectOneShot(L"seGetTips", 0.3);
                cycle.message.draw(cycle.uiFont, cycle.centre.x, cycle.centre.y, run.textColour, true);
                if (j < 60)
                    DrawVeil(run, cycle, 255 - 4 * j);
            }
            System::Sleep(500);
        }
        // Unlocks the player was just shown would otherwise be lost without a word.
        if (!SaveTipFlags(SaveFilePath, run.tipFlags))
            MessageBox::Show(L"セーブファイルに保存できませんでした。");
    }
}
