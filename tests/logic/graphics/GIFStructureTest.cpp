// The walk over a GIF's blocks that comes before GDI+: what it accepts (whole files, cut files,
// local colour tables, a later frame without a colour table ending what is taken) and what it
// refuses (no signature, no colour table for the first frame, sizes past 8192,
// too many frames, extensions or frame pixels, unknown blocks, LZW code sizes past 8), and where
// each frame's blocks lie with the disposal method of its control extension.
#include <gtest/gtest.h>

#include "engine/foundation/MemoryWriter.hpp"
#include "engine/graphics/image/GIFStructure.hpp"
#include "engine/graphics/image/GIFWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // A frame of width x height (data only for 1 x 1: clear, index 1, end in 3-bit codes),
        // with a local table of two entries when asked for.
        Bytes Frame(uint32 width = 1, uint32 height = 1, bool localTable = false, uint32 codeSize = 2)
        {
            ByteBuilder b;
            b.u8(0x21).u8(0xF9).u8(4).u8(0x04).u16(1).u8(0).u8(0);
            b.u8(0x2C).u16(0).u16(0).u16(width).u16(height).u8(localTable ? 0x80 : 0);
            if (localTable)
            {
                b.u8(0).u8(0).u8(0).u8(0).u8(255).u8(0);
            }
            const uint32 codes = 4 | (1 << 3) | (5 << 6);
            b.u8(codeSize).u8(2).u8(codes & 0xFF).u8(codes >> 8).u8(0);
            return b.bytes;
        }

        // A screen of width x height, with a global table of two entries when asked for.
        ByteBuilder Screen(uint32 width = 1, uint32 height = 1, bool globalTable = true)
        {
            ByteBuilder b;
            b.text("GIF89a").u16(width).u16(height).u8(globalTable ? 0x80 : 0).u8(0).u8(0);
            if (globalTable)
            {
                b.u8(0).u8(0).u8(0).u8(255).u8(0).u8(0);
            }
            return b;
        }

        Bytes GIF(ByteBuilder screen, uint32 frames, const Bytes& frame = Frame())
        {
            for (uint32 i = 0; i < frames; ++i)
            {
                screen.append(frame);
            }
            return screen.u8(0x3B).bytes;
        }

        Bytes Comments(uint32 count)
        {
            ByteBuilder b = Screen();
            for (uint32 i = 0; i < count; ++i)
            {
                b.u8(0x21).u8(0xFE).u8(1).u8('x').u8(0);
            }
            return b.append(Frame()).u8(0x3B).bytes;
        }

        // One comment extension of `count` one-byte sub-blocks before the frame.
        Bytes CommentSubBlocks(uint32 count)
        {
            ByteBuilder b = Screen();
            b.u8(0x21).u8(0xFE);
            for (uint32 i = 0; i < count; ++i)
            {
                b.u8(1).u8('x');
            }
            return b.u8(0).append(Frame()).u8(0x3B).bytes;
        }

        bool Walk(const Bytes& bytes, gifIO::Structure& structure, String& problem)
        {
            return gifIO::WalkStructure(bytes.data(), bytes.size(), structure, problem);
        }
    }

    // Each frame's blocks: its control extension (the last before it, unless a plain text
    // block took it), its image block, and the disposal method the extension names.
    TEST(GIFStructure, EachFramesBlocksAndDisposalAreFound)
    {
        const auto withDisposal = [](uint32 method) {
            Bytes frame = Frame();
            frame[3] = uint8(method << 2);
            return frame;
        };
        const Bytes plainText = {0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0, 1, 'x', 0};
        const Bytes plain = Frame();
        Bytes control(plain.begin(), plain.begin() + 8);
        control[3] = 3 << 2;
        const Bytes imageOnly(plain.begin() + 8, plain.end());
        ByteBuilder b = Screen();
        const std::size_t first = b.bytes.size();
        b.append(withDisposal(2)).append(withDisposal(3));
        const std::size_t third = b.bytes.size();
        // A control extension taken by the plain text after it, then a comment: the frame has none.
        b.append(control).append(plainText);
        b.u8(0x21).u8(0xFE).u8(1).u8('c').u8(0);
        const std::size_t thirdImage = b.bytes.size();
        b.append(imageOnly).append(withDisposal(5)).append(withDisposal(1));
        const Bytes cut(b.bytes.begin(), b.bytes.end() - 3);

        gifIO::Structure structure;
        String problem;
        ASSERT_TRUE(Walk(cut, structure, problem)) << problem.narrow();
        EXPECT_EQ(structure.screenEnd, 19u);
        ASSERT_EQ(structure.frameBlocks.size(), 5u);
        const auto& f = structure.frameBlocks;
        EXPECT_EQ(f[0].disposal, gifIO::Disposal::Background);
        EXPECT_EQ(f[0].controlAt, first);
        EXPECT_EQ(f[0].controlEnd, first + 8);
        EXPECT_EQ(f[0].imageAt, first + 8);
        EXPECT_EQ(f[0].imageEnd, first + plain.size());
        EXPECT_EQ(f[1].disposal, gifIO::Disposal::Previous);
        EXPECT_EQ(f[1].controlAt, f[0].imageEnd);
        EXPECT_EQ(f[2].disposal, gifIO::Disposal::Keep) << "the plain text took the extension";
        EXPECT_EQ(f[2].controlAt, 0u);
        EXPECT_EQ(f[2].controlEnd, 0u);
        EXPECT_EQ(f[2].imageAt, thirdImage);
        EXPECT_GT(thirdImage, third);
        EXPECT_EQ(f[3].disposal, gifIO::Disposal::Keep) << "an undefined method";
        EXPECT_EQ(f[4].disposal, gifIO::Disposal::Keep);
        EXPECT_EQ(f[4].imageEnd, cut.size()) << "a frame cut short runs to the end of the bytes";
    }

    TEST(GIFStructure, WholeAndCutFilesAreWalked)
    {
        struct Case
        {
            const char* name;
            Bytes bytes;
            uint32 frames;
        };
        const Bytes three = GIF(Screen(), 3);
        const Bytes noTrailer(three.begin(), three.end() - 1);
        // Cut inside the third frame's data: its descriptor is whole, so it counts.
        const Bytes cut(three.begin(), three.end() - 4);
        const Case cases[] = {
            {"three frames", three, 3},
            {"a local table and no global one", GIF(Screen(2, 2, false), 1, Frame(1, 1, true)), 1},
            {"GIF87a", [] {
                 Bytes b = GIF(Screen(), 1);
                 b[4] = '7';
                 return b;
             }(),
             1},
            {"no trailer", noTrailer, 3},
            {"cut inside a frame", cut, 3},
            {"bytes after the trailer", [&] {
                 Bytes b = three;
                 b.insert(b.end(), {1, 2, 3});
                 return b;
             }(),
             3},
            {"as many frames as allowed", GIF(Screen(), gifIO::MaxFrames), gifIO::MaxFrames},
            {"as many extensions as allowed", Comments(gifIO::MaxExtensions - 1), 1},
            // The frame's control extension holds the last sub-block allowed.
            {"as many extension sub-blocks as allowed", CommentSubBlocks(gifIO::MaxExtensionSubBlocks - 1), 1},
            {"sides of 8192", GIF(Screen(8192, 8192), 1, Frame(8192, 8192)), 1},
        };
        for (const Case& c : cases)
        {
            gifIO::Structure structure;
            String problem;
            EXPECT_TRUE(Walk(c.bytes, structure, problem)) << c.name << ": " << problem.narrow();
            EXPECT_EQ(structure.frames, c.frames) << c.name;
        }

        gifIO::Structure structure;
        String problem;
        // The first frame placed at (7, 9): its descriptor starts after the screen, the global
        // table and the control extension.
        Bytes placed = GIF(Screen(300, 200), 2, Frame(30, 20));
        ASSERT_EQ(placed[13 + 6 + 8], 0x2C);
        placed[13 + 6 + 9] = 7;
        placed[13 + 6 + 11] = 9;
        ASSERT_TRUE(Walk(placed, structure, problem));
        EXPECT_EQ(structure.screenWidth, 300u);
        EXPECT_EQ(structure.screenHeight, 200u);
        EXPECT_EQ(structure.extensions, 2u);
        EXPECT_EQ(structure.extensionSubBlocks, 2u);
        EXPECT_EQ(structure.framePixels, 2u * 30u * 20u);
        ASSERT_EQ(structure.frameRects.size(), 2u);
        EXPECT_EQ(structure.frameRects[0].left, 7u);
        EXPECT_EQ(structure.frameRects[0].top, 9u);
        EXPECT_EQ(structure.frameRects[0].width, 30u);
        EXPECT_EQ(structure.frameRects[0].height, 20u);
        EXPECT_EQ(structure.frameRects[1].left, 0u);

        // The engine's own writer makes what the walk accepts.
        MemoryWriter memory;
        ASSERT_TRUE(gifIO::Encode(Image(33, 17, Color(1, 2, 3, 255)), memory));
        const Bytes own = Collected(memory);
        ASSERT_TRUE(Walk(own, structure, problem)) << problem.narrow();
        EXPECT_EQ(structure.frames, 1u);
    }

    // A later frame without a colour table (no global one, none of its own) ends the walk before
    // it: the frames before are taken, and the bytes up to where they end, with a trailer, are a
    // GIF of those frames alone, which the walk takes whole.
    TEST(GIFStructure, ALaterFrameWithoutAColourTableEndsWhatIsTaken)
    {
        for (const uint32 whole : {1u, 2u})
        {
            SCOPED_TRACE(whole);
            ByteBuilder b = Screen(1, 1, false);
            for (uint32 i = 0; i < whole; ++i)
            {
                b.append(Frame(1, 1, true));
            }
            const std::size_t frameEnd = b.bytes.size();
            const Bytes bytes = b.append(Frame()).append(Frame(1, 1, true)).u8(0x3B).bytes;
            gifIO::Structure structure;
            String problem;
            ASSERT_TRUE(Walk(bytes, structure, problem)) << problem.narrow();
            EXPECT_EQ(structure.frames, whole);
            EXPECT_EQ(structure.frameRects.size(), whole);
            EXPECT_EQ(structure.end, frameEnd);
            EXPECT_EQ(structure.endsBeforeFrame, whole + 1);

            Bytes taken(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(structure.end));
            taken.push_back(0x3B);
            gifIO::Structure again;
            ASSERT_TRUE(Walk(taken, again, problem)) << problem.narrow();
            EXPECT_EQ(again.frames, whole);
            EXPECT_EQ(again.end, taken.size());
            EXPECT_EQ(again.endsBeforeFrame, 0u);
        }
    }

    TEST(GIFStructure, WhatADecoderWouldChokeOnIsRefused)
    {
        struct Case
        {
            const char* name;
            Bytes bytes;
            const wchar_t* problem;
        };
        Bytes bmp = ByteBuilder().text("BM").zeros(88).bytes;
        const Case cases[] = {
            {"a BMP", bmp, L"GIF の署名"},
            {"GIF88a", [] {
                 Bytes b = GIF(Screen(), 1);
                 b[4] = '8';
                 return b;
             }(),
             L"GIF の署名"},
            {"six bytes", ToBytes("GIF89a"), L"論理画面の記述がありません"},
            {"no colour table at all", GIF(Screen(1, 1, false), 1), L"フレーム 1 には色表がありません"},
            {"a screen of 0 x 1", GIF(Screen(0, 1), 1), L"論理画面 0x1 は扱えません"},
            {"a screen of 8193 x 1", GIF(Screen(8193, 1), 1), L"論理画面 8193x1 は扱えません"},
            {"a frame of 1 x 65535", GIF(Screen(), 1, Frame(1, 65535)), L"フレーム 1 の大きさ 1x65535 は扱えません"},
            {"a frame of 0 x 1", GIF(Screen(), 1, Frame(0, 1)), L"フレーム 1 の大きさ 0x1"},
            {"one frame too many", GIF(Screen(), gifIO::MaxFrames + 1), L"フレームが 2048 枚を超えます"},
            {"twenty thousand frames", GIF(Screen(), 20000), L"フレームが 2048 枚を超えます"},
            {"one extension too many", Comments(gifIO::MaxExtensions), L"拡張ブロックが"},
            {"two hundred thousand comments", Comments(200000), L"拡張ブロックが"},
            {"one extension sub-block too many", CommentSubBlocks(gifIO::MaxExtensionSubBlocks),
             L"拡張ブロックのサブブロックが 16384 個を超えます"},
            {"a comment of two hundred thousand sub-blocks", CommentSubBlocks(200000), L"サブブロックが"},
            {"three frames of 8192 x 8192", GIF(Screen(8192, 8192), 3, Frame(8192, 8192)), L"フレームの画素が合わせて"},
            {"an unknown block", [] { return Screen().u8(0x99).append(Frame()).u8(0x3B).bytes; }(), L"不明なブロック (種別 153)"},
            {"an LZW code size of 12", GIF(Screen(), 1, Frame(1, 1, false, 12)), L"LZW 符号長 12"},
            {"only a screen", Screen().u8(0x3B).bytes, L"フレームがありません"},
        };
        for (const Case& c : cases)
        {
            gifIO::Structure structure;
            String problem;
            EXPECT_FALSE(Walk(c.bytes, structure, problem)) << c.name;
            EXPECT_NE(problem.find(c.problem), String::npos) << c.name << ": " << problem.narrow();
            EXPECT_EQ(structure.frames, 0u) << c.name << ": the result is left alone";
        }
        EXPECT_FALSE(gifIO::HasSignature(nullptr, 0));
    }
}
