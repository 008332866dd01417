#include "engine/graphics/image/GIFStructure.hpp"

#include <cstring>

#include "engine/foundation/Format.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn::gifIO
{
    namespace
    {
        constexpr uint8 ExtensionIntroducer = 0x21;
        constexpr uint8 ImageSeparator = 0x2C;
        constexpr uint8 Trailer = 0x3B;
        constexpr uint8 ColourTableFlag = 0x80;
        constexpr uint8 GraphicControlLabel = 0xF9;
        constexpr uint8 PlainTextLabel = 0x01;

        uint32 Word(const uint8* p)
        {
            return uint32(p[0]) | (uint32(p[1]) << 8);
        }

        // The bytes of the colour table the packed field of a screen or frame announces.
        std::size_t TableBytes(uint8 packed)
        {
            return std::size_t(3) << ((packed & 7) + 1);
        }

        bool SideFits(uint32 side)
        {
            return side >= 1 && side <= MaxImageSize;
        }

        // Steps over a chain of sub-blocks up to and including its terminator; false when the
        // bytes end inside it.
        bool SkipSubBlocks(const uint8* bytes, std::size_t size, std::size_t& at)
        {
            while (at < size)
            {
                const std::size_t length = bytes[at++];
                if (length == 0)
                {
                    return true;
                }
                if (size - at < length)
                {
                    return false;
                }
                at += length;
            }
            return false;
        }
    }

    bool HasSignature(const uint8* bytes, std::size_t size)
    {
        return bytes && size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
    }

    namespace
    {
        // Where the walk is in the bytes and what it has found so far.
        struct Walk
        {
            const uint8* bytes;
            std::size_t size;
            String& problem;
            std::size_t at = 0;
            bool globalTable = false;
            // Where the last whole frame's data ended (after the screen while there is none).
            std::size_t afterFrame = 0;
            // The last graphic control extension not yet taken by a frame.
            FrameBlocks control{};
            Structure found{};
        };

        // Next: the block was whole, on to the next one. End: the trailer, or bytes that end
        // inside a block (the decoder makes of a cut file what it can). Refused: the reason is
        // in the walk's problem.
        enum class Step
        {
            Next,
            End,
            Refused,
        };

        // The signature, the logical screen and its global colour table.
        bool ReadScreen(Walk& walk)
        {
            if (!HasSignature(walk.bytes, walk.size))
            {
                walk.problem = L"GIF の署名 (GIF87a, GIF89a) がありません";
                return false;
            }
            if (walk.size < 13)
            {
                walk.problem = L"論理画面の記述がありません";
                return false;
            }
            Structure& found = walk.found;
            found.screenWidth = Word(walk.bytes + 6);
            found.screenHeight = Word(walk.bytes + 8);
            if (!SideFits(found.screenWidth) || !SideFits(found.screenHeight))
            {
                walk.problem = Format(L"論理画面 ", found.screenWidth, L"x", found.screenHeight,
                                      L" は扱えません (各辺 1～8192)");
                return false;
            }
            const uint8 screenFlags = walk.bytes[10];
            walk.globalTable = (screenFlags & ColourTableFlag) != 0;
            walk.at = 13 + (walk.globalTable ? TableBytes(screenFlags) : 0);
            walk.afterFrame = walk.at;
            found.screenEnd = walk.at;
            return true;
        }

        // An extension after its introducer: the label, then its sub-blocks.
        Step WalkExtension(Walk& walk)
        {
            if (++walk.found.extensions > MaxExtensions)
            {
                walk.problem = Format(L"拡張ブロックが ", MaxExtensions, L" 個を超えます");
                return Step::Refused;
            }
            // A graphic control extension is for the frame after it; a plain text block, the
            // other kind of picture, takes the one before it.
            const std::size_t start = walk.at - 1;
            const uint8 label = walk.at < walk.size ? walk.bytes[walk.at] : 0;
            if (label == GraphicControlLabel || label == PlainTextLabel)
            {
                walk.control = FrameBlocks{};
            }
            // Each sub-block counts too: a decoder keeps every one as a block of its own.
            ++walk.at;
            while (walk.at < walk.size)
            {
                const std::size_t length = walk.bytes[walk.at++];
                if (length == 0)
                {
                    if (label == GraphicControlLabel && walk.bytes[start + 2] >= 1)
                    {
                        const uint8 method = (walk.bytes[start + 3] >> 2) & 7;
                        walk.control.disposal =
                            method == 2 ? Disposal::Background : method == 3 ? Disposal::Previous : Disposal::Keep;
                        walk.control.controlAt = start;
                        walk.control.controlEnd = walk.at;
                    }
                    return Step::Next;
                }
                if (++walk.found.extensionSubBlocks > MaxExtensionSubBlocks)
                {
                    walk.problem = Format(L"拡張ブロックのサブブロックが ", MaxExtensionSubBlocks, L" 個を超えます");
                    return Step::Refused;
                }
                if (walk.size - walk.at < length)
                {
                    return Step::End;
                }
                walk.at += length;
            }
            return Step::End;
        }

        // Counts a frame of the given size against the limits; false with the reason when it
        // is refused.
        bool CountFrame(Walk& walk, uint32 width, uint32 height, bool localTable)
        {
            Structure& found = walk.found;
            const uint32 frame = found.frames + 1;
            if (!SideFits(width) || !SideFits(height))
            {
                walk.problem =
                    Format(L"フレーム ", frame, L" の大きさ ", width, L"x", height, L" は扱えません (各辺 1～8192)");
                return false;
            }
            if (!localTable && !walk.globalTable)
            {
                walk.problem = Format(L"フレーム ", frame, L" には色表がありません");
                return false;
            }
            if (frame > MaxFrames)
            {
                walk.problem = Format(L"フレームが ", MaxFrames, L" 枚を超えます");
                return false;
            }
            found.frames = frame;
            found.framePixels += uint64(width) * height;
            if (found.framePixels > MaxFramePixels)
            {
                walk.problem = Format(L"フレームの画素が合わせて ", MaxFramePixels, L" を超えます");
                return false;
            }
            return true;
        }

        // An image block after its separator: the descriptor, the local colour table, the LZW
        // minimum code size (the decoder's first code is one bit wider), then the data.
        Step WalkFrame(Walk& walk)
        {
            if (walk.size - walk.at < 9)
            {
                return Step::End;
            }
            const uint8* descriptor = walk.bytes + walk.at;
            const uint8 frameFlags = descriptor[8];
            const bool localTable = (frameFlags & ColourTableFlag) != 0;
            // A later frame without a colour table ends what is taken: the frames before it are whole.
            if (!localTable && !walk.globalTable && walk.found.frames > 0)
            {
                walk.found.end = walk.afterFrame;
                walk.found.endsBeforeFrame = walk.found.frames + 1;
                return Step::End;
            }
            walk.at += 9;
            if (!CountFrame(walk, Word(descriptor + 4), Word(descriptor + 6), localTable))
            {
                return Step::Refused;
            }
            walk.found.frameRects.push_back(
                {Word(descriptor), Word(descriptor + 2), Word(descriptor + 4), Word(descriptor + 6)});
            FrameBlocks blocks = walk.control;
            walk.control = FrameBlocks{};
            blocks.imageAt = walk.at - 10;
            blocks.imageEnd = walk.size;
            walk.found.frameBlocks.push_back(blocks);
            if (localTable)
            {
                walk.at += TableBytes(frameFlags);
            }
            if (walk.at >= walk.size)
            {
                return Step::End;
            }
            const uint8 codeSize = walk.bytes[walk.at++];
            if (codeSize < 1 || codeSize > 8)
            {
                walk.problem = Format(L"フレーム ", walk.found.frames, L" の LZW 符号長 ", uint32(codeSize),
                                      L" は扱えません (1～8)");
                return Step::Refused;
            }
            if (!SkipSubBlocks(walk.bytes, walk.size, walk.at))
            {
                return Step::End;
            }
            walk.afterFrame = walk.at;
            walk.found.frameBlocks.back().imageEnd = walk.at;
            return Step::Next;
        }

        Step WalkBlock(Walk& walk)
        {
            const uint8 kind = walk.bytes[walk.at++];
            if (kind == Trailer)
            {
                return Step::End;
            }
            if (kind == ExtensionIntroducer)
            {
                return WalkExtension(walk);
            }
            if (kind == ImageSeparator)
            {
                return WalkFrame(walk);
            }
            walk.problem =
                Format(L"位置 ", uint64(walk.at - 1), L" に不明なブロック (種別 ", uint32(kind), L") があります");
            return Step::Refused;
        }
    }

    bool WalkStructure(const uint8* bytes, std::size_t size, Structure& out, String& problem)
    {
        Walk walk{ bytes, size, problem };
        walk.found.end = size;
        if (!ReadScreen(walk))
        {
            return false;
        }
        Step step = Step::Next;
        while (step == Step::Next && walk.at < size)
        {
            step = WalkBlock(walk);
        }
        if (step == Step::Refused)
        {
            return false;
        }
        if (walk.found.frames == 0)
        {
            problem = L"フレームがありません";
            return false;
        }
        out = walk.found;
        return true;
    }
}
