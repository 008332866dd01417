/*
 * Computes MD5 digests incrementally. A context takes input in pieces of any size, gathers them
 * into 64-byte blocks and folds each block into four state words; finishing pads the message and
 * turns the words into 16 bytes. The byte, text and file entry points each use a fresh context,
 * feed it in message order and finish it once. File input passes through a fixed-size buffer, so
 * memory use does not grow with the file, and a failed read gives up the whole digest.
 */
#include <windows.h>

#include "engine/foundation/MD5.hpp"

#include <cstring>
#include <vector>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/StringUtility.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue line: "MD5::EncryptFromFile(): the file {} could not be opened".
        constexpr uint32 MessageOpenFailed = 31;

        // One additive constant per step, indexed by the step number i in transform; the order is
        // part of the algorithm, and one changed entry changes the digests.
        constexpr uint32 sineTable[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
        };

        // Left-rotation amounts, four per round.
        constexpr uint32 shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

        // n has to lie between 1 and 31, as a shift by 32 is undefined for a 32-bit value; the
        // amounts in shifts run from 4 to 23.
        constexpr uint32 RotateLeft(uint32 x, uint32 n)
        {
            return (x << n) | (x >> (32 - n));
        }

        // The RFC 1321 context: state words, message length in bytes, partial block.
        class MD5Context
        {
        public:
            void update(const uint8* data, std::size_t size)
            {
                // The fill level of m_buffer is not stored but derived from the length, so it must
                // be read before size is added. With 10 bytes pending, an update of 60 copies 54
                // to complete the block, transforms it and keeps the last 6.
                std::size_t used = static_cast<std::size_t>(m_length % 64);
                m_length += size;
                if (used != 0)
                {
                    const std::size_t take = (size < 64 - used) ? size : 64 - used;
                    std::memcpy(m_buffer + used, data, take);
                    data += take;
                    size -= take;
                    used += take;
                    if (used < 64)
                    {
                        return;
                    }
                    transform(m_buffer);
                }
                // Whole blocks straight from the input.
                for (; size >= 64; data += 64, size -= 64)
                {
                    transform(data);
                }
                // Fewer than 64 bytes are left here and the buffer holds nothing pending, so the
                // rest starts at its front.
                std::memcpy(m_buffer, data, size);
            }

            // Pads, appends the bit length, writes the digest and wipes the context.
            MD5Digest finish()
            {
                uint8 lengthBytes[8];
                // Taken before the padding goes through update, which adds to m_length as well;
                // the appended length must count the message alone.
                const uint64 bits = m_length * 8;
                for (int i = 0; i < 8; ++i)
                {
                    lengthBytes[i] = static_cast<uint8>(bits >> (8 * i));
                }
                static constexpr uint8 padding[64] = {0x80};
                const std::size_t used = static_cast<std::size_t>(m_length % 64);
                // Padding runs up to byte 56 of a block, leaving 8 for the length. With 3 bytes
                // pending it adds 53; with 60 pending the length no longer fits, so it adds 60 and
                // ends in a second block (60 + 60 + 8 = 128). The largest case, 56 pending, needs
                // 64 bytes, the size of the array.
                update(padding, (used < 56) ? 56 - used : 120 - used);
                update(lengthBytes, 8);

                // The digest is copied out before the wipe. Afterwards the state words are zero
                // instead of their starting values, so the context cannot take another message.
                MD5Digest digest;
                for (int word = 0; word < 4; ++word)
                {
                    for (int byte = 0; byte < 4; ++byte)
                    {
                        digest.value[4 * word + byte] = static_cast<uint8>(m_state[word] >> (8 * byte));
                    }
                }
                ::SecureZeroMemory(this, sizeof(*this));
                return digest;
            }

        private:
            void transform(const uint8* block)
            {
                uint32 x[16];
                for (int i = 0; i < 16; ++i)
                {
                    // Words are assembled byte by byte in little-endian order, so block needs no
                    // alignment when it points straight into the caller's data.
                    x[i] = uint32{block[4 * i]} | (uint32{block[4 * i + 1]} << 8) | (uint32{block[4 * i + 2]} << 16) |
                           (uint32{block[4 * i + 3]} << 24);
                }
                uint32 a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
                for (uint32 i = 0; i < 64; ++i)
                {
                    const uint32 round = i / 16;
                    uint32 f;
                    uint32 k;
                    // Each round has its own mixing function f and its own order k of reading the
                    // 16 words. Step 16 reads word (5 * 16 + 1) % 16 = 1, step 32 word 5 and step
                    // 48 word 0.
                    switch (round)
                    {
                    case 0: f = (b & c) | (~b & d); k = i; break;
                    case 1: f = (d & b) | (~d & c); k = (5 * i + 1) % 16; break;
                    case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
                    default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
                    }
                    const uint32 rotated = RotateLeft(a + f + sineTable[i] + x[k], shifts[round][i % 4]);
                    // The four words change places each step; b must be handed to c before it
                    // takes the new sum. Additions wrap modulo 2^32, as the algorithm requires.
                    a = d;
                    d = c;
                    c = b;
                    b = b + rotated;
                }
                // The block's result is added to the earlier state, not stored over it, which
                // chains each block to those before it.
                m_state[0] += a;
                m_state[1] += b;
                m_state[2] += c;
                m_state[3] += d;
                ::SecureZeroMemory(x, sizeof(x));
            }

            uint32 m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
            uint64 m_length = 0;
            uint8 m_buffer[64] = {};
        };
    }

    String MD5Digest::asString() const
    {
        String text;
        text.reserve(32);
        for (const uint8 byte : value)
        {
            // Padding to two digits keeps the leading zero, so byte 0x0a gives "0a" and the text
            // stays at 32 characters.
            text.append(Pad(ToHex(byte), PadSpec{2, L'0'}));
        }
        return text;
    }

    namespace MD5
    {
        MD5Digest Encrypt(const void* data, std::size_t size)
        {
            MD5Context context;
            context.update(static_cast<const uint8*>(data), size);
            return context.finish();
        }

        MD5Digest Encrypt(const String& text)
        {
            // wchar_t is 16 bits and the target little-endian: the units are the UTF-16LE bytes.
            return Encrypt(text.data(), text.size() * sizeof(wchar_t));
        }

        MD5Digest EncryptFromFile(const String& path)
        {
            BinaryReader reader(path);
            if (!reader.isOpened())
            {
                LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                return MD5Digest();
            }

            MD5Context context;
            std::vector<uint8> chunk(64 * 1024);
            // The size is read once and sets when the loop ends. An empty file skips the loop and
            // gets the ordinary digest of an empty message, which differs from the all-zero result
            // of a failure.
            const int64 size = reader.size();
            int64 total = 0;
            while (total < size)
            {
                // A read may return less than the chunk holds, so only the got bytes are hashed
                // and counted.
                const int64 got = reader.read(chunk.data(), static_cast<int64>(chunk.size()));
                if (got <= 0)
                {
                    // The file ended early or could not be read: no digest of part of it.
                    LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                    return MD5Digest();
                }
                context.update(chunk.data(), static_cast<std::size_t>(got));
                total += got;
            }
            return context.finish();
        }
    }
}
