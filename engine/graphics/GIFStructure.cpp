/*
 * Checks the layout of a GIF held in memory by stepping from block to block, without decompressing
 * any pixels. WalkStructure confirms the signature and the logical screen, then moves one offset
 * through extensions and frames, adding up counts and pixel totals and stopping with a message
 * when a value is unusable or a limit is passed. The small helpers read sizes and step over colour
 * tables and sub-block chains. Data that merely ends early is accepted as long as one frame was
 * counted.
 */
#include "engine/graphics/GIFStructure.hpp"

#include <cstring>

#include "engine/foundation/Format.hpp"
#include "engine/graphics/Image.hpp"

namespace zarn::gifIO
{
    namespace
    {
        constexpr uint8 ExtensionIntroducer = 0x21;
        constexpr uint8 ImageSeparator = 0x2C;
        constexpr uint8 Trailer = 0x3B;
        constexpr uint8 ColourTableFlag = 0x80;

        // Low byte first: the bytes 0x40 0x01 give 0x0140 = 320. The caller must have made sure
        // that two bytes are there.
        uint32 Word(const uint8* p)
        {
            return uint32(p[0]) | (uint32(p[1]) << 8);
        }

        // The bytes of the colour table the packed field of a screen or frame announces.
        std::size_t TableBytes(uint8 packed)
        {
            // The low three bits n mean 2^(n+1) entries of three bytes: n = 0 gives 3 << 1 = 6
            // bytes, n = 7 gives 3 << 8 = 768.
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
                // The subtraction cannot wrap, since at is at most size after the increment above.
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

    bool WalkStructure(const uint8* bytes, std::size_t size, Structure& out, String& problem)
    {
        if (!HasSignature(bytes, size))
        {
            problem = L"GIF の署名 (GIF87a, GIF89a) がありません";
            return false;
        }
        // Six signature bytes and seven of screen description; the fixed offsets read below rely
        // on this.
        if (size < 13)
        {
            problem = L"論理画面の記述がありません";
            return false;
        }
        // Gathered in a local, so out stays untouched on every failure.
        Structure found;
        found.screenWidth = Word(bytes + 6);
        found.screenHeight = Word(bytes + 8);
        if (!SideFits(found.screenWidth) || !SideFits(found.screenHeight))
        {
            problem = Format(L"論理画面 ", found.screenWidth, L"x", found.screenHeight, L" は扱えません (各辺 1～8192)");
            return false;
        }
        const uint8 screenFlags = bytes[10];
        const bool globalTable = (screenFlags & ColourTableFlag) != 0;
        // A cut global table leaves this beyond size; the loop then never runs and the walk fails
        // for want of frames.
        std::size_t at = 13 + (globalTable ? TableBytes(screenFlags) : 0);
        // A block cut by the end of the bytes ends the walk: the decoder makes of it what it can.
        bool whole = true;
        while (whole && at < size)
        {
            const uint8 kind = bytes[at++];
            if (kind == Trailer)
            {
                break;
            }
            if (kind == ExtensionIntroducer)
            {
                if (++found.extensions > MaxExtensions)
                {
                    problem = Format(L"拡張ブロックが ", MaxExtensions, L" 個を超えます");
                    return false;
                }
                // The label, then its sub-blocks.
                ++at;
                // If the label itself was cut off, at is already past size and the walk ends as
                // truncated.
                whole = at < size && SkipSubBlocks(bytes, size, at);
                continue;
            }
            if (kind != ImageSeparator)
            {
                problem = Format(L"位置 ", uint64(at - 1), L" に不明なブロック (種別 ", uint32(kind), L") があります");
                return false;
            }
            // A frame whose nine-byte descriptor is cut is not counted, but the frames before it
            // still stand.
            if (size - at < 9)
            {
                break;
            }
            const uint32 width = Word(bytes + at + 4);
            const uint32 height = Word(bytes + at + 6);
            const uint8 frameFlags = bytes[at + 8];
            at += 9;
            const uint32 frame = found.frames + 1;
            if (!SideFits(width) || !SideFits(height))
            {
                problem = Format(L"フレーム ", frame, L" の大きさ ", width, L"x", height, L" は扱えません (各辺 1～8192)");
                return false;
            }
            const bool localTable = (frameFlags & ColourTableFlag) != 0;
            if (!localTable && !globalTable)
            {
                problem = Format(L"フレーム ", frame, L" には色表がありません");
                return false;
            }
            if (frame > MaxFrames)
            {
                problem = Format(L"フレームが ", MaxFrames, L" 枚を超えます");
                return false;
            }
            found.frames = frame;
            // Summed over all frames, so 100 frames of 1000x1000 count as 100,000,000 however
            // small each one is.
            found.framePixels += uint64(width) * height;
            if (found.framePixels > MaxFramePixels)
            {
                problem = Format(L"フレームの画素が合わせて ", MaxFramePixels, L" を超えます");
                return false;
            }
            if (localTable)
            {
                at += TableBytes(frameFlags);
            }
            // The LZW minimum code size (the decoder's first code is one bit wider), then the data.
            if (at >= size)
            {
                // The frame is already counted, so data cut here can still succeed.
                break;
            }
            const uint8 codeSize = bytes[at++];
            if (codeSize < 1 || codeSize > 8)
            {
                problem = Format(L"フレーム ", frame, L" の LZW 符号長 ", uint32(codeSize), L" は扱えません (1～8)");
                return false;
            }
            whole = SkipSubBlocks(bytes, size, at);
        }
        if (found.frames == 0)
        {
            problem = L"フレームがありません";
            return false;
        }
        out = found;
        return true;
    }
}
