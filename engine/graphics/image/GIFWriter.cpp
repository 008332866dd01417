/*
 * Writes GIF streams frame by frame: each frame is reduced to a palette of its own, LZW-compressed
 * and sent to the destination. BeginStream must come first, then WriteFrame per frame, then
 * EndStream. Inside a frame, BuildPalette fills a colour tree, Threshold or Dither searches it
 * through ClosestColor, and WriteLZW packs the indices they chose. The shared state is the Writer:
 * its ok flag latches the first failed write, and its previousFrame buffer holds the last frame's
 * output, with the palette index in each pixel's fourth byte instead of alpha. Encode and Save run
 * this path for a single image, while Decode and one branch of Save go to GDI+.
 */
#include "engine/graphics/image/GIFWriter.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/graphics/image/IZarnetGDIPlus.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn::gifIO
{
    namespace
    {
        // One frame's palette; it doubles as a complete binary tree whose inner nodes 1 to
        // 2^indexBits - 1 split on a channel, and whose leaf 2^indexBits + i is entry i.
        // Everything starts at zero: entries and nodes no pixel reaches stay black / split on
        // r at 0.
        struct Palette
        {
            // The depth of the tree, 1 to 8. At 8, nodes 1 to 255 are inner and entry i is leaf
            // 256 + i. Entry 0 is never a colour to choose: it is the index for transparent
            // pixels.
            int32 indexBits = 8;
            uint8 red[256] = {};
            uint8 green[256] = {};
            uint8 blue[256] = {};
            // A colour whose nodeChannel component is below nodeValue belongs to child node * 2,
            // any other to child node * 2 + 1.
            uint8 nodeChannel[256] = {};
            uint8 nodeValue[256] = {};
        };

        // A short write counts as a failure, and after one nothing more reaches the destination.
        // Callers can therefore issue a run of puts and test ok once at the end.
        bool Put(Writer& writer, const void* data, uint32 size)
        {
            if (writer.ok && writer.destination->write(data, size) != size)
            {
                writer.ok = false;
            }
            return writer.ok;
        }

        bool PutByte(Writer& writer, uint8 value)
        {
            return Put(writer, &value, 1);
        }

        // Low byte first, as GIF stores its words; bits above the lowest 16 are dropped.
        bool PutWord(Writer& writer, uint32 value)
        {
            const uint8 bytes[2] = {uint8(value), uint8(value >> 8)};
            return Put(writer, bytes, 2);
        }

        // One partition step of [left, right) around the value at pivotIndex; returns the
        // pivot's final place. Pixels equal to the pivot go alternately to either side.
        int32 Partition(uint8* pixels, int32 left, int32 right, int32 channel, int32 pivotIndex)
        {
            const auto swap = [pixels](int32 a, int32 b) {
                for (int32 c = 0; c < 4; ++c)
                {
                    std::swap(pixels[a * 4 + c], pixels[b * 4 + c]);
                }
            };
            const uint8 pivot = pixels[pivotIndex * 4 + channel];
            // The pivot waits in the last slot so that the loop can't move it; the swap after the
            // loop puts it between the two sides.
            swap(pivotIndex, right - 1);
            int32 store = left;
            bool moveEqual = false;
            for (int32 i = left; i < right - 1; ++i)
            {
                const uint8 value = pixels[i * 4 + channel];
                if (value < pivot)
                {
                    swap(i, store++);
                }
                else if (value == pivot)
                {
                    // The first equal pixel stays right, the second goes left, and so on. With
                    // five equal pixels two go left and the pivot lands at place 2, the middle;
                    // sending all of them to one side would make flat areas take quadratic time.
                    if (moveEqual)
                    {
                        swap(i, store++);
                    }
                    moveEqual = !moveEqual;
                }
            }
            swap(store, right - 1);
            return store;
        }

        // Moves pixels until the one at k is in its sorted place on channel (a quickselect).
        void PartitionByMedian(uint8* pixels, int32 left, int32 right, int32 channel, int32 k)
        {
            // k must lie in [left, right). On return the pixels before k are not above it on
            // channel and those after it are not below it, but neither side is sorted.
            while (left < right - 1)
            {
                const int32 place = Partition(pixels, left, right, channel, left + (right - left) / 2);
                if (place > k)
                {
                    // The pivot landed beyond k, so k is in the left part and the recursion
                    // finishes the job; a pivot before k only moves left up and loops.
                    PartitionByMedian(pixels, left, place, channel, k);
                }
                if (place >= k)
                {
                    return;
                }
                left = place + 1;
            }
        }

        // Shares count pixels among the entries first to last - 1 by halving the range at split,
        // and records each cut in the tree at node. dist is how far the children's split points
        // lie from this one. With 8 bits the root has entries 1 to 255, split 128 and dist 64, so
        // its children split at 64 and 192. The pixels are reordered in place.
        void SplitPalette(uint8* pixels, int32 count, int32 first, int32 last, int32 split, int32 dist, int32 node,
                          bool forDither, Palette& palette)
        {
            // With no pixels left, the subtree keeps its zeros: black entries and nodes that split
            // on red at 0.
            if (first >= last || count == 0)
            {
                return;
            }
            if (last == first + 1)
            {
                uint8* entry[3] = {palette.red, palette.green, palette.blue};
                // For dithering, the first and last entry take the lowest and highest value per
                // channel instead of an average, so that mixing entries can reach darker and
                // brighter tones than averages would allow. With 1 index bit entry 1 is both, and
                // the minimum wins.
                const bool minimum = forDither && first == 1;
                const bool maximum = forDither && first == (1 << palette.indexBits) - 1;
                for (int32 c = 0; c < 3; ++c)
                {
                    if (minimum || maximum)
                    {
                        int32 value = minimum ? 255 : 0;
                        for (int32 i = 0; i < count; ++i)
                        {
                            value = minimum ? std::min<int32>(value, pixels[i * 4 + c])
                                            : std::max<int32>(value, pixels[i * 4 + c]);
                        }
                        entry[c][first] = uint8(value);
                    }
                    else
                    {
                        uint64 sum = 0;
                        for (int32 i = 0; i < count; ++i)
                        {
                            sum += pixels[i * 4 + c];
                        }
                        // Adding half the count rounds to nearest: 10 and 11 give (21 + 1) / 2 =
                        // 11.
                        entry[c][first] = uint8((sum + uint64(count) / 2) / uint64(count));
                    }
                }
                return;
            }
            int32 lo[3] = {255, 255, 255};
            int32 hi[3] = {0, 0, 0};
            for (int32 i = 0; i < count; ++i)
            {
                for (int32 c = 0; c < 3; ++c)
                {
                    lo[c] = std::min<int32>(lo[c], pixels[i * 4 + c]);
                    hi[c] = std::max<int32>(hi[c], pixels[i * 4 + c]);
                }
            }
            const int32 rRange = hi[0] - lo[0];
            const int32 gRange = hi[1] - lo[1];
            const int32 bRange = hi[2] - lo[2];
            // Cuts the channel with the widest spread. Green wins a tie with the widest of the
            // others, and blue wins over red when those two tie above green.
            int32 channel = 1;
            if (rRange > gRange && rRange > bRange)
            {
                channel = 0;
            }
            else if (bRange > gRange)
            {
                channel = 2;
            }
            // Pixels are divided in proportion to the entries on each side: the 8-bit root gives
            // 127 of every 255 to the left, as entry 0 is missing there. The product needs 64
            // bits, since 8192 * 8192 pixels times 127 is about 8.5 billion. As split is below
            // last, k stays below count and pixels[k] exists.
            const int32 k = int32(int64(count) * (split - first) / (last - first));
            PartitionByMedian(pixels, 0, count, channel, k);
            palette.nodeChannel[node] = uint8(channel);
            // Pixels equal to this value may have landed on either side, so left entries are at
            // most this value and right entries at least. ClosestColor relies on both bounds to
            // skip a side.
            palette.nodeValue[node] = pixels[k * 4 + channel];
            SplitPalette(pixels, k, first, split, split - dist, dist / 2, node * 2, forDither, palette);
            SplitPalette(pixels + k * 4, count - k, split, last, split + dist, dist / 2, node * 2 + 1, forDither,
                         palette);
        }

        void BuildPalette(const uint8* previous, const uint8* frame, uint32 width, uint32 height, int32 frameMode,
                          bool forDither, Palette& palette)
        {
            const std::size_t total = std::size_t(width) * height;
            // A copy, because the splitting reorders pixels and the caller's frame is const.
            std::vector<uint8> pixels(frame, frame + total * 4);
            std::size_t count = total;
            // With a previous frame to build on, only pixels whose colour differs from it get a
            // share of the palette, since the others will be written as transparent.
            if (previous && frameMode != FullFrames)
            {
                count = 0;
                for (std::size_t i = 0; i < total; ++i)
                {
                    const uint8* p = &pixels[i * 4];
                    const uint8* q = previous + i * 4;
                    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
                    {
                        // Moves the changed pixels to the front. count never passes i, so no pixel
                        // is overwritten before it was read.
                        std::memmove(&pixels[count * 4], p, 4);
                        ++count;
                    }
                }
            }
            const int32 last = 1 << palette.indexBits;
            const int32 split = last / 2;
            // The range starts at entry 1 to keep entry 0 for transparency. If no pixel changed,
            // count is 0 and the call returns with the tree untouched.
            SplitPalette(pixels.data(), int32(count), 1, last, split, split / 2, 1, forDither, palette);
            // The node above entries 0 and 1 (128 with 8 bits) gets no cut from SplitPalette,
            // because its range holds only entry 1 and is treated as a leaf. Splitting it on red
            // at 0 sends any colour to the right, to entry 1.
            palette.nodeChannel[last / 2] = 0;
            palette.nodeValue[last / 2] = 0;
            palette.red[0] = palette.green[0] = palette.blue[0] = 0;
        }

        // Searches the subtree at node for the entry with the smallest sum of channel differences
        // and improves bestIndex and bestDiff in place. The caller starts at node 1 with a
        // bestDiff above any real distance. On equal distances the entry found first stays.
        void ClosestColor(const Palette& palette, int32 r, int32 g, int32 b, int32 node, int32& bestIndex,
                          int32& bestDiff)
        {
            const int32 leaves = 1 << palette.indexBits;
            if (node > leaves - 1)
            {
                const int32 index = node - leaves;
                // Entry 0 means transparent, so an opaque pixel must never be given it as its
                // nearest colour.
                if (index == 0)
                {
                    return;
                }
                const int32 diff = std::abs(r - palette.red[index]) + std::abs(g - palette.green[index]) +
                                   std::abs(b - palette.blue[index]);
                if (diff < bestDiff)
                {
                    bestIndex = index;
                    bestDiff = diff;
                }
                return;
            }
            const int32 components[3] = {r, g, b};
            const int32 value = components[palette.nodeChannel[node]];
            const int32 split = palette.nodeValue[node];
            if (split > value)
            {
                ClosestColor(palette, r, g, b, node * 2, bestIndex, bestDiff);
                // The other side is worth a visit only if the cut is nearer than the best entry so
                // far. With value 100, split 110 and bestDiff 8, each entry on the right is at
                // least 10 away and the subtree is skipped.
                if (bestDiff > split - value)
                {
                    ClosestColor(palette, r, g, b, node * 2 + 1, bestIndex, bestDiff);
                }
            }
            else
            {
                ClosestColor(palette, r, g, b, node * 2 + 1, bestIndex, bestDiff);
                if (bestDiff > value - split)
                {
                    ClosestColor(palette, r, g, b, node * 2, bestIndex, bestDiff);
                }
            }
        }

        // Maps each pixel to its nearest entry; out may be previous (each pixel is read before
        // it is written).
        void Threshold(const uint8* previous, const uint8* frame, uint8* out, uint32 width, uint32 height,
                       int32 frameMode, const Palette& palette)
        {
            const std::size_t total = std::size_t(width) * height;
            for (std::size_t i = 0; i < total; ++i)
            {
                const uint8* p = frame + i * 4;
                uint8* o = out + i * 4;
                // An unchanged pixel becomes index 0, so the picture already on screen shows
                // through. Its colour is still kept in out, because the next frame is compared
                // with that.
                if (previous && frameMode != FullFrames && p[0] == previous[i * 4] && p[1] == previous[i * 4 + 1] &&
                    p[2] == previous[i * 4 + 2])
                {
                    o[0] = previous[i * 4];
                    o[1] = previous[i * 4 + 1];
                    o[2] = previous[i * 4 + 2];
                    o[3] = 0;
                }
                else if (p[3] == 255)
                {
                    int32 bestIndex = 1;
                    // Above the largest possible distance, 3 * 255 = 765, so the first entry
                    // reached is taken.
                    int32 bestDiff = 1000000;
                    ClosestColor(palette, p[0], p[1], p[2], 1, bestIndex, bestDiff);
                    o[0] = palette.red[bestIndex];
                    o[1] = palette.green[bestIndex];
                    o[2] = palette.blue[bestIndex];
                    o[3] = uint8(bestIndex);
                }
                else
                {
                    o[0] = o[1] = o[2] = o[3] = 0;
                }
            }
        }

        // Floyd-Steinberg over the frame scaled by 256; errors go only to pixels inside the
        // image by linear index and never drive a value below 0.
        bool Dither(const uint8* previous, const uint8* frame, uint8* out, uint32 width, uint32 height,
                    int32 frameMode, const Palette& palette)
        {
            const std::size_t total = std::size_t(width) * height;
            // One int32 per channel, four times the frame's own size, so a failed allocation is
            // reported through the result instead of thrown.
            std::unique_ptr<int32[]> values(new (std::nothrow) int32[total * 4]);
            if (!values)
            {
                return false;
            }
            for (std::size_t i = 0; i < total * 4; ++i)
            {
                // The scale keeps fractions of a colour step alive while errors are passed on.
                values[i] = int32(frame[i]) * 256;
            }
            const auto spread = [&](std::size_t target, const int32 (&error)[3], int32 weight) {
                if (target >= total)
                {
                    return;
                }
                int32* v = &values[target * 4];
                for (int32 c = 0; c < 3; ++c)
                {
                    v[c] += std::max(-v[c], error[c] * weight / 16);
                }
            };
            for (std::size_t i = 0; i < total; ++i)
            {
                // Each pixel's turn replaces its scaled values by plain bytes: the colour it was
                // given and its index. The copy after the loop depends on that.
                int32* v = &values[i * 4];
                const int32 r = (v[0] + 127) / 256;
                const int32 g = (v[1] + 127) / 256;
                const int32 b = (v[2] + 127) / 256;
                // The comparison uses the colour with the received error added, so a pixel that
                // was equal in the source can still count as changed. A match drops the leftover
                // error.
                if (previous && frameMode != FullFrames && previous[i * 4] == r && previous[i * 4 + 1] == g &&
                    previous[i * 4 + 2] == b)
                {
                    v[0] = r;
                    v[1] = g;
                    v[2] = b;
                    v[3] = 0;
                    continue;
                }
                // Alpha comes from frame because the fourth value of v is where the index goes.
                if (frame[i * 4 + 3] == 255)
                {
                    int32 bestIndex = 0;
                    int32 bestDiff = 1000000;
                    ClosestColor(palette, r, g, b, 1, bestIndex, bestDiff);
                    // What the chosen entry misses, still scaled by 256. For v = 25700 the rounded
                    // colour is 100; an entry of 98 leaves 25700 - 25088 = 612, of which the right
                    // neighbour gets 612 * 7 / 16 = 267, about one colour step.
                    const int32 error[3] = {v[0] - palette.red[bestIndex] * 256, v[1] - palette.green[bestIndex] * 256,
                                            v[2] - palette.blue[bestIndex] * 256};
                    v[0] = palette.red[bestIndex];
                    v[1] = palette.green[bestIndex];
                    v[2] = palette.blue[bestIndex];
                    v[3] = bestIndex;
                    // The weights 7, 3, 5 and 1 add up to 16: right, below left, below and below
                    // right.
                    spread(i + 1, error, 7);
                    spread(i + width - 1, error, 3);
                    spread(i + width, error, 5);
                    spread(i + width + 1, error, 1);
                }
                else
                {
                    v[0] = v[1] = v[2] = v[3] = 0;
                }
            }
            // out may be the buffer behind previous, so it is filled only after the last
            // comparison with previous.
            for (std::size_t i = 0; i < total * 4; ++i)
            {
                out[i] = uint8(values[i]);
            }
            return true;
        }

        // Codes packed least significant bit first into 255-byte sub-blocks.
        class BitPacker
        {
        public:
            explicit BitPacker(Writer& writer) : m_writer(writer) {}

            void write(uint32 code, int32 length)
            {
                // At most 7 bits are left over from earlier calls and a code has at most 12, so 32
                // bits always hold both. Code 256 in 9 bits pushes a 0 byte and leaves a single 1
                // bit waiting.
                m_bits |= code << m_count;
                m_count += length;
                while (m_count >= 8)
                {
                    push(uint8(m_bits));
                    m_bits >>= 8;
                    m_count -= 8;
                }
            }

            // Pads the last byte with zero bits and writes the partly filled sub-block. The empty
            // sub-block that ends the image data is left to the caller.
            void finish()
            {
                if (m_count > 0)
                {
                    push(uint8(m_bits));
                    m_bits = 0;
                    m_count = 0;
                }
                if (m_size > 0)
                {
                    PutByte(m_writer, uint8(m_size));
                    Put(m_writer, m_block, m_size);
                    m_size = 0;
                }
            }

        private:
            void push(uint8 byte)
            {
                m_block[m_size++] = byte;
                // Flushing at 255 keeps the length within its one-byte prefix and m_size within
                // the block.
                if (m_size == 255)
                {
                    PutByte(m_writer, 255);
                    Put(m_writer, m_block, 255);
                    m_size = 0;
                }
            }

            Writer& m_writer;
            uint32 m_bits = 0;
            int32 m_count = 0;
            uint8 m_block[256] = {};
            uint32 m_size = 0;
        };

        // Compresses the indices in the fourth byte of each pixel; each must be below 2^indexBits.
        // Four pixels of index 5 with 8 bits give the codes 256 (clear), 5, 258, 5, 256, 257
        // (end).
        bool WriteLZW(Writer& writer, const uint8* frame, uint32 width, uint32 height, int32 indexBits)
        {
            constexpr std::size_t TableSize = std::size_t(4096) * 256;
            // The entry at code * 256 + index is the code of that string with index appended,
            // about 2 MB in all. Zero can mean "none" because new strings get codes from clear + 2
            // on.
            std::unique_ptr<uint16[]> table(new (std::nothrow) uint16[TableSize]());
            if (!table)
            {
                return false;
            }
            const uint32 clear = 1u << indexBits;
            int32 codeSize = indexBits + 1;
            // The last code in use: clear + 1 is the end code, so the first string added becomes
            // clear + 2.
            uint32 lastCode = clear + 1;
            BitPacker packer(writer);
            packer.write(clear, codeSize);
            int32 current = -1;
            const std::size_t total = std::size_t(width) * height;
            for (std::size_t i = 0; i < total; ++i)
            {
                const uint32 index = frame[i * 4 + 3];
                if (current < 0)
                {
                    current = int32(index);
                    continue;
                }
                uint16& link = table[std::size_t(current) * 256 + index];
                if (link != 0)
                {
                    // The longer string is known already, so nothing is written and the match goes
                    // on from its code.
                    current = link;
                    continue;
                }
                packer.write(uint32(current), codeSize);
                ++lastCode;
                link = uint16(lastCode);
                // The code just assigned no longer fits the width, so later codes need one more
                // bit: with 8 index bits, assigning 512 moves from 9 to 10 bits.
                if (lastCode >= (1u << codeSize))
                {
                    ++codeSize;
                }
                // GIF codes end at 12 bits, so the table is emptied before it could need 4096. The
                // clear code still goes out at the old width, and the pixel that broke the match
                // starts the next string.
                if (lastCode == 4095)
                {
                    packer.write(clear, codeSize);
                    std::fill(table.get(), table.get() + TableSize, uint16(0));
                    codeSize = indexBits + 1;
                    lastCode = clear + 1;
                }
                current = int32(index);
            }
            // The string still being matched has not been written yet. BeginStream allows no empty
            // frames, so current is set here.
            packer.write(uint32(current), codeSize);
            // A decoder adds a table entry for that last code too, and widens its codes when
            // the entry reaches 2^codeSize: the clear code after it is read one bit wider.
            if (lastCode + 1 >= (1u << codeSize) && codeSize < 12)
            {
                ++codeSize;
            }
            packer.write(clear, codeSize);
            // After a clear code the width is back at its start, so the end code is written with
            // indexBits + 1 bits.
            packer.write(clear + 1, indexBits + 1);
            packer.finish();
            return writer.ok;
        }
    }

    bool BeginStream(Writer& writer, IWriter& destination, uint32 width, uint32 height, uint32 delay,
                     int32 indexBits, bool)
    {
        // Frames are images: sides of 1..8192, whose buffer size always fits.
        if (indexBits < 1 || indexBits > 8 || width < 1 || height < 1 || width > MaxImageSize || height > MaxImageSize)
        {
            return false;
        }
        const uint64 bytes = uint64(width) * height * 4;
        // Left uninitialised: noFrameYet keeps WriteFrame from comparing with it before a first
        // frame has filled it.
        std::unique_ptr<uint8[]> frame(new (std::nothrow) uint8[static_cast<std::size_t>(bytes)]);
        if (!frame)
        {
            imageImpl::LogEncodeFailure(L"gifIO::BeginStream()", L"メモリを確保できませんでした");
            return false;
        }
        // The stream is set up in a local Writer and moved over at the end, so a failure leaves
        // the caller's writer as it was, though header bytes may already have reached the
        // destination.
        Writer started;
        started.destination = &destination;
        started.width = width;
        started.height = height;
        // The zeros up front are replaced by the width and height below. 0xF0 announces a global
        // colour table of the smallest size, two entries, which are the 6 black bytes of
        // globalTable; the frames bring their own tables.
        static const uint8 screen[7] = {0, 0, 0, 0, 0xF0, 0, 0};
        uint8 header[13];
        std::memcpy(header, "GIF89a", 6);
        std::memcpy(header + 6, screen, sizeof screen);
        header[6] = uint8(width);
        header[7] = uint8(width >> 8);
        header[8] = uint8(height);
        header[9] = uint8(height >> 8);
        static const uint8 globalTable[6] = {};
        Put(started, header, sizeof header);
        Put(started, globalTable, sizeof globalTable);
        // Only a non-zero delay, meaning an animation, gets the looping extension; its loop count
        // of 0 repeats without end. The delays themselves are written with each frame.
        if (delay != 0)
        {
            static const uint8 looping[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                              'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
            Put(started, looping, sizeof looping);
        }
        if (!started.ok)
        {
            return false;
        }
        started.previousFrame = std::move(frame);
        started.noFrameYet = true;
        writer = std::move(started);
        return true;
    }

    namespace
    {
        // The frame as WriteFrame writes it; std::bad_alloc escapes.
        bool WriteFrameUnguarded(Writer& writer, const uint8* rgba, uint32 width, uint32 height, uint32 delay,
                                 int32 frameMode, int32 indexBits, bool dither)
        {
            // The size must match BeginStream's, since previousFrame was allocated for it.
            // indexBits may differ from frame to frame because each has a local colour table.
            if (!writer.destination || !writer.previousFrame || !rgba || width != writer.width ||
                height != writer.height || indexBits < 1 || indexBits > 8)
            {
                return false;
            }
            // previous and out below are the same buffer: it is read as the last frame and
            // overwritten with the new one. The first frame has nothing to compare with, so
            // previous is null.
            const uint8* previous = writer.noFrameYet ? nullptr : writer.previousFrame.get();
            writer.noFrameYet = false;
            Palette palette;
            palette.indexBits = indexBits;
            // When dithering, the palette covers the whole frame: which pixels count as unchanged
            // is known only after Dither has spread its errors.
            BuildPalette(dither ? nullptr : previous, rgba, width, height, frameMode, dither, palette);
            uint8* out = writer.previousFrame.get();
            if (dither)
            {
                if (!Dither(previous, rgba, out, width, height, frameMode, palette))
                {
                    return false;
                }
            }
            else
            {
                Threshold(previous, rgba, out, width, height, frameMode, palette);
            }
            // Both flag values make index 0 transparent. 0x09 also clears the frame to the
            // background before the next, so a full frame's transparent pixels don't show the one
            // before; 0x05 leaves it in place, which the skipped unchanged pixels rely on. The
            // delay is in hundredths of a second, cut to 16 bits.
            const uint8 control[8] = {0x21, 0xF9, 0x04, uint8(frameMode == FullFrames ? 0x09 : 0x05),
                                      uint8(delay),   uint8(delay >> 8), 0, 0};
            Put(writer, control, sizeof control);
            PutByte(writer, 0x2C);
            // Each frame starts at 0, 0 and covers the whole screen, even if few pixels changed.
            PutWord(writer, 0);
            PutWord(writer, 0);
            PutWord(writer, width);
            PutWord(writer, height);
            // The high bit announces a local colour table and the low bits hold its size as a
            // power of two less one: 8 index bits give 0x87, 256 entries.
            PutByte(writer, uint8(0x80 + indexBits - 1));
            const uint32 entries = 1u << indexBits;
            std::vector<uint8> table(std::size_t(entries) * 3, 0);
            for (uint32 i = 1; i < entries; ++i)
            {
                table[i * 3] = palette.red[i];
                table[i * 3 + 1] = palette.green[i];
                table[i * 3 + 2] = palette.blue[i];
            }
            Put(writer, table.data(), uint32(table.size()));
            PutByte(writer, uint8(indexBits));
            if (!WriteLZW(writer, out, width, height, indexBits))
            {
                return false;
            }
            // The empty sub-block that ends the image data; BitPacker::finish leaves it out.
            PutByte(writer, 0);
            return writer.ok;
        }
    }

    bool WriteFrame(Writer& writer, const uint8* rgba, uint32 width, uint32 height, uint32 delay, int32 frameMode,
                    int32 indexBits, bool dither)
    {
        try
        {
            return WriteFrameUnguarded(writer, rgba, width, height, delay, frameMode, indexBits, dither);
        }
        catch (const std::bad_alloc&)
        {
            // The palette's pixel copy and the dither rows take a frame's size each.
            imageImpl::LogEncodeFailure(L"gifIO::WriteFrame()", L"メモリを確保できませんでした");
            // Marks the whole stream as failed, so later puts write nothing and EndStream returns
            // false.
            writer.ok = false;
            return false;
        }
    }

    bool EndStream(Writer& writer)
    {
        if (!writer.destination)
        {
            return false;
        }
        PutByte(writer, 0x3B);
        // Read before the reset, which replaces the flag. EndStream reports a failed write from
        // any earlier step, so its result must be checked even if the last frame succeeded.
        const bool ok = writer.ok;
        writer = Writer();
        return ok;
    }

    bool Encode(const Image& image, IWriter& destination)
    {
        if (image.isEmpty())
        {
            return false;
        }
        Writer writer;
        // A delay of 0 leaves out the looping extension, as there is just one frame.
        if (!BeginStream(writer, destination, image.width(), image.height(), 0, 8, false))
        {
            return false;
        }
        const bool frame = WriteFrame(writer, reinterpret_cast<const uint8*>(image.data()), image.width(),
                                      image.height(), 0, 1, 8, false);
        // EndStream comes first so that it runs even after a failed frame; the result still needs
        // both.
        return EndStream(writer) && frame;
    }

    Image Decode(IReader& reader)
    {
        // Without an engine or its GDI+ component the result is an empty image, and GetGDIPlus is
        // not called.
        if (!g_engine || !g_engine->gdiPlus)
        {
            return {};
        }
        return GetGDIPlus()->decode(reader);
    }

    bool Save(const Image& image, const String& path, bool useGDIPlus)
    {
        if (image.isEmpty())
        {
            return false;
        }
        if (useGDIPlus)
        {
            return g_engine && g_engine->gdiPlus && GetGDIPlus()->saveGIF(path, image);
        }
        try
        {
            // The GIF is built in memory first, so a failed encode returns before the file at path
            // is touched.
            MemoryWriter memory;
            if (!Encode(image, memory))
            {
                return false;
            }
            const ByteArray bytes = memory.retrieve();
            return WriteFileReplacing(path, bytes.data(), bytes.size());
        }
        catch (const std::bad_alloc&)
        {
            imageImpl::LogEncodeFailure(L"gifIO::Save()", L"メモリを確保できませんでした");
            return false;
        }
    }
}
