/*
 * Checks CFont by itself, painting into images in memory instead of a presented frame. The fixture
 * initialises a new component before each of its tests; these create fonts by id, measure and
 * paint, then count the pixels that differ from a known background. SelectFace asks GDI directly
 * which face a name leads to, so registration is judged from outside the component. LogCapture
 * hooks the log observer where a refusal must also leave a message. Id 0 plays two parts: it is
 * what create() returns on failure, and it names the font that init() makes.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/foundation/zip/EngineResource.hpp"
#include "engine/foundation/zip/ZIPReader.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/font/CFont.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn
{
    // gtest's printers for the values compared here; found by argument-dependent lookup.
    static void PrintTo(const Rect& r, std::ostream* out)
    {
        *out << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
    }

    // The channels are converted to int because a byte-sized value would be printed as a
    // character.
    static void PrintTo(const Color& c, std::ostream* out)
    {
        *out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
    }

    namespace
    {
        namespace fs = std::filesystem;

        // An alpha of 123 is neither transparent nor opaque, so a paint call that sets alpha to 0
        // or 255 shows up at once.
        const Color Background(20, 40, 60, 123);
        const Color White(255, 255, 255, 255);

        std::string U8(const String& text)
        {
            return ToUTF8(StringView(text));
        }

        // The lines written while the object lives.
        class LogCapture
        {
        public:
            // The observer keeps a pointer to this object, so it must stay where it is while it
            // listens. The destructor clears the observer and restores no earlier one: captures
            // must not be nested.
            LogCapture() { SetLogObserver(&LogCapture::observe, this); }
            ~LogCapture() { SetLogObserver(nullptr, nullptr); }

            // The whole line and its level must match; part of a message is not enough.
            bool contains(LogLevel level, const String& text) const
            {
                for (const auto& line : lines)
                {
                    if (line.first == level && line.second == text)
                        return true;
                }
                return false;
            }

            std::vector<std::pair<LogLevel, String>> lines;

        private:
            // Static so that it fits a plain function pointer; the context argument carries the
            // object back.
            static void observe(void* context, LogLevel level, uint32, const String& text)
            {
                static_cast<LogCapture*>(context)->lines.emplace_back(level, text);
            }
        };

        // The face GDI selects for a face name, and whether it has a glyph for every unit of text.
        struct SelectedFace
        {
            String name;
            bool hasAllGlyphs = false;
        };

        // CreateFontW hands back a font for a missing face too, so success there proves nothing.
        // Only after the font is selected into a device context does GDI tell which face it really
        // chose.
        SelectedFace SelectFace(const String& face, const String& text)
        {
            SelectedFace result;
            HFONT font = ::CreateFontW(-32, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face.c_str());
            HDC dc = ::GetDC(nullptr);
            // The previous object is kept so that it can be selected again before the font is
            // deleted; GDI does not delete a font that is still selected.
            HGDIOBJ previous = ::SelectObject(dc, font);
            wchar_t name[LF_FACESIZE] = {};
            ::GetTextFaceW(dc, LF_FACESIZE, name);
            result.name = name;
            // One index for each UTF-16 unit, so the text should hold no surrogate pairs: their
            // halves have no glyphs of their own.
            std::vector<WORD> indices(text.size());
            // The flag makes GDI report a missing glyph as 0xFFFF rather than as the font's
            // default glyph. Comparing the returned count with the length also catches GDI_ERROR.
            result.hasAllGlyphs =
                ::GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), indices.data(),
                                   GGI_MARK_NONEXISTING_GLYPHS) == text.size() &&
                std::find(indices.begin(), indices.end(), WORD(0xFFFF)) == indices.end();
            ::SelectObject(dc, previous);
            ::ReleaseDC(nullptr, dc);
            ::DeleteObject(font);
            return result;
        }

        int32 CountChanged(const Image& image, const Color& from, const Rect& inside)
        {
            int32 count = 0;
            // Clipped to the image, so rectangles that reach past its edges may be passed.
            for (int32 y = std::max(0, inside.y); y < std::min<int32>(image.height(), inside.y + inside.h); ++y)
                for (int32 x = std::max(0, inside.x); x < std::min<int32>(image.width(), inside.x + inside.w); ++x)
                    count += image.at(x, y) == from ? 0 : 1;
            return count;
        }

        bool Inside(const Rect& r, int32 x, int32 y)
        {
            // The right and bottom edges are exclusive: a rectangle with x 10 and w 5 holds
            // columns 10 to 14.
            return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h;
        }

        // A component with the built-in typefaces registered from the engine's cache.
        class FontTest : public ::testing::Test
        {
        protected:
            static void SetUpTestSuite() {}

            // A fatal failure in SetUp keeps gtest from running the test body, so no test works
            // with a component that failed to initialise.
            void SetUp() override { ASSERT_TRUE(font.init()); }

            // gtest builds a new fixture for each test, so ids and styles do not carry over from
            // one test to the next.
            CFont font;
        };
    }

    // The built-in typefaces are registered from the program's resources, never from files: a
    // file in the engine's cache under a typeface's name and of its size (as a run of another
    // version left it, or another program put it there) is neither registered nor changed, and
    // every family is there with its glyphs.
    TEST(FontTypefaceTest, BuiltInTypefacesRegisterFromTheProgramUnderTheirFamilyNames)
    {
        const fs::path fonts = fs::path(std::wstring(GetEngineCachePath())) / "fonts";
        fs::create_directories(fonts);
        std::vector<fs::path> planted;
        for (const BuiltInTypeface& typeface : BuiltInTypefaces)
        {
            // A path made of a slash and a number names a resource of the program, not a file on
            // disk.
            ZIPReader archive(L"/" + std::to_wstring(typeface.resource));
            ASSERT_TRUE(archive.isOpened()) << typeface.resource;
            // Shows that the archive's first entry is large enough to be a typeface, and ensures
            // that the file planted below is not empty.
            EXPECT_GT(archive.uncompressedSize(0), 100000u);
            planted.push_back(fonts / (std::wstring(typeface.stem) + L".ttf"));
            // The temporary stream closes at the end of this statement, so the planted file is
            // complete before the component starts.
            std::ofstream(planted.back(), std::ios::binary) << std::string(archive.uncompressedSize(0), 'x');
        }
        {
            // The inner scope destroys the component before the planted files are read back and
            // removed.
            CFont font;
            ASSERT_TRUE(font.init());
            // This list holds typefaces registered by file path, so it must stay empty if the
            // built-in ones came from resources.
            EXPECT_TRUE(font.registeredFiles().empty());
            for (const BuiltInTypeface& typeface : BuiltInTypefaces)
            {
                // Latin letters, a kana and a kanji: one sample of each script the typefaces must
                // cover.
                const SelectedFace face = SelectFace(typeface.family, L"Ag\u3042\u6F22");
                EXPECT_EQ(face.name, typeface.family);
                EXPECT_TRUE(face.hasAllGlyphs) << U8(typeface.family);
            }
            // Registering again is not refused and counts each typeface anew. The 8 must follow
            // the number of built-in typefaces.
            EXPECT_EQ(font.registerBuiltInTypefaces(), 8) << "each one once more";
        }
        for (const fs::path& file : planted)
        {
            std::ifstream in(file, std::ios::binary);
            // The extra parentheses around the first argument keep the line from being parsed as a
            // function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find_first_not_of('x'), std::string::npos) << file.string() << " was written";
            // Windows does not remove a file that this stream still holds open. The error_code
            // overload does not throw, so failed cleanup does not fail the test.
            in.close();
            std::error_code error;
            fs::remove(file, error);
        }
    }

    TEST_F(FontTest, InitRegistersTheBuiltInTypefacesAndMakesTheNullFont)
    {
        for (const BuiltInTypeface& typeface : BuiltInTypefaces)
            EXPECT_EQ(SelectFace(typeface.family, L"A").name, typeface.family);
        EXPECT_EQ(font.name(0), L"Meiryo");
        EXPECT_EQ(font.size(0), 24);
        // The cell is asked for at twice the size, about 48 pixels here; 40 leaves room for the
        // face's own metrics.
        EXPECT_GE(font.metrics(0).tmHeight, 40);
    }

    // The faces the program asks for that the platform lacks are substituted by a Japanese face: GDI
    // then reports the face under the name asked for (a mere fallback would name another face).
    TEST_F(FontTest, SubstitutedFacesHaveJapaneseGlyphs)
    {
        // The second name is the Japanese name of the first. GDI must report each under the name
        // asked for, so both need a substitute of their own.
        for (const wchar_t* face : {L"Meiryo", L"メイリオ", L"HG正楷書体-PRO"})
        {
            const SelectedFace selected = SelectFace(face, L"Zarnet \u3042\u3093\u6F22\u5B57\u3002");
            EXPECT_EQ(selected.name, face);
            EXPECT_TRUE(selected.hasAllGlyphs) << U8(face) << " -> " << U8(selected.name);
        }
    }

    // The font component asks for a cell of twice the size, and Meiryo's cell is 1.5 em: a
    // full-width character of "Meiryo" is then two thirds of the cell wide, as the game's layouts
    // (a tip page's 25 characters a line) expect. A substitute with a shorter cell (IPAPGothic's
    // is 1.08 em) makes every text wider by as much.
    TEST_F(FontTest, MeiryoTakesTheWidthItTakesOnWindows)
    {
        for (const wchar_t* face : {L"Meiryo", L"メイリオ"})
        {
            for (const int32 size : {10, 15})
            {
                const uint32 id = font.create(face, size, FontStyle::Regular);
                ASSERT_NE(id, 0u);
                // Ten equal full-width characters are averaged, so any extra width at the ends of
                // the text weighs only a tenth.
                const double advance = font.region(id, String(10, L'\u56FD'), 1.0).w / 10.0;
                const double ratio = advance / font.metrics(id).tmHeight;
                // With size 10 the cell is about 20 pixels and the em 20 / 1.5 = 13.3, a ratio of
                // 0.67. A face with a cell of 1.08 em would give 0.93 and fail the upper limit.
                EXPECT_GT(ratio, 0.62) << U8(face) << " at " << size;
                EXPECT_LT(ratio, 0.72) << U8(face) << " at " << size;
                font.release(id);
            }
        }
    }

    TEST_F(FontTest, CreateChecksNameAndSize)
    {
        LogCapture log;
        // A face name in GDI has 32 units including the terminator, so 31 is the longest that
        // fits. No such face exists, yet create() succeeds: it checks the form of the name, not
        // whether the face is installed.
        EXPECT_NE(font.create(String(31, L'M'), 12, FontStyle::Regular), 0u);
        EXPECT_EQ(font.create(String(32, L'M'), 12, FontStyle::Regular), 0u);
        EXPECT_TRUE(log.contains(LogLevel::Fail, L"フォントの名前が長すぎるため、Font の作成に失敗しました。"));
        // A refusal writes two lines, first the reason and then this general one.
        EXPECT_TRUE(log.contains(LogLevel::Fail, L"CFont: Font の作成に失敗しました。"));
        EXPECT_EQ(font.create(L"", 12, FontStyle::Regular), 0u);
        EXPECT_TRUE(log.contains(LogLevel::Fail, L"CFont: 空のフォント名です。"));
        // 0 and 129 are the nearest sizes outside the allowed range; 1 and 128 below are its two
        // ends and must work.
        EXPECT_EQ(font.create(L"M+ 1p", 0, FontStyle::Regular), 0u);
        EXPECT_EQ(font.create(L"M+ 1p", 129, FontStyle::Regular), 0u);
        EXPECT_TRUE(log.contains(LogLevel::Fail, L"Font のサイズは 1 以上 128 以下にしてください。"));

        const uint32 small = font.create(L"M+ 1p", 1, FontStyle::Regular);
        const uint32 large = font.create(L"M+ 1p", 128, FontStyle::Bold);
        ASSERT_NE(small, 0u);
        ASSERT_NE(large, 0u);
        EXPECT_EQ(font.name(large), L"M+ 1p");
        EXPECT_EQ(font.size(large), 128);
        EXPECT_EQ(font.style(large), FontStyle::Bold);
        // Size 128 asks for a cell of about 256 pixels, so 200 is a cautious lower limit.
        EXPECT_GT(font.metrics(large).tmHeight, 200);
        EXPECT_EQ(font.metrics(large).tmWeight, 700);

        // Outline fonts are made at eight times the size (four times the regular height); an
        // unknown style behaves as regular but is kept.
        const uint32 outline = font.create(L"M+ 1p", 10, FontStyle::Outline);
        // Size 40 is chosen to match: the outline font of size 10 is made at 8 * 10 = 80, and a
        // regular one of size 40 at 2 * 40 = 80.
        const uint32 regular40 = font.create(L"M+ 1p", 40, FontStyle::Regular);
        const uint32 unknown = font.create(L"M+ 1p", 40, static_cast<FontStyle>(9));
        EXPECT_EQ(font.metrics(outline).tmHeight, font.metrics(regular40).tmHeight);
        EXPECT_EQ(font.metrics(unknown).tmHeight, font.metrics(regular40).tmHeight);
        EXPECT_EQ(font.metrics(unknown).tmItalic, 0);
        EXPECT_EQ(font.style(unknown), static_cast<FontStyle>(9));

        font.release(large);
        // A released id is no error: queries on it answer with the font of id 0, whose face is
        // Meiryo.
        EXPECT_EQ(font.name(large), L"Meiryo");
    }

    TEST_F(FontTest, RegisteringFiles)
    {
        LogCapture log;
        test::TestFolder folder;
        ZIPReader archive(L"/64601");
        // The first entry of the archive is a typeface; it is used twice, saved as a file and
        // later read straight from memory.
        ByteArray thin = archive.extractToMemory(0);
        // Built with forward slashes throughout, because the same string is then looked up in
        // registeredFiles() and expected word for word in the log.
        const String path = String(folder.path().generic_wstring()) + L"/mplus-1p-thin.ttf";
        ASSERT_TRUE(thin.save(path));
        EXPECT_TRUE(font.registerFontFromFile(path));
        EXPECT_TRUE(font.registeredFiles().contains(path));
        // A second registration of the same file still returns true and differs only in the
        // warning it logs.
        EXPECT_TRUE(font.registerFontFromFile(path));
        EXPECT_TRUE(log.contains(LogLevel::Warning, L"フォント \"" + path + L"\" はすでにシステムに登録されています。"));
        EXPECT_FALSE(font.registerFontFromFile(L"no-such-font.ttf"));
        EXPECT_TRUE(log.contains(LogLevel::Fail, L"システムに登録しようとしたフォント \"no-such-font.ttf\" が見つかりませんでした。"));

        // A typeface file in memory; a resource path takes that way too.
        EXPECT_TRUE(font.registerFontFromReader(thin));
        // A default-constructed array has no content opened, so there is nothing to read a
        // typeface from.
        ByteArray closed;
        EXPECT_FALSE(font.registerFontFromReader(closed));
        EXPECT_TRUE(log.contains(LogLevel::Fail, L"IReader からのフォントのシステム登録に失敗しました。"));
        EXPECT_FALSE(font.registerFontFromFile(L"/64000"));
    }

    TEST_F(FontTest, OutlineStyleIsKeptPerFont)
    {
        const uint32 id = font.create(L"M+ 1p bold", 16, FontStyle::Outline);
        const FontOutlineStyle style{Color(255, 0, 0, 255), Color(0, 0, 255, 255), 2.0};
        font.setOutlineStyle(id, style);
        EXPECT_EQ(font.outlineStyle(id).outlineColor, style.outlineColor);
        EXPECT_EQ(font.outlineStyle(id).fillColor, style.fillColor);
        EXPECT_EQ(font.outlineStyle(id).thickness, 2.0);
        // The font of id 0 still has a thickness of 1.0, which shows that the style was stored for
        // the one id and not for the component.
        EXPECT_EQ(font.outlineStyle(0).thickness, 1.0);
    }

    // Painting inks inside the measured region only, draws both lines, and never touches alpha.
    TEST_F(FontTest, PaintedTextInksInsideItsRegionAndKeepsAlpha)
    {
        for (const wchar_t* face : {L"UmePlus P Gothic", L"M+ 1p", L"Meiryo"})
        {
            for (const FontStyle style : {FontStyle::Regular, FontStyle::Bitmap, FontStyle::Bold})
            {
                const uint32 id = font.create(face, 12, style);
                ASSERT_NE(id, 0u);
                const String text = L"Zarnet 窓の外\nHollowpane かな";
                // Large enough for both lines with a border all around, so that stray ink would
                // land on the image and be counted, not clipped.
                Image image(420, 120, Background);
                const Rect painted = font.paint(id, image, text, Point{10, 8}, 1.0, White);
                const Rect measured = font.region(id, text, 1.0);
                const int32 lineHeight = font.metrics(id).tmHeight;
                SCOPED_TRACE(U8(face) + " style " + std::to_string(static_cast<int>(style)));
                // The returned rectangle is the position with the measured size: the measured
                // width, and two cell heights for the two lines.
                EXPECT_EQ(painted, Rect(10, 8, measured.w, 2 * lineHeight));
                EXPECT_GT(painted.w, 100);

                int32 outside = 0;
                int32 alphaChanged = 0;
                for (uint32 y = 0; y < image.height(); ++y)
                    for (uint32 x = 0; x < image.width(); ++x)
                    {
                        // Alpha is compared for every pixel, inked ones included: paint() mixes
                        // colour only and leaves the image's own alpha of 123.
                        alphaChanged += image.at(x, y).a != Background.a;
                        outside += !Inside(painted, x, y) && image.at(x, y) != Background;
                    }
                EXPECT_EQ(outside, 0);
                EXPECT_EQ(alphaChanged, 0);
                // The lines are counted apart, so ink in one cannot make up for a missing other.
                const Rect first(painted.x, painted.y, painted.w, lineHeight);
                const Rect second(painted.x, painted.y + lineHeight, painted.w, lineHeight);
                EXPECT_GT(CountChanged(image, Background, first), 150);
                EXPECT_GT(CountChanged(image, Background, second), 150);
                // The first line's ink starts at the position: its leftmost columns are inked.
                EXPECT_GT(CountChanged(image, Background, Rect(10, 8, 2, lineHeight)), 0);
                // The ten columns left of the position must stay clean over the full height, so no
                // glyph reaches back past the start.
                EXPECT_EQ(CountChanged(image, Background, Rect(0, 0, 10, 120)), 0);
            }
        }
    }

    // While paint() blends and keeps alpha, overwrite() replaces: pixels in a glyph's box take the
    // text colour, with coverage as their alpha.
    TEST_F(FontTest, OverwriteMakesGlyphBoxesTransparentAroundTheInk)
    {
        const uint32 id = font.create(L"M+ 1p", 16, FontStyle::Regular);
        Image image(300, 80, Color(0, 0, 0, 255));
        const Rect r = font.overwrite(id, image, L"Ag 漢", Point{4, 4}, 1.0, Color(255, 200, 100, 255));
        int32 transparent = 0;
        int32 opaqueInk = 0;
        for (uint32 y = 0; y < image.height(); ++y)
            for (uint32 x = 0; x < image.width(); ++x)
            {
                const Color c = image.at(x, y);
                if (!Inside(r, x, y))
                {
                    EXPECT_EQ(c, Color(0, 0, 0, 255)) << x << "," << y;
                    continue;
                }
                transparent += c.a == 0;
                opaqueInk += c == Color(255, 200, 100, 255);
                // A pixel that is still opaque with no red was not written, as happens between the
                // glyph boxes. Any other must carry the full text colour, even at alpha 0, since
                // only alpha varies with coverage.
                if (c.a != 255 || c.r != 0)
                {
                    EXPECT_EQ(c.r, 255);
                    EXPECT_EQ(c.g, 200);
                    EXPECT_EQ(c.b, 100);
                }
            }
        // Both extremes must occur, empty corners of the boxes and fully covered strokes;
        // otherwise the colour checks above could pass without a glyph having been written.
        EXPECT_GT(transparent, 50);
        EXPECT_GT(opaqueInk, 30);
    }

    // Glyph boxes are clipped: text painted 5 pixels left of the image shows the same bits shifted.
    TEST_F(FontTest, PaintingLeftOfTheImageClipsTheSameBits)
    {
        for (const FontStyle style : {FontStyle::Regular, FontStyle::Bitmap})
        {
            const uint32 id = font.create(L"M+ 1p", 16, style);
            // The second text is also 6 pixels higher, since 3 - (-3) = 6. Pixel 0, 0 of one image
            // therefore corresponds to 5, 6 of the other, and both loops stop early enough to keep
            // that partner inside.
            Image atZero(200, 60, Background);
            Image atMinusFive(200, 60, Background);
            font.paint(id, atZero, L"WAVE 漢字", Point{0, 3}, 1.0, White);
            font.paint(id, atMinusFive, L"WAVE 漢字", Point{-5, -3}, 1.0, White);
            int32 differences = 0;
            for (uint32 y = 0; y + 6 < 60; ++y)
                for (uint32 x = 0; x + 5 < 200; ++x)
                    differences += atMinusFive.at(x, y) != atZero.at(x + 5, y + 6);
            EXPECT_EQ(differences, 0);
            // Two blank images would also be equal, so some ink is required as well.
            EXPECT_GT(CountChanged(atMinusFive, Background, Rect(0, 0, 200, 60)), 100);
        }
    }

    TEST_F(FontTest, OutlineFontPaintsFillInsideAndOutlineAround)
    {
        const uint32 id = font.create(L"M+ 1p black", 24, FontStyle::Outline);
        // The outline colour comes first, then the fill: here a black edge around white letters.
        font.setOutlineStyle(id, FontOutlineStyle{Color(0, 0, 0, 255), Color(255, 255, 255, 255), 2.0});
        Image image(400, 100, Color(255, 0, 0, 200));
        const Rect r = font.paint(id, image, L"Oh 漢", Point{6, 6}, 1.0, White);
        // The font's own height is four times that of the line it paints.
        EXPECT_EQ(r.h, font.metrics(id).tmHeight / 4);
        int32 fill = 0;
        int32 outline = 0;
        int32 outside = 0;
        for (uint32 y = 0; y < image.height(); ++y)
            for (uint32 x = 0; x < image.width(); ++x)
            {
                const Color c = image.at(x, y);
                EXPECT_EQ(c.a, 200);
                // The expected colours carry alpha 200, the image's own, because painting an
                // outline font does not change alpha either.
                fill += c == Color(255, 255, 255, 200);
                outline += c == Color(0, 0, 0, 200);
                // Two pixels are tolerated on the right and at the bottom only; to the left and
                // above, the ink must keep to the rectangle.
                outside += !Inside(Rect(r.x, r.y, r.w + 2, r.h + 2), x, y) && c != Color(255, 0, 0, 200);
            }
        EXPECT_GT(fill, 100);
        EXPECT_GT(outline, 100);
        EXPECT_EQ(outside, 0);

        // This image begins fully opaque, so every transparent pixel counted below comes from
        // overwrite().
        Image replaced(400, 100, Color(255, 0, 0, 255));
        font.overwrite(id, replaced, L"Oh", Point{6, 6}, 1.0, White);
        int32 transparent = 0;
        for (const Color& c : replaced)
            transparent += c.a == 0;
        EXPECT_GT(transparent, 20);
    }

    // A page of every built-in typeface in several sizes and styles, kept for a person to look at:
    // test-work/FontTest.TestPageOfEveryBuiltInTypeface/typefaces.png.
    TEST_F(FontTest, TestPageOfEveryBuiltInTypeface)
    {
        test::TestFolder folder;
        // Taller than needed; the unused part is cut off once the final height is known.
        Image page(1800, 2400, Color(250, 248, 240, 255));
        const uint32 label = font.create(L"M+ 1p medium", 7, FontStyle::Regular);
        // The top of the next line. Each paint() returns the rectangle it used, and its height
        // moves y on.
        int32 y = 8;
        for (const BuiltInTypeface& typeface : BuiltInTypefaces)
        {
            y += font.paint(label, page, String(typeface.family) + L" (" + typeface.stem + L".ttf)", Point{8, y}, 1.0,
                            Color(160, 40, 40, 255)).h;
            for (const int32 size : {5, 8, 12, 16, 24})
            {
                // Each size is created, painted and released in turn, so the fonts do not pile up
                // over the whole page.
                const uint32 id = font.create(typeface.family, size, FontStyle::Regular);
                ASSERT_NE(id, 0u);
                const Rect r = font.paint(id, page, L"窓の外は雨だった。Hollowpane 0123 あいうえお 漢字 ÄÖü", Point{16, y}, 1.0,
                                          Color(20, 20, 30, 255));
                // One changed pixel is enough: this is a picture to look at, and the tests above
                // measure the ink.
                EXPECT_GT(CountChanged(page, Color(250, 248, 240, 255), r), 0);
                y += r.h;
                font.release(id);
            }
            const uint32 outline = font.create(typeface.family, 12, FontStyle::Outline);
            font.setOutlineStyle(outline, FontOutlineStyle{Color(30, 60, 160, 255), Color(255, 255, 255, 255), 1.5});
            // The extra 8 pixels separate one typeface's block from the next.
            y += font.paint(outline, page, L"Outline 縁取り 文字", Point{16, y}, 1.0, White).h + 8;
            font.release(outline);
        }
        // Checked before cropping: beyond 2400 the last lines would have been clipped, and
        // resize() would add empty rows instead of removing them.
        ASSERT_LT(y, 2400);
        page.resize(1800, y);
        // Saved under a relative name but looked for in the test folder, so the TestFolder object
        // has to exist before this line.
        EXPECT_TRUE(page.save(L"typefaces.png"));
        EXPECT_TRUE(fs::is_regular_file(folder.path() / "typefaces.png"));
    }
}
