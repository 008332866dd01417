// The QR component: text preparation per mode, the images the library's codes become, versions,
// reading codes back (payload, version, level, mode, corners), and life without the library.
#include <windows.h>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/qr/CQR.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zarn
{
    namespace
    {
        using test::LogCapture;

        const Color White(255, 255, 255, 255);
        const Color Black(0, 0, 0, 255);

        // ParentPath's result is joined to the relative path without a separator, so it has to end
        // in one. The tests that call LoadLibraryW themselves turn the forward slashes into
        // backslashes first.
        String LibraryBesideTests()
        {
            return FileSystem::ParentPath(FileSystem::ModulePath()) + L"Engine/dll(x86)/libqrencode/libqrencode.dll";
        }

        // The code enlarged `scale` times (nearest) inside a white quiet zone of four modules.
        Image Framed(const Image& code, int32 scale, int32 quietModules = 4)
        {
            // The code is taken to be square: the height is never read, and the width serves for
            // both directions.
            const int32 side = static_cast<int32>(code.width());
            // The quiet zone is counted in modules, so it grows with the scale. A 21-module code
            // at scale 4 gets a margin of 16 pixels and an image side of 84 + 32 = 116.
            const int32 margin = quietModules * scale;
            Image out(side * scale + 2 * margin, side * scale + 2 * margin, White);
            for (int32 y = 0; y < side * scale; ++y)
                for (int32 x = 0; x < side * scale; ++x)
                    out.at(margin + x, margin + y) = code.at(x / scale, y / scale);
            return out;
        }

        // Alpha counts too, so a transparent pixel does not pass for White or Black.
        bool SameColor(const Color& a, const Color& b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }

        // The length is passed along with the pointer, so zero bytes inside a payload are kept and
        // compared as well.
        std::string Bytes(const ByteArray& data)
        {
            return std::string(reinterpret_cast<const char*>(data.data()), std::size_t(data.size()));
        }

        // Every test gets its own CQR, so no encoder or reader state carries over from one test to
        // the next.
        class CQRTest : public ::testing::Test
        {
        protected:
            CQR qr{LibraryBesideTests()};
        };

        TEST_F(CQRTest, AlphanumericTextIsUpperCasedAndReadsBack)
        {
            // Level 0 is the encoder's lowest level, L. The reader numbers the levels from 1,
            // hence the 1 expected below.
            const Image image = qr.encodeText(L"hello", QREncodingMode::Alnum, 0, none);
            ASSERT_FALSE(image.isEmpty());
            QRContent content;
            // encodeText gives one pixel per module and no border, so the image is enlarged and
            // framed before it is read.
            ASSERT_TRUE(qr.decode(Framed(image, 4), content));
            EXPECT_EQ(content.text, L"HELLO");
            EXPECT_EQ(Bytes(content.data), "HELLO");
            EXPECT_EQ(content.mode, static_cast<int32>(QREncodingMode::Alnum));
            EXPECT_EQ(content.version, 1);
            EXPECT_EQ(content.errorCorrection, 1) << "level L reads as 1";
        }

        TEST_F(CQRTest, TextTheModeCannotHoldGivesNoImageAndNoVersion)
        {
            struct Case
            {
                const wchar_t* name;
                // An owned String, since one of the cases builds its text at run time.
                String text;
                QREncodingMode mode;
                // none leaves the choice of version to the encoder; a number asks for that
                // version.
                Optional<int32> version;
            };
            // Version 40 at level L holds 7089 digits, so 7090 is the first length that fits no
            // version. The last case has a text that would fit, and fails through the requested
            // version alone.
            const Case cases[] = {
                {L"! is not alphanumeric", L"hello!", QREncodingMode::Alnum, none},
                {L"a letter in numeric mode", L"12a", QREncodingMode::Numeric, none},
                {L"a lower-case letter stays one in numeric mode", L"1e5", QREncodingMode::Numeric, none},
                {L"empty text", L"", QREncodingMode::Byte, none},
                {L"mode Other", L"hello", QREncodingMode::Other, none},
                {L"too long for version 40", String(std::wstring(7090, L'7')), QREncodingMode::Numeric, none},
                {L"version 41", L"123", QREncodingMode::Numeric, 41},
            };
            for (const Case& c : cases)
            {
                EXPECT_TRUE(qr.encodeText(c.text, c.mode, 0, c.version).isEmpty()) << c.name;
                // versionOfText takes no version, so the case that asks for version 41 is left out
                // here: its text "123" does have a valid smallest version.
                if (!c.version)
                    EXPECT_FALSE(qr.versionOfText(c.text, c.mode, 0).hasValue()) << c.name;
            }
            // The encoder's levels run from 0 to 3, so 7 lies outside them while the text and mode
            // are fine.
            EXPECT_TRUE(qr.encodeText(L"123", QREncodingMode::Numeric, 7, none).isEmpty()) << "level 7";
            // A version asked for is the smallest one used: longer text takes a larger one.
            EXPECT_EQ(qr.encodeText(String(std::wstring(60, L'x')), QREncodingMode::Byte, 0, 1).width(), 17u + 4 * 4);
            // The same library still encodes what the modes hold.
            EXPECT_FALSE(qr.encodeText(L"12", QREncodingMode::Numeric, 0, none).isEmpty());
        }

        TEST_F(CQRTest, VersionOneIsTwentyOneModulesWithoutBorder)
        {
            const Image image = qr.encodeText(L"hello", QREncodingMode::Alnum, 0, none);
            // An assertion, not an expectation, because the pixel reads below use fixed
            // coordinates up to 20.
            ASSERT_EQ(image.size(), (Size{21, 21}));
            for (const Color& c : image.pixels())
                ASSERT_TRUE(SameColor(c, White) || SameColor(c, Black));
            // The finder patterns start at the image's edges: their outer rings are dark from the
            // first pixel, and the separator beside them is light.
            for (uint32 i = 0; i < 7; ++i)
            {
                // Coordinates 0 to 6 cover one side of a finder pattern, and 20 - i walks the same
                // seven modules from the opposite edge. The four lines check the top-left
                // pattern's top and left sides, the top-right pattern's top side and the
                // bottom-left pattern's left side.
                EXPECT_TRUE(SameColor(image.at(i, 0), Black)) << i;
                EXPECT_TRUE(SameColor(image.at(0, i), Black)) << i;
                EXPECT_TRUE(SameColor(image.at(20 - i, 0), Black)) << i;
                EXPECT_TRUE(SameColor(image.at(0, 20 - i), Black)) << i;
            }
            EXPECT_TRUE(SameColor(image.at(7, 0), White));
            // Going inwards, the finder pattern has a dark ring, a light ring and a dark 3 by 3
            // centre. (1, 1) lies in the light ring and (3, 3) in the middle of the centre, which
            // also catches swapped colors.
            EXPECT_TRUE(SameColor(image.at(1, 1), White));
            EXPECT_TRUE(SameColor(image.at(3, 3), Black));
        }

        TEST_F(CQRTest, VersionsAreTheSmallestThatHoldTheInput)
        {
            // Ten digits are far below the limit, a plain case before the ones on the boundary.
            EXPECT_EQ(qr.versionOfText(L"0123456789", QREncodingMode::Numeric, 0), Optional<int32>(1));
            // 41 digits fit version 1 at level L, 42 do not.
            EXPECT_EQ(qr.versionOfText(String(std::wstring(41, L'7')), QREncodingMode::Numeric, 0), Optional<int32>(1));
            // Version 1 at level L has 152 data bits. The header takes 4 + 10 bits, three digits
            // take 10 and two left over take 7: 41 digits need 14 + 130 + 7 = 151 bits, 42 digits
            // need 14 + 140 = 154.
            EXPECT_EQ(qr.versionOfText(String(std::wstring(42, L'7')), QREncodingMode::Numeric, 0), Optional<int32>(2));
            // At level H version 1 holds 17 digits.
            EXPECT_EQ(qr.versionOfText(String(std::wstring(18, L'7')), QREncodingMode::Numeric, 3), Optional<int32>(2));

            // Binary input whose first byte is zero: an encoder that took the data for a
            // terminated string would see nothing. The products pass 255 from i = 7 on and are cut
            // to their low eight bits, so the values spread over the whole byte range.
            std::string bytes(100, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(i * 37);
            // At level M version 5 holds 84 bytes and version 6 holds 106, so 100 bytes need
            // version 6.
            const Optional<int32> version = qr.versionOfData(bytes.data(), int32(bytes.size()), 1);
            ASSERT_TRUE(version.hasValue());
            EXPECT_EQ(version.value(), 6) << "100 bytes at level M";
            // The version reported beforehand has to be the one the encoder then uses. A code of
            // version v is 17 + 4v modules wide, so version 6 gives 41.
            const Image image = qr.encodeData(bytes.data(), int32(bytes.size()), 1, none);
            EXPECT_EQ(image.width(), uint32(17 + 4 * version.value()));
            // A larger version on request.
            EXPECT_EQ(qr.encodeData(bytes.data(), int32(bytes.size()), 1, 10).width(), uint32(17 + 4 * 10));
        }

        TEST_F(CQRTest, BytesReadBackWithVersionLevelModeAndCorners)
        {
            // The text mixes characters of one, two and three UTF-8 bytes, so a wrong conversion
            // or a length counted in characters shows up in the text or in the bytes.
            const String text = L"Zarnet: 窓の外は雨 — ünïcødé";
            // Level Q (2 for the encoder) reads back as 3.
            const Image image = qr.encodeText(text, QREncodingMode::Byte, 2, none);
            ASSERT_FALSE(image.isEmpty());
            // The inverse of width = 17 + 4 * version: 33 modules give version 4. The image has no
            // border, so its width is the code's own.
            const int32 version = (int32(image.width()) - 17) / 4;
            const int32 scale = 2;
            QRContent content;
            ASSERT_TRUE(qr.decode(Framed(image, scale), content));
            EXPECT_EQ(content.text, text);
            EXPECT_EQ(Bytes(content.data), ToUTF8(StringView(text)));
            EXPECT_EQ(content.mode, static_cast<int32>(QREncodingMode::Byte));
            EXPECT_EQ(content.version, version);
            EXPECT_EQ(content.errorCorrection, 3);

            // Top-left, top-right, bottom-right, bottom-left of the code, within a module.
            const double lo = 4 * scale, hi = 4 * scale + image.width() * scale;
            // The order of the corners is part of what decode promises. For a 33-module code at
            // scale 2, lo is 8 and hi is 8 + 66 = 74.
            const Vec2 expected[4] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
            for (int i = 0; i < 4; ++i)
            {
                // The tolerance is one module plus one pixel, here 3 pixels, since a corner is
                // located from the picture and need not fall on an exact pixel.
                EXPECT_NEAR(content.corners[i].x, expected[i].x, scale + 1) << "corner " << i;
                EXPECT_NEAR(content.corners[i].y, expected[i].y, scale + 1) << "corner " << i;
            }
        }

        TEST_F(CQRTest, TheReaderFollowsTheImageSize)
        {
            const Image hello = qr.encodeText(L"hello", QREncodingMode::Alnum, 0, none);
            // The leading zeros have to survive: numeric mode yields digits as text, not a number.
            const Image digits = qr.encodeText(L"0042", QREncodingMode::Numeric, 0, none);
            struct Case
            {
                // Points to one of the two images above, which outlive the table.
                const Image* code;
                int32 scale;
                const wchar_t* text;
            };
            // One reader takes all five images, whose sides are 87, 87, 58, 145 and 58 pixels. The
            // size stays, shrinks, grows and shrinks again, so anything kept from the previous
            // image's size would spoil a later read.
            const Case cases[] = {{&hello, 3, L"HELLO"}, {&digits, 3, L"0042"}, {&digits, 2, L"0042"},
                                  {&hello, 5, L"HELLO"}, {&hello, 2, L"HELLO"}};
            for (const Case& c : cases)
            {
                // A fresh result for each image, so a text left from the case before cannot pass
                // for this one.
                QRContent content;
                ASSERT_TRUE(qr.decode(Framed(*c.code, c.scale), content)) << c.scale;
                EXPECT_EQ(content.text, c.text) << c.scale;
            }
        }

        TEST_F(CQRTest, OfTwoCodesTheFirstListedIsReturnedWhole)
        {
            const Image left = qr.encodeText(L"LEFT CODE", QREncodingMode::Alnum, 1, none);
            const Image right = qr.encodeText(L"12345678", QREncodingMode::Numeric, 1, none);
            // The copy loop below walks both images with the first one's width and height, so the
            // two codes must have the same size.
            ASSERT_EQ(left.size(), right.size());
            const Image a = Framed(left, 3), b = Framed(right, 3);
            // Each half brings its own quiet zone, which keeps the two codes apart by 24 pixels.
            Image both(int32(a.width() * 2), int32(a.height()), White);
            for (uint32 y = 0; y < a.height(); ++y)
                for (uint32 x = 0; x < a.width(); ++x)
                {
                    both.at(x, y) = a.at(x, y);
                    both.at(a.width() + x, y) = b.at(x, y);
                }
            QRContent content;
            // Either code may come first. What matters is that text, mode and corners all belong
            // to the same one.
            ASSERT_TRUE(qr.decode(both, content));
            // One code, with the corners of that code.
            const bool isLeft = content.text == L"LEFT CODE";
            ASSERT_TRUE(isLeft || content.text == L"12345678") << ToUTF8(StringView(content.text));
            // The quiet zone is 4 * 3 = 12 pixels. The left code starts at 12; the right one
            // starts at 87 + 12 = 99, as a framed 21-module code is 87 pixels wide.
            const double x0 = isLeft ? 12 : a.width() + 12;
            EXPECT_EQ(content.mode, static_cast<int32>(isLeft ? QREncodingMode::Alnum : QREncodingMode::Numeric));
            EXPECT_NEAR(content.corners[0].x, x0, 4);
            // Corner 2 is the bottom-right one, 21 * 3 = 63 pixels from the left edge. Corners
            // mixed from both codes would miss this by far more than 4.
            EXPECT_NEAR(content.corners[2].x, x0 + left.width() * 3, 4);
        }

        TEST_F(CQRTest, ImagesWithoutACodeLeaveTheResultUntouched)
        {
            QRContent content;
            // A value no code can have, as versions end at 40. The same object goes through all
            // the failed reads, so the check at the end covers each of them.
            content.version = 99;
            EXPECT_FALSE(qr.decode(Image(), content));
            EXPECT_FALSE(qr.decode(Image(64, 64, White), content));
            Image noise(80, 60);
            uint32 seed = 1;
            for (Color& c : noise)
            {
                // A linear congruential step in unsigned 32-bit arithmetic, where overflow wraps.
                // With the fixed seed the picture is the same on every run, so the outcome does
                // not vary.
                seed = seed * 1664525u + 1013904223u;
                // The top bit decides the color because the low bits of such a generator repeat
                // after very short periods.
                c = (seed >> 31) ? Black : White;
            }
            EXPECT_FALSE(qr.decode(noise, content));
            EXPECT_EQ(content.version, 99);
        }

        // Byte-mode payloads as text: UTF-8 when they are valid UTF-8, else Shift_JIS (what
        // Japanese codes hold); the bytes stay as they were.
        TEST_F(CQRTest, ByteModeTextIsUTF8OrElseShiftJIS)
        {
            struct Case
            {
                const char* name;
                // A std::string holding raw bytes, whatever their encoding; it is also what the
                // payload is compared with after reading.
                std::string bytes;
                String text;
            };
            // The Shift_JIS samples start with 0x93 and 0x83, which are continuation bytes in
            // UTF-8 and cannot begin a character. They therefore fail as UTF-8 and reach the
            // second choice, while the last two cases are valid UTF-8 and stay with the first.
            const Case cases[] = {
                {"Shift_JIS kanji and kana", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67",
                 L"日本語のテキスト"},
                {"Shift_JIS with half-width kana",
                 "\x83\x4A\x83\x5E\x83\x4A\x83\x69\x20\xB6\xC0\xB6\xC5\x20\x8A\xBF\x8E\x9A", L"カタカナ ｶﾀｶﾅ 漢字"},
                {"UTF-8", ToUTF8(StringView(String(L"日本語のテキスト"))), L"日本語のテキスト"},
                {"ASCII", "plain text", L"plain text"},
            };
            for (const Case& c : cases)
            {
                // encodeData takes the bytes as they are, without the text conversion of
                // encodeText, so a payload that is not UTF-8 can get into a code.
                const Image image = qr.encodeData(c.bytes.data(), int32(c.bytes.size()), 1, none);
                ASSERT_FALSE(image.isEmpty()) << c.name;
                QRContent content;
                ASSERT_TRUE(qr.decode(Framed(image, 3), content)) << c.name;
                EXPECT_EQ(content.text, c.text) << c.name;
                EXPECT_EQ(Bytes(content.data), c.bytes) << c.name;
                EXPECT_EQ(content.mode, static_cast<int32>(QREncodingMode::Byte)) << c.name;
            }
        }

        // The library's structured append: one text split over several codes of one version.
        struct CodeList
        {
            // The two members mirror the library's own list entry in order and type, since the
            // list it returns is walked through this struct.
            QRencodeCode* code;
            // Null at the last entry.
            CodeList* next;
        };

        // Loads the library a second time beside the fixture's CQR and fetches the two exports
        // used here directly. The tests make the codes with them and read them through qr.
        class StructuredAppend : public CQRTest
        {
        protected:
            void SetUp() override
            {
                std::wstring path = LibraryBesideTests();
                std::replace(path.begin(), path.end(), L'/', L'\\');
                module = LoadLibraryW(path.c_str());
                // A failed assertion here ends SetUp and skips the test body, but TearDown still
                // runs.
                ASSERT_NE(module, nullptr);
                encode = reinterpret_cast<decltype(encode)>(
                    reinterpret_cast<void*>(GetProcAddress(module, "QRcode_encodeString8bitStructured")));
                freeList = reinterpret_cast<decltype(freeList)>(
                    reinterpret_cast<void*>(GetProcAddress(module, "QRcode_List_free")));
                ASSERT_TRUE(encode && freeList);
            }
            // module is still null when the load failed, and then there is nothing to release.
            void TearDown() override
            {
                if (module)
                    FreeLibrary(module);
            }

            // The parts of text in version 1 codes at level L, each framed.
            std::vector<Image> Parts(const char* text)
            {
                std::vector<Image> parts;
                // The arguments after the text are the version and the level. The version is
                // fixed, so a longer text gives more codes rather than larger ones.
                CodeList* list = encode(text, 1, 0);
                for (CodeList* entry = list; entry; entry = entry->next)
                {
                    const int32 side = entry->code->width;
                    Image code(side, side, White);
                    // The library stores one byte per module, row by row. Bit 0 tells dark from
                    // light; the other bits describe the module's role and have to be masked off.
                    for (int32 y = 0; y < side; ++y)
                        for (int32 x = 0; x < side; ++x)
                            if (entry->code->data[y * side + x] & 1)
                                code.at(x, y) = Black;
                    parts.push_back(Framed(code, 3));
                }
                // The modules have been copied into images by now, so the list can go. Without a
                // list the result is empty, which the caller's check on the number of parts
                // catches.
                if (list)
                    freeList(list);
                return parts;
            }

            // Keeps the library loaded while the two function pointers below are in use.
            HMODULE module = nullptr;
            CodeList* (*encode)(const char* text, int version, int level) = nullptr;
            void (*freeList)(CodeList* list) = nullptr;
        };

        // Images side by side on white, top-aligned.
        Image SideBySide(const std::vector<const Image*>& images)
        {
            // The first pass finds the size: the widths add up and the tallest image sets the
            // height. The second pass copies, with left as the running offset.
            uint32 width = 0, height = 0;
            for (const Image* image : images)
            {
                width += image->width();
                height = std::max(height, image->height());
            }
            // Starting from white keeps the area below a shorter image light.
            Image out(int32(width), int32(height), White);
            uint32 left = 0;
            for (const Image* image : images)
            {
                for (uint32 y = 0; y < image->height(); ++y)
                    for (uint32 x = 0; x < image->width(); ++x)
                        out.at(left + x, y) = image->at(x, y);
                left += image->width();
            }
            return out;
        }

        // A part of a series, alone or with the rest of it, or beside an ordinary code, reads as
        // that part's own payload (or as the ordinary code): no series hides a readable code.
        TEST_F(StructuredAppend, APartOfASeriesReadsAsItsOwnPayload)
        {
            const std::string message = "THE FIRST PART OF A MESSAGE, THEN ITS SECOND PART, THEN ITS LAST.";
            const std::vector<Image> parts = Parts(message.c_str());
            // The cases below index parts 0 to 2.
            ASSERT_GE(parts.size(), 3u);
            // Version 1 is requested so that this code has the same 87-pixel side as the framed
            // parts.
            const Image plain = Framed(qr.encodeText(L"PLAIN", QREncodingMode::Alnum, 0, 1), 3);
            struct Case
            {
                const char* name;
                Image image;
                // True where the ordinary code is in the picture too and is an equally good
                // answer.
                bool plainToo;
            };
            const Case cases[] = {
                {"the first part alone", parts[0], false},
                {"the second part alone", parts[1], false},
                {"the last part alone", parts.back(), false},
                {"the whole series", SideBySide({&parts[0], &parts[1], &parts[2]}), false},
                {"the second part beside an ordinary code", SideBySide({&parts[1], &plain}), true},
                {"the whole series beside an ordinary code", SideBySide({&parts[0], &parts[1], &parts[2], &plain}), true},
            };
            for (const Case& c : cases)
            {
                QRContent content;
                ASSERT_TRUE(qr.decode(c.image, content)) << c.name;
                const std::string data = Bytes(content.data);
                // The ordinary code was read, so the checks for a part of the series do not apply.
                if (c.plainToo && data == "PLAIN")
                    continue;
                // Needed before the search below, since an empty string is found in any text.
                EXPECT_FALSE(data.empty()) << c.name;
                EXPECT_NE(message.find(data), std::string::npos) << c.name << ": " << data;
                EXPECT_EQ(ToUTF8(StringView(content.text)), data) << c.name;
                EXPECT_EQ(content.version, 1) << c.name;
                EXPECT_EQ(content.mode, static_cast<int32>(QREncodingMode::Byte)) << c.name;
            }
            // Alone, each part gives exactly its own share: together the message. Beside the rest
            // of its series, the first part gives its share as well.
            std::string joined, first;
            // Joining in list order shows that no part loses, repeats or gains bytes, for instance
            // from the series header in front of its payload.
            for (const Image& part : parts)
            {
                QRContent content;
                ASSERT_TRUE(qr.decode(part, content));
                joined += Bytes(content.data);
                if (first.empty())
                    first = Bytes(content.data);
            }
            EXPECT_EQ(joined, message);
            QRContent whole;
            ASSERT_TRUE(qr.decode(SideBySide({&parts[0], &parts[1], &parts[2]}), whole));
            EXPECT_EQ(Bytes(whole.data), first);
            // With parts 0 and 2 only, a reader that waited for a complete series would return
            // nothing.
            QRContent gap;
            ASSERT_TRUE(qr.decode(SideBySide({&parts[0], &parts[2]}), gap));
            EXPECT_EQ(Bytes(gap.data), first) << "the second part missing";
        }

        TEST(CQR, WithoutTheLibraryOneErrorLineAndReadingStillWorks)
        {
            // Set up before the CQR, so that a message from its constructor would be captured as
            // well.
            LogCapture log;
            CQR missing(L"no-such-folder/libqrencode.dll");
            EXPECT_TRUE(missing.encodeText(L"hello", QREncodingMode::Alnum, 0, none).isEmpty());
            // An assertion, because the next lines read entry 0.
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, LogLevel::Error);
            EXPECT_EQ(log.entries[0].text, L"no-such-folder/libqrencode.dll のロードに失敗しました。");
            // A call that needs the library reports no value or an empty image once the load has
            // failed, without another log line.
            EXPECT_FALSE(missing.versionOfText(L"1", QREncodingMode::Numeric, 0).hasValue());
            EXPECT_FALSE(missing.versionOfData("x", 1, 0).hasValue());
            EXPECT_TRUE(missing.encodeData("x", 1, 0, none).isEmpty());
            EXPECT_EQ(log.entries.size(), 1u) << "the load is tried once";

            // The object without a library cannot make a code to read, so a second one supplies
            // it.
            CQR working(LibraryBesideTests());
            const Image code = working.encodeText(L"31", QREncodingMode::Numeric, 0, none);
            QRContent content;
            ASSERT_TRUE(missing.decode(Framed(code, 2), content));
            EXPECT_EQ(content.text, L"31");
            EXPECT_EQ(content.mode, static_cast<int32>(QREncodingMode::Numeric));
        }

        // The library's path is relative; the loader finds it below the executable's folder while
        // the current directory is another one.
        TEST(CQR, TheDefaultPathFindsTheLibraryBelowTheExecutablesFolder)
        {
            LogCapture log;
            // The default constructor, in contrast to the other tests, which pass an explicit
            // path.
            CQR qr;
            // A version can only come from a loaded library, so the value proves the load and the
            // empty log proves that it went without an error.
            EXPECT_EQ(qr.versionOfText(L"hello", QREncodingMode::Alnum, 0), Optional<int32>(1));
            EXPECT_TRUE(log.entries.empty());
        }

        // A library whose QRinput_append refuses every segment; the rest is the real library.
        struct RefusingAppend
        {
            // Static, as are the other members: the library's function table holds plain function
            // pointers, which carry no object.
            static inline int frees = 0;
            // A negative result is how QRinput_append reports failure.
            static int append(QRencodeInput*, int, int, const unsigned char*) { return -1; }
            // Counts the call and passes it on, so the input is really released.
            static void free(QRencodeInput* input)
            {
                ++frees;
                real.inputFree(input);
            }
            // Has to be filled before free is called, which goes through it.
            static inline QRencodeFunctions real{};
        };

        TEST(CQR, ARefusedSegmentGivesNoCodeRatherThanAnEmptyOne)
        {
            std::wstring path = LibraryBesideTests();
            std::replace(path.begin(), path.end(), L'/', L'\\');
            HMODULE module = LoadLibraryW(path.c_str());
            ASSERT_NE(module, nullptr);
            // A reference, so the assignments below fill RefusingAppend::real itself.
            QRencodeFunctions& f = RefusingAppend::real;
            f.encodeString = reinterpret_cast<decltype(f.encodeString)>(reinterpret_cast<void*>(GetProcAddress(module, "QRcode_encodeString")));
            f.inputNew2 = reinterpret_cast<decltype(f.inputNew2)>(reinterpret_cast<void*>(GetProcAddress(module, "QRinput_new2")));
            f.inputAppend = reinterpret_cast<decltype(f.inputAppend)>(reinterpret_cast<void*>(GetProcAddress(module, "QRinput_append")));
            f.encodeInput = reinterpret_cast<decltype(f.encodeInput)>(reinterpret_cast<void*>(GetProcAddress(module, "QRcode_encodeInput")));
            f.inputFree = reinterpret_cast<decltype(f.inputFree)>(reinterpret_cast<void*>(GetProcAddress(module, "QRinput_free")));
            f.encodeData = reinterpret_cast<decltype(f.encodeData)>(reinterpret_cast<void*>(GetProcAddress(module, "QRcode_encodeData")));
            f.codeFree = reinterpret_cast<decltype(f.codeFree)>(reinterpret_cast<void*>(GetProcAddress(module, "QRcode_free")));

            // A copy with two entries replaced. The real table stays intact, which free depends
            // on.
            QRencodeFunctions refusing = f;
            refusing.inputAppend = &RefusingAppend::append;
            refusing.inputFree = &RefusingAppend::free;
            {
                // The inner block ends this object's life before FreeLibrary, while the function
                // pointers it holds are still valid.
                CQR qr(refusing);
                // The counter is static and would keep its value if the test ran again in the same
                // process.
                RefusingAppend::frees = 0;
                EXPECT_TRUE(qr.encodeText(L"123", QREncodingMode::Numeric, 0, none).isEmpty());
                EXPECT_FALSE(qr.versionOfText(L"ABC", QREncodingMode::Alnum, 0).hasValue());
                // One input for the encodeText call and one for the versionOfText call, each
                // released once after the refusal.
                EXPECT_EQ(RefusingAppend::frees, 2) << "the input is freed either way";
                // Byte text does not go through segments.
                EXPECT_FALSE(qr.encodeText(L"abc", QREncodingMode::Byte, 0, none).isEmpty());
            }
            // Balances the LoadLibraryW above; the pointers left in RefusingAppend::real must not
            // be called after this.
            FreeLibrary(module);
        }
    }
}
