// The tips viewer on the game's own frame loops: entering it (the title music stopped, the tips
// music faded in), the list (its veil, boxes, labels, hover frames, the prompt with its next mark,
// the return button and its fade), a tip page (the captured list fading, the title's glide, the
// underline and the page fading in, its scroll by arrows, wheel and thumb, its return fade).
// What a frame shows is recorded by the game's frame listener and the observers of the fonts,
// shapes, pictures and sound calls; the values below are worked out from the viewer's layout at
// W 720, H 576 (cx 360, cy 288) with the test room's UI font of size 24 (s/3 = 8).
#include "tests/platform/game/GameTrace.hpp"
#include "tests/support/ArchiveBuilder.hpp"

#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/window/Window.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::test;
using namespace zarn::game;

namespace
{
    class TipsViewerTimingTest : public GameTraceTest
    {
    };

    const wchar_t* const Titles[TipCount] = {
        L"イマジナリーフレンド", L"男子小学生、公営住宅から転落、自殺か　神奈川",
        L"河口ありさのありありアワー 12月30日放送", L"子どもの貧困", L"ある子供たちの会話",
        L"「まったり亭」ギルドチャット", L"歌詞カードから", L"木曜のノック", L"おにいちゃんへ", L"ある母の話",
    };
    const std::wstring Prompt = L"表示するTipsを選んでください";

    constexpr int W = 720, H = 576, Cx = 360, Cy = 288;
    constexpr int LabelLift = 24 / 3; // s/3 with the UI font of size 24
    const Color Text{ 237, 226, 209, 255 };
    const Color Hover{ 190, 140, 90, 255 }; // the hover-frame colour, made to differ from the text's here
    const Color Highlight{ 70, 120, 130, 255 };

    // The list box, the prompt box and the rows: outer rectangles from the fractions of the centre,
    // inner ones 7 inside, rows the tenths of the list's inner rectangle 6 inside.
    const Rect ListOuter(int(0.095 * Cx), int(0.07 * Cy), int(1.82 * Cx), int(1.393 * Cy)); // 34 20 655 401
    const Rect ListInner(ListOuter.x + 7, ListOuter.y + 7, ListOuter.w - 14, ListOuter.h - 14);
    const Rect PromptOuter(int(0.146 * Cx), int(1.52 * Cy), int(1.71 * Cx), int(0.318 * Cy)); // 52 437 615 91
    const Rect PromptInner(PromptOuter.x + 7, PromptOuter.y + 7, PromptOuter.w - 14, PromptOuter.h - 14);
    const Rect ReturnButton(int(0.94 * W), int(0.94 * H), int(0.05 * W), int(0.05 * H)); // 676 541 36 28

    Rect Row(int i)
    {
        return Rect(ListInner.x + 6, ListInner.y + (i * ListInner.h) / 10 + 6, ListInner.w - 12, ListInner.h / 10 - 12);
    }
    Point Centre(const Rect& r) { return Point{ r.x + r.w / 2, r.y + r.h / 2 }; }

    // The page's scroll bar: the arrows, the track and the grab area.
    Rect Arrow(int k) { return Rect(int(0.92 * W), int((0.8 * k + 0.08) * H), int(0.05 * W), int(0.05 * H)); }
    const Rect Track(int(0.92 * W), int(0.146 * H), int(0.05 * W), int(0.715 * H)); // 662 84 36 411
    const Rect Grab(int(0.92 * W), int(0.116 * H), int(0.05 * W), int(0.775 * H));  // 662 66 36 446
    constexpr double V = 0.85 * H;

    std::wstring Label(int tip, bool unlocked)
    {
        return std::to_wstring(tip) + (unlocked ? L" " + std::wstring(Titles[tip]) : std::wstring(L" Locked"));
    }

    // What the player does frame by frame (the button, the pointer and the wheel), and the frames
    // to read back.
    struct Player
    {
        std::map<int, Press> presses;
        std::map<int, int> wheel;
        std::map<int, Image> screens; // the frames to read back (filled in as they are presented)

        void attach(FrameRecorder& rec)
        {
            rec.player = [this, &rec](int f) {
                if (screens.count(f - 1) && ScreenCapture::HasNewFrame())
                    screens[f - 1] = ScreenCapture::GetFrame();
                if (screens.count(f))
                    ScreenCapture::RequestCurrentFrame();
                const auto steps = wheel.find(f);
                rec.wheel(steps != wheel.end() ? steps->second : 0);
                const auto found = presses.find(f);
                return found != presses.end() ? found->second : Press{};
            };
        }
        // The pointer at p from frame `from` to `to`, the button held over those frames when `held`.
        void hold(int from, int to, Point p, bool held = true)
        {
            for (int f = from; f <= to; ++f)
                presses[f] = Press{ held, {}, p };
        }
    };

    // The test room with the viewer's colours and the next mark of the main message window.
    struct ViewerRoom : TestRoom
    {
        explicit ViewerRoom(const std::vector<int>& unlocked)
        {
            run.hoverColour = Hover;
            for (int32 tip = 0; tip < TipCount; ++tip)
                run.tipFlags.ids[tip] = std::find(unlocked.begin(), unlocked.end(), tip) != unlocked.end() ? 1 : 0;
            cycle.message.mark = zarn::Polygon({ Vec2(0, 0), Vec2(20, 0), Vec2(10, 10) }); // s = 3
        }
    };

    // Runs the viewer as Main does, with the System::Update that follows it (the last fade frame
    // shows there).
    void RunViewer(ViewerRoom& test)
    {
        EXPECT_EQ(RunTipsViewer(test.run, test.cycle), Outcome::Continue);
        System::Update();
    }

    bool Near(double a, double b) { return std::abs(a - b) < 0.01; }
    bool SameColour(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

    // The captured frame drawn over the whole window (its top-left at the origin), or null.
    const PictureDrawn* CapturedPicture(const Seen& s)
    {
        for (const PictureDrawn& p : s.pictures)
            if (Near(p.left(), 0) && Near(p.top(), 0) && p.width() > W / 2)
                return &p;
        return nullptr;
    }
    // The page picture (a texture W wide drawn at the page's place), or null.
    const PictureDrawn* PagePicture(const Seen& s)
    {
        for (const PictureDrawn& p : s.pictures)
            if (p.textureSize.width == W && !Near(p.left(), 0))
                return &p;
        return nullptr;
    }
    bool HasFrame(const Seen& s, double left, double top, double right, double bottom, double thickness,
                  const Color& colour)
    {
        for (const ShapeDrawn* f : ShapesOf(s.shapes, ShapeDrawn::Kind::RectFrame))
            if (Near(f->rect.left, left) && Near(f->rect.top, top) && Near(f->rect.right, right)
                && Near(f->rect.bottom, bottom) && Near(f->thickness, thickness) && SameColour(f->colour, colour))
                return true;
        return false;
    }
    // A frame drawn with inner thickness `in` and outer `out` around r.
    bool HasFrameOf(const Seen& s, const Rect& r, double in, double out, const Color& colour)
    {
        return HasFrame(s, r.x + in, r.y + in, r.x + r.w - in, r.y + r.h - in, in + out, colour);
    }
    std::vector<SoundCall> CallsFor(const Seen& s, uint32 sound)
    {
        std::vector<SoundCall> calls;
        for (const SoundCall& c : s.soundCalls)
            if (c.sound == sound)
                calls.push_back(c);
        return calls;
    }
    std::string Calls(const std::vector<SoundCall>& calls)
    {
        const char* const kinds[] = { "play", "one-shot", "stop", "volume" };
        std::string text;
        for (const SoundCall& c : calls)
            text += std::string(kinds[static_cast<int>(c.kind)]) + " " + std::to_string(c.value) + "; ";
        return text;
    }
}

// Entering: the title music is stopped with a 1-second fade and the tips music faded in over 10
// frames (11 updates with nothing drawn: volume 0 and the play first, then base × j / 10 after
// the j-th). The list's first pass shows in frame 12 under the veil 4·countdown + 15, countdown
// 59 down to 1 (251 … 19, 59 frames), none from the 60th pass, when countdown is 0. The prompt
// types into the prompt box at (inner.x + W/80, inner.y + W/100); its next mark shows only from
// the 60th pass, at (outer.x + outer.w − 46, outer.y + outer.h − 12), bobbing by |frame − 30|/10.
// The return button, the picture centred on its rectangle scaled by 1.2·W/720, framed while the
// pointer is on it, ignores clicks before countdown is 0 (the 40th and 59th passes); a click in the
// 75th requests the captured frame, taken in the 76th, which fades out with alpha 4·c, c = 59 … 1
// (the last shows with the update after the viewer), and the tips music stops with a 1-second fade.
TEST_F(TipsViewerTimingTest, EnteringFadesTheMusicAndTheListInAndTheReturnButtonWaitsForTheFade)
{
    traced([] {
        ObservingFont font;
        ObservingRenderer renderer;
        ObservingSound sound;
        ViewerRoom test({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
        const Texture button = ArchiveTexture(test.run, L"Assets/returnButton.png");
        ASSERT_GT(button.width(), 0);
        const int loop = 11; // the frame before the list's first pass shows
        FrameRecorder rec(test.run);
        Player player;
        player.attach(rec);
        player.hold(loop + 20, loop + 140, Centre(ReturnButton), false);
        for (const int click : { 40, 59, 75 })
            player.presses[loop + click].click = true;
        RunViewer(test);

        const int fade = loop + 77; // the first frame of the return fade
        ASSERT_EQ(rec.last(), fade + 58) << "59 fade frames after the pass that took the capture";
        using F = Field;
        Check(rec, loop, { { 0, 0, F::Veil, -1 }, { 1, 59, F::Veil, 251, -4 }, { 60, 124, F::Veil, -1 } }, "list");

        const uint32 title = test.run.music->title.id(), tips = test.run.music->tips.id();
        for (int f = 0; f <= rec.last(); ++f)
        {
            SCOPED_TRACE("frame " + std::to_string(f));
            const Seen& s = rec.seen[f];
            const std::vector<SoundCall> titleCalls = CallsFor(s, title), tipsCalls = CallsFor(s, tips);
            if (f == 0)
            {
                ASSERT_EQ(titleCalls.size(), 1u) << Calls(titleCalls);
                EXPECT_EQ(titleCalls[0].kind, SoundCall::Kind::Stop);
                EXPECT_DOUBLE_EQ(titleCalls[0].value, 1.0);
                ASSERT_EQ(tipsCalls.size(), 2u) << Calls(tipsCalls);
                EXPECT_EQ(tipsCalls[0].kind, SoundCall::Kind::Volume);
                EXPECT_DOUBLE_EQ(tipsCalls[0].value, 0.0);
                EXPECT_EQ(tipsCalls[1].kind, SoundCall::Kind::Play);
                EXPECT_DOUBLE_EQ(tipsCalls[1].value, 0.0);
            }
            else if (f <= 10)
            {
                EXPECT_TRUE(titleCalls.empty()) << Calls(titleCalls);
                ASSERT_EQ(tipsCalls.size(), 1u) << Calls(tipsCalls);
                EXPECT_EQ(tipsCalls[0].kind, SoundCall::Kind::Volume);
                EXPECT_NEAR(tipsCalls[0].value, 0.45 * f / 10, 1e-9);
            }
            else if (f == rec.last())
            {
                EXPECT_TRUE(titleCalls.empty()) << Calls(titleCalls);
                ASSERT_EQ(tipsCalls.size(), 1u) << Calls(tipsCalls);
                EXPECT_EQ(tipsCalls[0].kind, SoundCall::Kind::Stop);
                EXPECT_DOUBLE_EQ(tipsCalls[0].value, 1.0);
            }
            else
            {
                EXPECT_TRUE(titleCalls.empty()) << Calls(titleCalls);
                EXPECT_TRUE(tipsCalls.empty()) << Calls(tipsCalls);
            }

            if (f <= loop)
            {
                EXPECT_TRUE(s.texts.empty() && s.shapes.empty() && s.pictures.empty() && s.messages.empty())
                    << "nothing drawn while the music fades in";
                continue;
            }
            const int k = f - loop; // the list's pass
            const PictureDrawn* captured = CapturedPicture(s);
            if (f < fade)
            {
                EXPECT_EQ(captured, nullptr);
                ASSERT_EQ(s.messages.size(), 1u);
                EXPECT_EQ(s.messages[0].at, (Point{ PromptInner.x + W / 80, PromptInner.y + W / 100 }));
                EXPECT_EQ(Prompt.compare(0, s.messages[0].text.size(), s.messages[0].text), 0) << "a part of the prompt";
                if (k >= 60)
                {
                    EXPECT_EQ(s.messages[0].text, Prompt);
                }
                const std::vector<const ShapeDrawn*> marks = ShapesOf(s.shapes, ShapeDrawn::Kind::Polygon);
                if (k < 60)
                {
                    EXPECT_TRUE(marks.empty()) << "no next mark while countdown is " << 60 - k;
                }
                else
                {
                    ASSERT_EQ(marks.size(), 1u) << "pass " << k;
                    EXPECT_FLOAT_EQ(marks[0]->begin.x, PromptOuter.x + PromptOuter.w - 46);
                    EXPECT_FLOAT_EQ(marks[0]->begin.y, PromptOuter.y + PromptOuter.h - 12 + std::abs(k - 60 - 30) / 10);
                }
                // The return button's picture and, with the pointer on it, its frame.
                const Vec2 centre(ReturnButton.x + ReturnButton.w / 2.0, ReturnButton.y + ReturnButton.h / 2.0);
                const double scale = 1.2 * W / 720;
                int pictures = 0;
                for (const PictureDrawn& p : s.pictures)
                    if (p.textureSize == button.size())
                    {
                        ++pictures;
                        EXPECT_NEAR(p.centre().x, centre.x, 0.01);
                        EXPECT_NEAR(p.centre().y, centre.y, 0.01);
                        EXPECT_NEAR(p.width(), scale * button.width(), 0.01);
                        EXPECT_NEAR(p.height(), scale * button.height(), 0.01);
                        EXPECT_TRUE(SameColour(p.colour, test.run.white));
                    }
                EXPECT_EQ(pictures, 1) << "pass " << k;
                EXPECT_EQ(HasFrameOf(s, ReturnButton, 1, 0, Text), k >= 20) << "pass " << k;
            }
            else
            {
                ASSERT_NE(captured, nullptr);
                EXPECT_EQ(captured->colour.a, 4 * (59 - (f - fade)));
                EXPECT_TRUE(SameColour(WithAlpha(captured->colour, 255), test.run.white));
                EXPECT_TRUE(s.texts.empty() && s.messages.empty());
            }
        }
    });
}

// The list in every pass: the list box and the prompt box, each an outer frame 3 thick and an inner
// one 1 thick inside their rectangles in the hover-frame colour; the ten labels "i title" (or
// "i Locked") in the text colour at (row.x + 2, row.y − s/3 + 2). With the pointer on an unlocked
// row its frame (inner 0, outer 1, hover-frame colour) is drawn; a locked row draws no frame and a
// click on it plays nothing and opens nothing. The return button reacts inside its rectangle only.
TEST_F(TipsViewerTimingTest, TheListFramesOnlyUnlockedRowsAndLabelsEachTipByItsTitle)
{
    const std::vector<std::vector<int>> cases = { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 1, 3, 4, 8 } };
    // Points just inside and just outside the return button (676 541 36 28).
    const struct
    {
        Point at;
        bool inside;
    } buttonPoints[] = { { { 677, 542 }, true },  { { 710, 567 }, true },  { { 694, 555 }, true },
                         { { 675, 555 }, false }, { { 694, 540 }, false }, { { 713, 555 }, false },
                         { { 694, 570 }, false } };
    traced([&] {
        ObservingFont font;
        ObservingRenderer renderer;
        for (const std::vector<int>& unlocked : cases)
        {
            SCOPED_TRACE(std::to_string(unlocked.size()) + " tips unlocked");
            ViewerRoom test(unlocked);
            const auto isUnlocked = [&](int tip) { return test.run.tipFlags.ids[tip] != 0; };
            const int loop = 11;
            FrameRecorder rec(test.run);
            Player player;
            player.attach(rec);
            // The pointer on row i in the passes 61 + 3i and 62 + 3i, clicking in the second on a locked row.
            for (int i = 0; i < TipCount; ++i)
            {
                player.hold(loop + 61 + 3 * i, loop + 62 + 3 * i, Centre(Row(i)), false);
                player.presses[loop + 62 + 3 * i].click = !isUnlocked(i);
            }
            const int points = 95;
            for (int j = 0; j < static_cast<int>(std::size(buttonPoints)); ++j)
                player.hold(loop + points + j, loop + points + j, buttonPoints[j].at, false);
            const int leave = 110;
            player.hold(loop + leave, loop + leave + 1, Centre(ReturnButton), false);
            player.presses[loop + leave].click = true;
            RunViewer(test);
            ASSERT_EQ(rec.last(), loop + leave + 1 + 59) << "nothing but the return button left the list";

            for (int k = 1; k <= leave + 1; ++k)
            {
                SCOPED_TRACE("pass " + std::to_string(k));
                const Seen& s = rec.seen[loop + k];
                EXPECT_TRUE(s.sounds.empty());
                EXPECT_EQ(CapturedPicture(s), nullptr);
                EXPECT_TRUE(HasFrameOf(s, ListOuter, 3, 0, Hover));
                EXPECT_TRUE(HasFrameOf(s, ListInner, 1, 0, Hover));
                EXPECT_TRUE(HasFrameOf(s, PromptOuter, 3, 0, Hover));
                EXPECT_TRUE(HasFrameOf(s, PromptInner, 1, 0, Hover));
                const int hovered = k >= 61 && k <= 90 ? (k - 61) / 3 : -1;
                const bool rowFramed = hovered >= 0 && (k - 61) % 3 < 2 && isUnlocked(hovered);
                for (int i = 0; i < TipCount; ++i)
                {
                    EXPECT_EQ(HasFrameOf(s, Row(i), 0, 1, Hover), rowFramed && i == hovered) << "row " << i;
                    const TextDrawn* label = FindText(s, Label(i, isUnlocked(i)));
                    ASSERT_NE(label, nullptr) << "row " << i;
                    EXPECT_EQ(label->rect.x, Row(i).x + 2) << "row " << i;
                    EXPECT_EQ(label->rect.y, Row(i).y - LabelLift + 2) << "row " << i;
                    EXPECT_TRUE(SameColour(label->colour, Text)) << "row " << i;
                }
                const int j = k - points;
                const bool onButton = k >= leave || (j >= 0 && j < static_cast<int>(std::size(buttonPoints))
                                                     && buttonPoints[j].inside);
                EXPECT_EQ(HasFrameOf(s, ReturnButton, 1, 0, Text), onButton);
                EXPECT_EQ(ShapesOf(s.shapes, ShapeDrawn::Kind::RectFrame).size(), 4u + rowFramed + onButton);
            }
            EXPECT_NE(CapturedPicture(rec.seen[loop + leave + 2]), nullptr) << "the return fade";
        }
    });
}

namespace
{
    // A page opened by a click on its row in the list's 70th pass: seChose plays in that pass, the
    // capture is taken in the next, whose drawing the page's first update shows; page pass m
    // (c = 90 − m) shows in frame PageFrame(m).
    constexpr int Loop = 11;
    constexpr int RowClick = 70;
    constexpr int PageFrame(int m) { return Loop + RowClick + 1 + m; }
    // A click on the page's return button in its pass m: the capture is taken in pass m + 1, whose
    // drawing the fade's first update shows; the fade's alpha 8·c shows in ReturnFade(m) + 29 − c,
    // the last (c = 1) with the rest of the list's pass under the veil 255.
    constexpr int ReturnFade(int m) { return PageFrame(m + 2); }

    std::vector<uint8> Bytes(const FileArchive& archive, const String& name)
    {
        ArchivedFileReader reader = archive.load(name);
        std::vector<uint8> bytes(static_cast<std::size_t>(std::max<int64>(reader.size(), 0)));
        if (!bytes.empty())
            reader.read(bytes.data(), 0, reader.size());
        return bytes;
    }

    // The viewer's members of the game's archive (its settings, pages and return button) with the
    // page of `tip` cut to two short lines: every page shipped is taller than 0.85·H.
    FileArchive WithShortPage(const FileArchive& game, int tip)
    {
        const std::wstring cut = L"assets/tips/" + std::to_wstring(tip) + L".txt";
        std::vector<ArchiveMember> members;
        for (const String& member : game.list())
        {
            const std::wstring name(member.begin(), member.end());
            if (name.rfind(L"assets/tips/", 0) == 0 || name == L"assets/returnbutton.png")
                members.push_back({ name, name == cut ? Utf8Text("短いページ。\n二行目。\n") : Bytes(game, member) });
        }
        return OpenInMemory(BuildArchive(members));
    }

    void OpenPage(Player& player, int tip)
    {
        player.hold(Loop + RowClick, Loop + RowClick + 1, Centre(Row(tip)), false);
        player.presses[Loop + RowClick].click = true;
    }
    // Leaves the page by its return button in its pass m and then the list by its own, 65 passes
    // after the page (countdown 0 from the 60th); the frame the record ends with.
    int LeavePageAndList(Player& player, int m)
    {
        player.hold(PageFrame(m), PageFrame(m + 1), Centre(ReturnButton), false);
        player.presses[PageFrame(m)].click = true;
        const int list = ReturnFade(m) + 28; // the frame with the fade's last picture
        player.hold(list + 65, list + 66, Centre(ReturnButton), false);
        player.presses[list + 65].click = true;
        return list + 66 + 59;
    }
}

// Opening a page: seChose plays (fade 0) in the pass of the click, and the list's captured frame is
// taken in the next. Then for c = 89 … : while c > 60 the captured list with alpha 8·c − 480 (232
// … 8); the title label in its list place while c ≥ 40, then gliding to 0.33·(row₀.y + 2) as
// (1 − f)·b + f·a, f = c²/1600, truncated; from c = 11 the underline from (row.x + 2, y_u) to
// (int((1 − c/13)·row.w + row.x), y_u), y_u = int(1.3·(row₀.y + 2)), 1.5 thick, and the page's
// region (0, 0, W, min(V, P)) at (row.x + 2, int(1.45·(row₀.y + 2))) with alpha 255 − 20·c; for the
// long page the arrows (▲ and ▼ centred on theirs) and the thumb at scroll 0 with alpha 125 − 10·c,
// for the short one neither. The page's return fades the captured page with alpha 8·c, c = 29 …
// 1; the list comes back under the veil 4·countdown + 15 from countdown 60.
TEST_F(TipsViewerTimingTest, APageFadesTheListOutGlidesItsTitleUpAndFadesItsTextIn)
{
    const struct
    {
        int tip;
        bool scrolls; // the game's own page; the short one is the test's
    } cases[] = { { 5, true }, { 1, false } };
    traced([&] {
        ObservingFont font;
        ObservingRenderer renderer;
        ObservingSound sound;
        for (const auto& c : cases)
        {
            SCOPED_TRACE("tip " + std::to_string(c.tip));
            ViewerRoom test({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
            if (!c.scrolls)
                test.run.archive = WithShortPage(test.run.archive, c.tip);
            FrameRecorder rec(test.run);
            Player player;
            player.attach(rec);
            OpenPage(player, c.tip);
            const int leave = 100;
            const int end = LeavePageAndList(player, leave);
            RunViewer(test);
            ASSERT_EQ(rec.last(), end);

            const uint32 chose = SoundAsset(L"seChose").id();
            for (int f = 0; f <= rec.last(); ++f)
            {
                const std::vector<SoundCall> calls = CallsFor(rec.seen[f], chose);
                if (f != Loop + RowClick)
                {
                    EXPECT_TRUE(calls.empty() && rec.seen[f].sounds.empty()) << "frame " << f;
                    continue;
                }
                EXPECT_EQ(rec.seen[f].sounds, std::vector<std::string>{ "seChose" });
                ASSERT_EQ(calls.size(), 1u) << Calls(calls);
                EXPECT_EQ(calls[0].kind, SoundCall::Kind::Play);
                EXPECT_DOUBLE_EQ(calls[0].value, 0.0);
            }
            EXPECT_EQ(CapturedPicture(rec.seen[PageFrame(0)]), nullptr) << "the list's pass that took the capture";
            EXPECT_EQ(FindText(rec.seen[PageFrame(0)], Label(9, true))->rect.y, Row(9).y - LabelLift + 2);

            const PictureDrawn* first = PagePicture(rec.seen[PageFrame(79)]);
            ASSERT_NE(first, nullptr);
            const int P = first->textureSize.height;
            ASSERT_EQ(P > V, c.scrolls) << "the page is " << P << " high";
            const Rect row = Row(c.tip);
            const double top = 0.33 * (Row(0).y + 2);
            const std::wstring label = Label(c.tip, true);
            for (int m = 1; m <= leave + 1; ++m)
            {
                const int cd = 90 - std::min(m, 90);
                SCOPED_TRACE("page pass " + std::to_string(m) + ", c = " + std::to_string(cd));
                const Seen& s = rec.seen[PageFrame(m)];
                const PictureDrawn* captured = CapturedPicture(s);
                if (cd > 60)
                {
                    ASSERT_NE(captured, nullptr);
                    EXPECT_EQ(captured->colour.a, 8 * cd - 480);
                }
                else
                {
                    EXPECT_EQ(captured, nullptr);
                }
                EXPECT_TRUE(s.veils.empty());

                const TextDrawn* title = FindText(s, label);
                ASSERT_NE(title, nullptr);
                const int listY = row.y - LabelLift + 2;
                const double f = cd * cd / 1600.0;
                const int y = cd >= 40 ? listY : static_cast<int>((1 - f) * top + f * listY);
                EXPECT_EQ(title->rect.x, row.x + 2);
                EXPECT_EQ(title->rect.y, y);
                EXPECT_TRUE(SameColour(title->colour, Text));
                EXPECT_EQ(FindText(s, Label(c.tip == 5 ? 1 : 5, true)), nullptr) << "no other label";

                const std::vector<const ShapeDrawn*> lines = ShapesOf(s.shapes, ShapeDrawn::Kind::Line);
                const PictureDrawn* page = PagePicture(s);
                const TextDrawn* up = FindText(s, L"▲");
                const TextDrawn* down = FindText(s, L"▼");
                const std::vector<const ShapeDrawn*> filled = ShapesOf(s.shapes, ShapeDrawn::Kind::Rect);
                if (cd >= 12)
                {
                    EXPECT_TRUE(lines.empty());
                    EXPECT_EQ(page, nullptr);
                    EXPECT_TRUE(up == nullptr && down == nullptr && filled.empty());
                    continue;
                }
                ASSERT_EQ(lines.size(), 1u);
                const int underline = static_cast<int>(1.3 * (Row(0).y + 2));
                EXPECT_FLOAT_EQ(lines[0]->begin.x, row.x + 2);
                EXPECT_FLOAT_EQ(lines[0]->begin.y, underline);
                EXPECT_FLOAT_EQ(lines[0]->end.x, static_cast<int>((1 - cd / 13.0) * row.w + row.x));
                EXPECT_FLOAT_EQ(lines[0]->end.y, underline);
                EXPECT_FLOAT_EQ(lines[0]->thickness, 1.5f);
                EXPECT_TRUE(SameColour(lines[0]->colour, Text));

                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->textureSize.height, P);
                EXPECT_NEAR(page->left(), row.x + 2, 0.01);
                EXPECT_NEAR(page->top(), static_cast<int>(1.45 * (Row(0).y + 2)), 0.01);
                EXPECT_NEAR(page->width(), W, 0.01);
                EXPECT_NEAR(page->height(), std::min(V, double(P)), 0.01);
                EXPECT_NEAR(page->uv.top, 0.0, 1e-6);
                EXPECT_NEAR(page->uv.bottom, std::min(V, double(P)) / P, 1e-5);
                EXPECT_TRUE(SameColour(page->colour, WithAlpha(test.run.white, 255 - 20 * cd)));

                if (!c.scrolls)
                {
                    EXPECT_TRUE(up == nullptr && down == nullptr && filled.empty()) << "no arrows and no thumb";
                    continue;
                }
                const Color faint = WithAlpha(Text, 125 - 10 * cd);
                for (const auto& [arrow, k] : { std::pair{ up, 0 }, std::pair{ down, 1 } })
                {
                    ASSERT_NE(arrow, nullptr) << "arrow " << k;
                    EXPECT_NEAR(arrow->rect.x + arrow->rect.w / 2, Centre(Arrow(k)).x, 1.0) << "arrow " << k;
                    EXPECT_NEAR(arrow->rect.y + arrow->rect.h / 2, Centre(Arrow(k)).y, 1.0) << "arrow " << k;
                    EXPECT_TRUE(SameColour(arrow->colour, faint)) << "arrow " << k;
                }
                ASSERT_EQ(filled.size(), 1u) << "the thumb";
                EXPECT_FLOAT_EQ(filled[0]->rect.left, Track.x + W / 30);
                EXPECT_FLOAT_EQ(filled[0]->rect.top, Track.y - H / 30);
                EXPECT_FLOAT_EQ(filled[0]->rect.right, Track.x + Track.w - W / 30);
                EXPECT_FLOAT_EQ(filled[0]->rect.bottom, Track.y - H / 30 + H / 15);
                EXPECT_TRUE(SameColour(filled[0]->colour, faint));
            }
            EXPECT_TRUE(HasFrameOf(rec.seen[PageFrame(leave)], ReturnButton, 1, 0, Text));
            EXPECT_FALSE(HasFrameOf(rec.seen[PageFrame(leave - 1)], ReturnButton, 1, 0, Text));

            // The page's return fade, then the list under its veil again.
            for (int cd = 29; cd >= 1; --cd)
            {
                const Seen& s = rec.seen[ReturnFade(leave) + 29 - cd];
                const PictureDrawn* captured = CapturedPicture(s);
                ASSERT_NE(captured, nullptr) << "return fade c = " << cd;
                EXPECT_EQ(captured->colour.a, 8 * cd) << "return fade c = " << cd;
                EXPECT_EQ(FindText(s, label), nullptr) << "return fade c = " << cd;
            }
            using F = Field;
            const int list = ReturnFade(leave) + 28;
            Check(rec, PageFrame(1), { { 0, list - PageFrame(1) - 1, F::Veil, -1 } }, "the page");
            Check(rec, list, { { 0, 0, F::Veil, 255 }, { 1, 59, F::Veil, 251, -4 }, { 60, 66, F::Veil, -1 } },
                  "the list again");
            EXPECT_NE(FindText(rec.seen[list + 1], Label(0, true)), nullptr) << "the list's labels";
        }
    });
}

// The steady page (c = 0) of a page taller than V = 0.85·H: a held arrow moves the scroll by 5 a
// frame (▲ up, ▼ down), a wheel step by 10 × windowScale, a click on the grab area starts dragging
// (scroll = int((P − V)·(y − track.y)/track.h) while the button is held, none once it is up), a
// press that began elsewhere drags nothing; the scroll never goes below 0 nor past int(P − V). The
// thumb shows the scroll of the pass (y = track.y + int(track.h·scroll/(P − V)) − H/30) in the
// highlight colour while dragging, an arrow in it while the pointer is on it; the page's region
// starts at the scroll of the pass before (it is drawn before the scroll moves). A short page
// keeps its scroll at 0 whatever the arrows, the wheel and the grab area are given.
TEST_F(TipsViewerTimingTest, ALongPageScrollsByArrowsWheelAndThumbWithinItsEndsAndAShortOneDoesNot)
{
    constexpr int End = -1;  // int(P − V)
    constexpr int NoDrag = -1;
    const Point up = Centre(Arrow(0)), down = Centre(Arrow(1)), away{ 4, 4 };
    struct Step
    {
        int from, to; // page passes, all at c = 0
        Point at;
        bool held;
        int wheel;
        int scroll, slope; // the scroll after each pass: scroll + slope × (m − from), or End
        int dragY;         // or, while dragging, the scroll of the pointer's y
    };
    const std::vector<Step> steps = {
        { 91, 100, down, true, 0, 5, 5, NoDrag },  // held ▼: 5 … 50
        { 101, 104, away, false, 0, 50, 0, NoDrag },
        { 105, 108, up, true, 0, 45, -5, NoDrag },  // held ▲: 45 … 30
        { 109, 109, away, false, 2, 90, 0, NoDrag }, // two steps towards the user: + 2 × 10 × 3
        { 110, 110, away, false, -1, 60, 0, NoDrag },
        { 111, 111, away, false, -5, 0, 0, NoDrag }, // below 0: 0
        { 112, 114, up, true, 0, 0, 0, NoDrag },
        { 115, 115, away, false, 100, End, 0, NoDrag }, // past the end: int(P − V)
        { 116, 118, down, true, 0, End, 0, NoDrag },
        { 119, 119, away, false, 0, End, 0, NoDrag },
        { 120, 120, { 680, 290 }, true, 0, 0, 0, 290 }, // a click on the grab area drags at once
        { 121, 121, { 680, 200 }, true, 0, 0, 0, 200 },
        { 122, 122, { 680, 570 }, true, 0, End, 0, NoDrag }, // below the track: the end
        { 123, 123, { 680, 0 }, true, 0, 0, 0, NoDrag },     // above it: 0
        { 124, 124, { 690, 300 }, true, 0, 0, 0, 300 },
        { 125, 126, { 680, 400 }, false, 0, 0, 0, 300 }, // released: the scroll stays
        { 127, 127, { 600, 300 }, true, 0, 0, 0, 300 },  // a press beside the grab area …
        { 128, 129, { 680, 200 }, true, 0, 0, 0, 300 },  // … moved onto it drags nothing
        { 130, 130, away, false, 0, 0, 0, 300 },
    };
    const auto dragging = [](int m) { return m >= 120 && m <= 124; }; // from the click on the grab area to the release
    traced([&] {
        // The window of the viewer's layout (the thumb stands beyond the test window's 640 pixels).
        const Size window = Window::Size();
        Window::Resize(W, H, true);
        ASSERT_TRUE(System::Update());
        struct Restored
        {
            Size size;
            ~Restored() { Window::Resize(size.width, size.height, true), System::Update(); }
        } restored{ window };
        ObservingFont font;
        ObservingRenderer renderer;
        for (const bool scrolls : { true, false })
        {
            SCOPED_TRACE(scrolls ? "a long page" : "a short page");
            ViewerRoom test({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
            const int tip = 5;
            if (!scrolls)
                test.run.archive = WithShortPage(test.run.archive, tip);
            FrameRecorder rec(test.run);
            Player player;
            player.attach(rec);
            OpenPage(player, tip);
            for (const Step& s : steps)
            {
                player.hold(PageFrame(s.from), PageFrame(s.to), s.at, s.held);
                for (int m = s.from; m <= s.to; ++m)
                    player.wheel[PageFrame(m)] = s.wheel;
            }
            const int leave = 135;
            const int end = LeavePageAndList(player, leave);
            const int shown = 100; // a pass read back: the scroll at 50, the thumb faint
            player.screens[PageFrame(shown)] = Image();
            RunViewer(test);
            ASSERT_EQ(rec.last(), end);

            const PictureDrawn* first = PagePicture(rec.seen[PageFrame(90)]);
            ASSERT_NE(first, nullptr);
            const int P = first->textureSize.height;
            ASSERT_EQ(P > V, scrolls) << "the page is " << P << " high";
            const int last = static_cast<int>(P - V);
            int before = 0; // the scroll after the pass before
            for (const Step& s : steps)
                for (int m = s.from; m <= s.to; ++m)
                {
                    SCOPED_TRACE("page pass " + std::to_string(m));
                    const Seen& seen = rec.seen[PageFrame(m)];
                    int scroll = s.scroll == End ? last : s.scroll + s.slope * (m - s.from);
                    if (s.dragY >= 0)
                        scroll = std::clamp(static_cast<int>((P - V) * (s.dragY - Track.y) / Track.h), 0, last);
                    if (!scrolls)
                        scroll = 0;
                    const PictureDrawn* page = PagePicture(seen);
                    ASSERT_NE(page, nullptr);
                    EXPECT_NEAR(page->uv.top * P, before, 0.05) << "the region starts at the scroll before";
                    before = scroll;
                    const std::vector<const ShapeDrawn*> filled = ShapesOf(seen.shapes, ShapeDrawn::Kind::Rect);
                    if (!scrolls)
                    {
                        EXPECT_TRUE(filled.empty() && !FindText(seen, L"▲") && !FindText(seen, L"▼"));
                        continue;
                    }
                    ASSERT_EQ(filled.size(), 1u) << "the thumb";
                    const int thumbY = Track.y + static_cast<int>(Track.h * scroll / (P - V)) - H / 30;
                    EXPECT_FLOAT_EQ(filled[0]->rect.top, thumbY) << "scroll " << scroll;
                    EXPECT_FLOAT_EQ(filled[0]->rect.bottom, thumbY + H / 15);
                    const bool drag = dragging(m);
                    EXPECT_TRUE(SameColour(filled[0]->colour, drag ? Highlight : WithAlpha(Text, 125))) << drag;
                    for (int k = 0; k < 2; ++k)
                    {
                        const TextDrawn* arrow = FindText(seen, k == 0 ? L"▲" : L"▼");
                        ASSERT_NE(arrow, nullptr);
                        const bool over = s.at == (k == 0 ? up : down);
                        EXPECT_TRUE(SameColour(arrow->colour, over ? Highlight : WithAlpha(Text, 125))) << "arrow " << k;
                    }
                }
            // The thumb on the screen (its rectangle is W/30 inside the track on both sides: 12
            // pixels wide about the track's centre): the text colour at alpha 125 over what is
            // beside it in the track.
            const Image& screen = player.screens[PageFrame(shown)];
            ASSERT_EQ(screen.width(), static_cast<uint32>(W)) << "frame read back";
            const int thumbY = Track.y + static_cast<int>(Track.h * (scrolls ? 50 : 0) / (P - V)) - H / 30;
            const Color beside = screen.at(Track.x + 4, thumbY + H / 30);
            const auto blend = [&](int text, int under) { return (text * 125 + under * 130) / 255; };
            const Color thumb{ static_cast<uint8>(blend(Text.r, beside.r)), static_cast<uint8>(blend(Text.g, beside.g)),
                               static_cast<uint8>(blend(Text.b, beside.b)), beside.a };
            EXPECT_TRUE(PixelWithin(screen, Centre(Track).x, thumbY + H / 30, scrolls ? thumb : beside, 3));
            EXPECT_TRUE(PixelWithin(screen, Centre(Track).x, thumbY - 2, beside, 3)) << "above the thumb";
        }
    });
}
