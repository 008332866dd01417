// Font handles and drawable text over a recording font component: which ids they create and
// release, and the centring arithmetic they add to the component's calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/font/Font.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

using namespace zarn;

namespace
{
    // Hands out id 7 and records what the handles ask of it.
    class RecordingFont final : public IZarnetFont
    {
    public:
        // textMetrics is value-initialised, so the height of 24 is its one non-zero metric, and
        // the value that first->height() has to bring back.
        RecordingFont() { textMetrics.tmHeight = 24; }

        bool init() override { return true; }
        bool registerFontFromReader(IReader&) override { return true; }
        bool registerFontFromFile(const String&) override { return true; }
        // Every font gets the same id, so a test that made two separate fonts could not tell them
        // apart in the released or drawn lists. Each test here makes one and copies or wraps it.
        uint32 create(const String& faceName, int32 fontSize, FontStyle) override
        {
            created.push_back(faceName);
            createdSize = fontSize;
            return 7;
        }
        void release(uint32 id) override { released.push_back(id); }
        String name(uint32) override { return L"M+ 1p"; }
        // Only id 7 answers with the size passed to create; any other id, such as the null font's
        // 0, reads as 24.
        int32 size(uint32 id) override { return id == 7 ? createdSize : 24; }
        FontStyle style(uint32) override { return FontStyle::Regular; }
        const FontMetrics& metrics(uint32) override { return textMetrics; }
        const FontOutlineStyle& outlineStyle(uint32) override { return outline; }
        void setOutlineStyle(uint32, const FontOutlineStyle&) override {}
        Rect paint(uint32, Image&, const String&, const Point&, double, const Color&) override { return {}; }
        Rect overwrite(uint32 id, Image&, const String& text, const Point& pos, double, const Color&) override
        {
            drawnIds.push_back(id);
            drawnTexts.push_back(text);
            return Rect(pos.x, pos.y, 5, 6);
        }
        // The region ignores its text and is the same for every string, so the centring results
        // depend only on textRegion, which a test may change midway.
        Rect region(uint32, const String&, double) override { return textRegion; }
        // The returned rectangle takes its size from textRegion but not its offset: drawing at
        // (50, 87) returns (50, 87, 101, 20), without the region's 3 added to y.
        RectF draw(uint32 id, const String& text, const Vec2& pos, double lineSpacing, const Color&) override
        {
            drawnIds.push_back(id);
            drawnTexts.push_back(text);
            drawnAt.push_back(pos);
            spacing = lineSpacing;
            return RectF(pos.x, pos.y, textRegion.w, textRegion.h);
        }
        void drawWithCallback(uint32, const String&, const Vec2&, double, const Color&, const GlyphCallback&) override {}
        TextureRegion glyphRegion(uint32, wchar_t) override { return {}; }
        int32 fitLength(uint32, const String&, double width) override { return static_cast<int32>(width) / 10; }

        std::vector<String> created;
        int32 createdSize = 0;
        std::vector<uint32> released;
        std::vector<uint32> drawnIds;
        std::vector<String> drawnTexts;
        std::vector<Vec2> drawnAt;
        double spacing = 0.0;
        Rect textRegion{0, 3, 101, 20};
        TEXTMETRICW textMetrics{};
        FontOutlineStyle outline;
    };

    class FontHandleTest : public ::testing::Test
    {
    protected:
        // The engine has to be constructed first because the next lines go through g_engine. Its
        // own font component is kept so that TearDown can put it back.
        void SetUp() override
        {
            engine = std::make_unique<ZarnetEngine>();
            original = g_engine->font;
            g_engine->font = &fonts;
        }

        // The original component goes back before the engine is destroyed; otherwise the engine
        // would be torn down while still pointing at this fixture's member.
        void TearDown() override
        {
            g_engine->font = original;
            engine.reset();
        }

        // Ids other than the null font's that were released.
        std::vector<uint32> releasedIds() const
        {
            std::vector<uint32> ids;
            for (uint32 id : fonts.released)
                if (id != 0)
                    ids.push_back(id);
            return ids;
        }

        std::unique_ptr<ZarnetEngine> engine;
        IZarnetFont* original = nullptr;
        RecordingFont fonts;
    };
}

TEST_F(FontHandleTest, TheLastCopyReleasesTheIdAndTheNullFontCreatesNothing)
{
    {
        // The inner scope ends the null font's life before the checks, so a release made by its
        // destructor would be recorded by then.
        const Font none;
        EXPECT_TRUE(none.isEmpty());
    }
    EXPECT_TRUE(fonts.created.empty());
    EXPECT_TRUE(releasedIds().empty());

    // Holding the fonts by unique_ptr lets the test choose the moment each copy dies.
    auto first = std::make_unique<Font>(16, L"M+ 1p medium", FontStyle::Bold);
    ASSERT_EQ(fonts.created, std::vector<String>{L"M+ 1p medium"});
    EXPECT_EQ(first->id(), 7u);
    EXPECT_EQ(first->size(), 16);
    EXPECT_EQ(first->height(), 24);
    auto second = std::make_unique<Font>(*first);
    first.reset();
    EXPECT_TRUE(releasedIds().empty()) << "a copy still holds the id";
    second.reset();
    EXPECT_EQ(releasedIds(), std::vector<uint32>{7});
}

TEST_F(FontHandleTest, DrawableTextKeepsItsFontAliveAfterTheFontGoes)
{
    DrawableText text;
    {
        const Font font(12, L"UmePlus P Gothic");
        // The text leaves this scope as the only holder of id 7, since the font it was made from
        // is destroyed at the brace.
        text = font(L"窓の外");
    }
    EXPECT_TRUE(releasedIds().empty());
    text.draw(3, 4);
    ASSERT_EQ(fonts.drawnIds, std::vector<uint32>{7});
    EXPECT_EQ(fonts.drawnTexts.back(), L"窓の外");
    Image image(8, 8);
    EXPECT_EQ(text.overwrite(image, Point{1, 2}), Rect(1, 2, 5, 6));
    EXPECT_EQ(fonts.drawnIds.back(), 7u);
    // Assigning an empty text drops the last reference, so the release comes from the assignment
    // and not from a destructor.
    text = DrawableText();
    EXPECT_EQ(releasedIds(), std::vector<uint32>{7});
}

TEST_F(FontHandleTest, CentredDrawingUsesIntegerHalvesAndRegionAtExactHalves)
{
    const Font font(20, L"M+ 1p");
    // Region (0, 3, 101, 20): cx = 0 + 101 / 2 = 50, cy = 3 + 20 / 2 = 13.
    const RectF drawn = font.drawAt(L"Ag", Vec2(100, 100), Color(1, 2, 3, 4), 1.5);
    ASSERT_EQ(fonts.drawnAt.size(), 1u);
    EXPECT_EQ(fonts.drawnAt[0].x, 50.0);
    EXPECT_EQ(fonts.drawnAt[0].y, 87.0);
    EXPECT_EQ(fonts.spacing, 1.5);
    EXPECT_EQ(drawn, RectF(50, 87, 101, 20));
    // The same centring reached through DrawableText: 100 - 50 = 50 and 100 - 13 = 87.
    font(L"Ag").drawAt(100, 100);
    EXPECT_EQ(fonts.drawnAt[1].x, 50.0);
    EXPECT_EQ(fonts.drawnAt[1].y, 87.0);

    // regionAt halves in floating point and ignores the region's offset: 100 - 101 / 2.0 = 49.5
    // and 100 - 20 / 2.0 = 90. region, below, adds the offset instead: 20 + 3 = 23.
    EXPECT_EQ(font(L"Ag").regionAt(Vec2(100, 100)), RectF(49.5, 90, 101, 20));
    EXPECT_EQ(font.region(L"Ag", Point{10, 20}), Rect(10, 23, 101, 20));
    EXPECT_EQ(font(L"Ag").region(Point{-1, 0}), Rect(-1, 3, 101, 20));

    // A region off the origin: cx = -3 + 7 / 2 = 0, cy = -5 + 9 / 2 = -1.
    fonts.textRegion = Rect(-3, -5, 7, 9);
    // The centre is subtracted from the position, so cy = -1 moves the text down: 0 - (-1) = 1.
    font.drawAt(L"x", Vec2(0, 0));
    EXPECT_EQ(fonts.drawnAt.back().x, 0.0);
    EXPECT_EQ(fonts.drawnAt.back().y, 1.0);
    EXPECT_EQ(font.fitLength(L"abcdef", 31.0), 3u);
}
