// Text drawn through Font handles inside the engine's own frame, the presented frame read back:
// ink inside the measured rectangle and background outside it, the glyph cache and its texture
// growing, a failed caching pass, per-glyph callbacks, and a page of every built-in typeface
// kept for a person to look at.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <filesystem>
#include <functional>
#include <sstream>

#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/font/CFont.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/graphics/font/FontData.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    const Color White(255, 255, 255, 255);

    // The cast is unchecked: it holds only while the engine's font component is a CFont. The tests
    // need the concrete class for fontData(), which exposes the glyph cache.
    CFont& Fonts() { return *static_cast<CFont*>(GetFont()); }

    std::string U8(const String& text) { return ToUTF8(StringView(text)); }

    // Pixels of the frame inside r (clipped to the frame) that differ from the background.
    int32 Inked(const Image& frame, const Rect& r, const Color& background)
    {
        int32 count = 0;
        // Clipping both ends keeps at() within the frame; a rectangle lying wholly outside it
        // gives 0.
        for (int32 y = std::max(0, r.y); y < std::min<int32>(frame.height(), r.y + r.h); ++y)
            for (int32 x = std::max(0, r.x); x < std::min<int32>(frame.width(), r.x + r.w); ++x)
                count += frame.at(x, y) != background;
        return count;
    }

    // Pixels of the frame outside r, grown by margin, that differ from the background.
    int32 InkedOutside(const Image& frame, const Rect& r, const Color& background, int32 margin = 0)
    {
        // An empty rectangle with no margin contains no pixel, so passing Rect(0, 0, 0, 0) counts
        // the ink of the whole frame. Several tests use that to show that nothing was drawn.
        const Rect grown = r.stretched(margin);
        int32 count = 0;
        for (int32 y = 0; y < static_cast<int32>(frame.height()); ++y)
            for (int32 x = 0; x < static_cast<int32>(frame.width()); ++x)
            {
                const bool inside = grown.x <= x && x < grown.x + grown.w && grown.y <= y && y < grown.y + grown.h;
                count += !inside && frame.at(x, y) != background;
            }
        return count;
    }

    Rect ToRect(const RectF& r)
    {
        // The casts drop fractions, so comparing the result with a measured Rect checks whole
        // pixels only.
        return Rect(static_cast<int32>(r.x), static_cast<int32>(r.y), static_cast<int32>(r.w), static_cast<int32>(r.h));
    }

    // Distinct CJK ideographs, from first on.
    String Ideographs(wchar_t first, int32 count)
    {
        // The caller keeps first + count within the ideograph block. The largest use below ends at
        // 0x4E00 + 60 * 39 + 59 = 0x575F, well inside it.
        String text;
        for (int32 i = 0; i < count; ++i)
            text.push_back(static_cast<wchar_t>(first + i));
        return text;
    }

    class FontDrawTest : public FrameTest
    {
    };
}

// Draws the same two lines in each face and style, then compares three things: the rectangle
// draw() returns, the one region() measures, and where the ink of the presented frame really is.
TEST_F(FontDrawTest, LatinAndJapaneseTextInkOnlyInsideTheMeasuredRectangle)
{
    struct Case
    {
        const wchar_t* face;
        FontStyle style;
        // Outline glyph boxes carry the pen's padding beyond the measured rectangle.
        int32 margin;
    };
    const Case cases[] = {
        { L"UmePlus P Gothic", FontStyle::Regular, 0 }, { L"M+ 1p", FontStyle::Regular, 0 },
        { L"M+ 1p bold", FontStyle::Bitmap, 0 },       { L"Meiryo", FontStyle::Regular, 0 },
        { L"M+ 1p black", FontStyle::Outline, 2 },
    };
    frames([&] {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(U8(c.face) + " style " + std::to_string(static_cast<int>(c.style)));
            const Font font(16, c.face, c.style);
            ASSERT_FALSE(font.isEmpty());
            const String text = L"Zarnet 窓の外\nHollowpane かな";
            RectF drawn;
            const Image frame = Frame([&] { drawn = font.draw(text, Vec2(20, 30), White); });
            ASSERT_FALSE(frame.isEmpty());
            // The bottom right corner serves as the background sample, which works only while the
            // text stays clear of it.
            const Color background = frame.at(frame.width() - 1, frame.height() - 1);
            const Rect measured = font.region(text, Point{ 20, 30 });
            EXPECT_EQ(ToRect(drawn), measured);
            // An outline font's own height is four times that of its drawn line, because its
            // glyphs are made larger and scaled down. The text has one line break, hence two line
            // heights in the next check.
            const int32 lineHeight = c.style == FontStyle::Outline ? font.height() / 4 : font.height();
            EXPECT_EQ(measured.h, 2 * lineHeight);
            EXPECT_GT(measured.w, 150);
            // Each line is counted by itself, so a missing second line cannot hide behind plenty
            // of ink in the first.
            const Rect first(measured.x, measured.y, measured.w, lineHeight);
            const Rect second(measured.x, measured.y + lineHeight, measured.w, lineHeight);
            EXPECT_GT(Inked(frame, first, background), 200);
            EXPECT_GT(Inked(frame, second, background), 200);
            // The first line's ink begins at the position.
            EXPECT_GT(Inked(frame, Rect(20, 30, 2, lineHeight), background), 0);
            // Margin 0 demands that not one pixel falls outside; only the outline case gets 2
            // pixels of tolerance on each side.
            EXPECT_EQ(InkedOutside(frame, measured, background, c.margin), 0);
        }
    });
}

// Fills the glyph cache with characters it has not seen until the texture must grow, and checks
// after each chunk that the text just drawn is cached completely.
TEST_F(FontDrawTest, GlyphTextureGrowsByHalvesAndKeepsOnlyTheCurrentText)
{
    frames([] {
        const Font font(12, L"M+ 1p");
        const auto data = Fonts().fontData(font.id());
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->texture.isEmpty()) << "no texture before the first glyph";
        // Chunks of 60 new ideographs until the texture has grown twice.
        std::vector<int32> heights;
        String last;
        // Stops once the height reaches 360. The limit of 40 chunks, 2400 characters, ends the
        // loop even if the texture never grows.
        for (int32 chunk = 0; chunk < 40 && data->textureHeight < 360; ++chunk)
        {
            last = Ideographs(static_cast<wchar_t>(0x4E00 + 60 * chunk), 60);
            // Growth happens inside draw(), when the new glyphs no longer fit, so the height is
            // compared across that one call.
            const int32 before = data->textureHeight;
            font.draw(last, Vec2(0, 100));
            if (data->textureHeight != before)
            {
                heights.push_back(data->textureHeight);
                // The cache was dropped and the current text cached again, whole, in the new texture.
                EXPECT_EQ(data->glyphs.size(), 60u);
            }
            // This holds after every chunk, grown or not: a draw must leave all of its own
            // characters cached, whatever became of earlier ones.
            for (const wchar_t ch : last)
                ASSERT_TRUE(data->glyphs.contains(ch)) << chunk;
            // Only the height changes; the width stays at 1024. The texture is asked for its real
            // size, so textureHeight cannot drift from it unnoticed.
            EXPECT_EQ(GetTexture()->getSize(data->texture.id()), (Size{ 1024, data->textureHeight }));
            EXPECT_EQ(GetTexture()->getFormat(data->texture.id()), TextureFormat::A8_Unorm);
        }
        // Only changes are recorded, so the starting height is absent. Each step adds half of the
        // height before it: 240 + 120 = 360.
        EXPECT_EQ(heights, (std::vector<int32>{ 240, 360 }));
        // Ends the frame that holds the chunks, so that they do not appear in the one read back
        // next.
        ASSERT_TRUE(System::Update()) << "a frame for the chunks drawn so far";

        // The text cached last draws from the new texture.
        const Image frame = Frame([&] { font.draw(last.substr(0, 20), Vec2(10, 10), White); });
        // The text starts at 10, 10 and must stay clear of the opposite corner, where the
        // background is sampled.
        const Color background = frame.at(frame.width() - 1, frame.height() - 1);
        const Rect measured = font.region(last.substr(0, 20), Point{ 10, 10 });
        EXPECT_GT(Inked(frame, measured, background), 400);
        EXPECT_EQ(InkedOutside(frame, measured, background), 0);
    });
}

// Covers the characters without ink. A space is cached with an advance but no bitmap, while a
// control character takes no room at all.
TEST_F(FontDrawTest, SpacesAndControlsDrawNothingAndGlyphRegionsLieInTheTexture)
{
    frames([] {
        const Font font(20, L"UmePlus P Gothic");
        const auto data = Fonts().fontData(font.id());
        RectF spaces;
        const Image frame = Frame([&] { spaces = font.draw(L"   ", Vec2(10, 10), White); });
        const Color background = frame.at(0, 0);
        // With an empty rectangle the whole frame is searched for ink.
        EXPECT_EQ(InkedOutside(frame, Rect(0, 0, 0, 0), background), 0) << "spaces draw nothing";
        ASSERT_TRUE(data->glyphs.contains(L' '));
        const GlyphInfo space = data->glyphs.at(L' ');
        EXPECT_EQ(space.bitmapSize, 0u);
        EXPECT_GT(space.advance, 0);
        // With nothing to draw, the width still comes from the pen: three advances, one for each
        // space.
        EXPECT_EQ(spaces.w, 3 * space.advance);

        // A blank's region is as wide as its advance but has no height, so code that lays out
        // regions side by side still leaves the gap.
        const TextureRegion blank = GetFont()->glyphRegion(font.id(), L' ');
        EXPECT_EQ(blank.height, 0.0);
        EXPECT_EQ(blank.width, space.advance);

        // This character has not been drawn yet: glyphRegion() itself caches it, which is why the
        // lookup on the next line can succeed.
        const TextureRegion a = GetFont()->glyphRegion(font.id(), L'あ');
        ASSERT_TRUE(data->glyphs.contains(L'あ'));
        const GlyphInfo glyph = data->glyphs.at(L'あ');
        EXPECT_NE(glyph.bitmapSize, 0u);
        EXPECT_EQ(a.texture, data->texture);
        EXPECT_EQ(a.width, glyph.width);
        EXPECT_EQ(a.height, glyph.height);
        // Texture coordinates are fractions of the whole texture, so multiplying by its size gives
        // back pixels: with a width of 1024, a uvLeft of 0.25 is column 256. The vertical factor
        // must be the current textureHeight, since growth changes it.
        EXPECT_FLOAT_EQ(a.uvLeft * 1024, glyph.x);
        EXPECT_FLOAT_EQ(a.uvBottom * data->textureHeight, glyph.y + glyph.height);

        const TextureRegion control = GetFont()->glyphRegion(font.id(), L'\x07');
        EXPECT_EQ(control.width, 0.0);
        EXPECT_EQ(control.height, 0.0);
        // Controls inside a text neither draw nor move the pen.
        EXPECT_EQ(font.region(L"A\x01\x08\x0B\x1F" L"B"), font.region(L"AB"));
    });
}

// Makes one caching pass fail, then lets the next succeed with the same font and text. The failure
// must not leave entries that would pass for cached glyphs.
TEST_F(FontDrawTest, FailedCachingPassLeavesTheCharactersToBeCachedLater)
{
    frames([&] {
        const Font font(16, L"M+ 1p");
        const auto data = Fonts().fontData(font.id());
        // A texture of the wrong format: the texture component refuses the glyph upload.
        data->texture = DynamicTexture(1024, 160, TextureFormat::R8G8B8A8_Unorm);
        RectF drawn;
        const Image refused = Frame([&] { drawn = font.draw(L"Hi 窓", Vec2(20, 20), White); });
        EXPECT_TRUE(log.containsPart(L"TextureFormat が A8_Unorm ではありません"));
        // An entry left behind would count as cached, and the character would stay invisible in
        // every later draw.
        EXPECT_FALSE(data->glyphs.contains(L'H')) << "no empty glyph is left behind";
        // The returned rectangle does not depend on the cache, so layout stays right even in a
        // frame whose glyphs could not be drawn.
        EXPECT_EQ(ToRect(drawn), font.region(L"Hi 窓", Point{ 20, 20 })) << "measured from the font all the same";
        const Color background = refused.at(0, 0);
        EXPECT_EQ(InkedOutside(refused, Rect(0, 0, 0, 0), background), 0);

        // An empty texture is the state a font has before its first glyph. The pen returns to 0, 0
        // with it, so that the next pass fills the new texture from its start.
        data->texture = DynamicTexture();
        data->penX = data->penY = 0;
        const Image cached = Frame([&] { drawn = font.draw(L"Hi 窓", Vec2(20, 20), White); });
        ASSERT_TRUE(data->glyphs.contains(L'H'));
        EXPECT_NE(data->glyphs.at(L'H').bitmapSize, 0u);
        // The background sampled from the refused frame is used again here, as both frames are
        // cleared alike.
        EXPECT_GT(Inked(cached, ToRect(drawn), background), 100);
    });
}

// Outline glyphs carry their two colours in the texture itself, so the frame must show both, and
// the style is fixed once glyphs are cached.
TEST_F(FontDrawTest, OutlineGlyphsDrawFillInsideAndOutlineAroundAndKeepTheirStyle)
{
    frames([] {
        const Font font(24, L"M+ 1p black", FontStyle::Outline);
        const Color outlineColor(0, 0, 255, 255);
        const Color fillColor(255, 255, 0, 255);
        // Must come before the first draw: as the end of this test shows, a style set after glyphs
        // are cached is ignored.
        GetFont()->setOutlineStyle(font.id(), FontOutlineStyle{ outlineColor, fillColor, 2.0 });
        RectF drawn;
        const Image frame = Frame([&] { drawn = font.draw(L"Oh 縁", Vec2(30, 30), White); });
        int32 fill = 0;
        int32 outline = 0;
        for (int32 y = 0; y < static_cast<int32>(frame.height()); ++y)
            for (int32 x = 0; x < static_cast<int32>(frame.width()); ++x)
            {
                // Exact comparison counts only pixels fully covered by one colour; blended edges
                // fall into neither count. Drawing in White leaves the glyph's own colours as they
                // are.
                fill += frame.at(x, y) == fillColor;
                outline += frame.at(x, y) == outlineColor;
            }
        EXPECT_GT(fill, 100);
        EXPECT_GT(outline, 100);
        const auto data = Fonts().fontData(font.id());
        // Two colours need a full RGBA texture, whereas the regular font above keeps only
        // coverage, in A8.
        EXPECT_EQ(GetTexture()->getFormat(data->texture.id()), TextureFormat::R8G8B8A8_Unorm);

        // Glyphs are cached: a new style would mix two styles in one texture and is ignored.
        GetFont()->setOutlineStyle(font.id(), FontOutlineStyle{});
        EXPECT_EQ(GetFont()->outlineStyle(font.id()).fillColor, fillColor);
        EXPECT_EQ(GetFont()->outlineStyle(font.id()).thickness, 2.0);
    });
}

// The callback gets each glyph before it is drawn and may change it. The test moves all of them
// and recolours one, then looks for the ink in the new places.
TEST_F(FontDrawTest, CallbackSeesEachGlyphAndMayMoveAndRecolourIt)
{
    frames([] {
        const Font font(16, L"M+ 1p");
        const String text = L"A B\nC";
        std::vector<GlyphDrawInfo> seen;
        const Color red(255, 0, 0, 255);
        const Image frame = Frame([&] {
            GetFont()->drawWithCallback(font.id(), text, Vec2(40, 20), 1.0, White, [&](GlyphDrawInfo& info) {
                // Copied before the changes below, so the vector holds the positions and colours
                // the component proposed.
                seen.push_back(info);
                info.pos.y += 200;
                if (info.ch == L'B')
                    info.color = red;
            });
        });
        // Skipped characters still count in index and length: in "A B\nC" the indices of A, B and
        // C are 0, 2 and 4, and the length is 5.
        ASSERT_EQ(seen.size(), 3u) << "the space and the new line have no bitmap";
        EXPECT_EQ(seen[0].ch, L'A');
        EXPECT_EQ(seen[1].index, 2);
        EXPECT_EQ(seen[2].index, 4);
        EXPECT_EQ(seen[2].length, 5);
        // The origin is where the whole text starts, the same for B as for A; pos is the glyph's
        // own place.
        EXPECT_EQ(seen[1].origin.x, 40.0);
        EXPECT_EQ(seen[1].color, White);
        // The bound lets the glyph begin one pixel above the nominal top of the second line.
        EXPECT_GE(seen[2].pos.y, 20 + font.height() - 1) << "C is on the second line";

        const Rect measured = font.region(text, Point{ 40, 20 });
        const Color background = frame.at(0, 0);
        EXPECT_EQ(Inked(frame, measured, background), 0) << "every glyph was moved";
        // The shift moves the drawing, not the measurement: region() knows nothing of the
        // callback, so the test adds the 200 pixels itself.
        const Rect moved(measured.x, measured.y + 200, measured.w, measured.h);
        EXPECT_GT(Inked(frame, moved, background), 100);
        int32 redInk = 0;
        // The limits are loose to admit edge pixels blended with the background. The white glyphs
        // cannot count, as their green is far above 40.
        for (const Color& c : frame)
            redInk += c.r > 200 && c.g < 40 && c.b < 40;
        EXPECT_GT(redInk, 10);
    });
}

// Every built-in typeface in a range of sizes, drawn on screen one page per typeface; the pages
// are kept side by side in one picture: test-work/FontDrawTest.ScreenshotOfEveryBuiltInTypeface/
// typefaces-on-screen.png.
TEST_F(FontDrawTest, ScreenshotOfEveryBuiltInTypeface)
{
    // The pages outlive the engine's frames, because the picture is put together only after
    // frames() has returned.
    std::vector<Image> pages;
    frames([&] {
        const Font label(8, L"M+ 1p medium");
        for (const BuiltInTypeface& typeface : BuiltInTypefaces)
        {
            SCOPED_TRACE(U8(typeface.family));
            // Collected while drawing and checked afterwards, since the pixels can be read only
            // once Frame() has returned.
            std::vector<Rect> lines;
            const Image frame = Frame([&] {
                // The running top of the next line: each draw returns the height it took, so lines
                // of different sizes stack without overlapping.
                double y = 4;
                y += label.draw(String(typeface.family) + L" (" + typeface.stem + L".ttf)", Vec2(6, y),
                                Color(255, 200, 120, 255)).h;
                for (const int32 size : { 6, 8, 10, 12, 14, 16, 20, 24, 32 })
                {
                    const Font font(size, typeface.family);
                    const RectF r = font.draw(std::to_wstring(size) + L" 窓の外は雨。Hollowpane あいう 漢字 ÄÖü 0123",
                                              Vec2(10, y), White);
                    lines.push_back(ToRect(r));
                    y += r.h;
                }
                // Each typeface gets its own outline font, and its style is set before the first
                // glyph is cached.
                const Font outline(16, typeface.family, FontStyle::Outline);
                GetFont()->setOutlineStyle(outline.id(),
                                           FontOutlineStyle{ Color(30, 60, 160, 255), Color(255, 255, 255, 255), 1.5 });
                lines.push_back(ToRect(outline.draw(L"Outline 縁取り 文字", Vec2(10, y))));
            });
            ASSERT_FALSE(frame.isEmpty());
            const Color background = frame.at(frame.width() - 1, frame.height() - 1);
            for (const Rect& r : lines)
            {
                // A line beyond the bottom edge would be cut off, so the test stops here and does
                // not judge ink that could not be shown.
                ASSERT_LT(r.y + r.h, static_cast<int32>(frame.height()));
                EXPECT_GT(Inked(frame, r, background), 30) << r.y;
            }
            pages.push_back(frame);
        }
    });
    // An ASSERT inside the lambda leaves only the lambda, so the pages are counted again here
    // before pages[0] is used.
    ASSERT_EQ(pages.size(), BuiltInTypefaces.size());
    const uint32 w = pages[0].width();
    const uint32 h = pages[0].height();
    // Two columns by four rows hold eight pages; more typefaces need a taller sheet. Page 5, for
    // example, goes to column 1, row 2.
    Image sheet(2 * w, 4 * h, Color(0, 0, 0, 255));
    // Colours are copied but alpha is set to 255, so the saved picture is opaque whatever alpha
    // the frame carries.
    for (uint32 i = 0; i < pages.size(); ++i)
        for (uint32 y = 0; y < h; ++y)
            for (uint32 x = 0; x < w; ++x)
                sheet.at((i % 2) * w + x, (i / 2) * h + y) = Color(pages[i].at(x, y).r, pages[i].at(x, y).g,
                                                                    pages[i].at(x, y).b, 255);
    // The relative name has to end up in the test's own folder, which the next line confirms.
    EXPECT_TRUE(sheet.save(L"typefaces-on-screen.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder() / "typefaces-on-screen.png"));
}
