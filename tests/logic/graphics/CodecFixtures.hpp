/*
 * Gives codec tests both ends of a stream in memory. Input is built by chained calls or cut short
 * from a good file, then wrapped for reading; output is taken from a memory writer as plain bytes
 * that can be compared. A second writer stops accepting bytes at a chosen position, which lets a
 * test make an encoder fail at that point.
 */
#pragma once
// Pieces the codec tests share: a writer that takes only so many bytes, a little-endian
// byte builder for hand-made files, and the bytes a MemoryWriter collected.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn::test
{
    // Accepts the first `limit` bytes, then nothing.
    class ShortWriter final : public IWriter
    {
    public:
        explicit ShortWriter(int64 limit) : m_limit(limit) {}
        bool isOpened() const override { return true; }
        int64 size() const override { return m_size; }
        int64 getPos() const override { return m_pos; }
        bool setPos(int64 pos) override
        {
            // The end itself is allowed, a gap beyond it is not; a refused move keeps the old
            // position.
            if (pos < 0 || pos > m_size)
            {
                return false;
            }
            m_pos = pos;
            return true;
        }
        uint32 write(const void*, uint32 size) override
        {
            // The limit is a position, not a total. With limit 10 and position 8, a write of 4
            // takes 2 and the next takes 0, but after seeking back to 0 ten bytes are accepted
            // again.
            const uint32 taken = static_cast<uint32>(std::clamp<int64>(m_limit - m_pos, 0, size));
            m_pos += taken;
            m_size = std::max(m_size, m_pos);
            return taken;
        }

    private:
        int64 m_limit;
        int64 m_size = 0;
        int64 m_pos = 0;
    };

    // Little-endian bytes built field by field.
    class ByteBuilder
    {
    public:
        ByteBuilder& u8(uint32 v)
        {
            bytes.push_back(uint8(v));
            return *this;
        }
        // Each byte is cut to its low 8 bits, so u16(0x1234) appends 0x34, then 0x12.
        ByteBuilder& u16(uint32 v) { return u8(v).u8(v >> 8); }
        ByteBuilder& u32(uint32 v) { return u16(v).u16(v >> 16); }
        ByteBuilder& f32(float v)
        {
            uint32 bits;
            std::memcpy(&bits, &v, 4);
            return u32(bits);
        }
        ByteBuilder& text(const std::string& t)
        {
            bytes.insert(bytes.end(), t.begin(), t.end());
            return *this;
        }
        ByteBuilder& zeros(std::size_t n)
        {
            bytes.insert(bytes.end(), n, 0);
            return *this;
        }
        ByteBuilder& append(const Bytes& more)
        {
            bytes.insert(bytes.end(), more.begin(), more.end());
            return *this;
        }
        // Sets the 32-bit word at offset.
        ByteBuilder& put32(std::size_t offset, uint32 v)
        {
            for (int i = 0; i < 4; ++i)
            {
                // Overwrites four bytes that must already exist, for example ones reserved with
                // u32(0).
                bytes[offset + i] = uint8(v >> (8 * i));
            }
            return *this;
        }

        Bytes bytes;
    };

    inline Bytes Collected(MemoryWriter& writer)
    {
        ByteArray array = writer.retrieve();
        Bytes bytes(static_cast<std::size_t>(array.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (!bytes.empty())
        {
            std::memcpy(bytes.data(), array.data(), bytes.size());
        }
        return bytes;
    }

    // The first `count` bytes.
    inline Bytes Cut(const Bytes& bytes, std::size_t count)
    {
        return Bytes(bytes.begin(), bytes.begin() + std::min(count, bytes.size()));
    }

    inline ByteArray ReaderOf(const Bytes& bytes)
    {
        return ByteArray(Bytes(bytes));
    }

    inline uint32 WordAt(const Bytes& bytes, std::size_t offset)
    {
        // Widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit a
        // signed int. Four bytes must exist from the offset on.
        return uint32(bytes[offset]) | (uint32(bytes[offset + 1]) << 8) | (uint32(bytes[offset + 2]) << 16) |
               (uint32(bytes[offset + 3]) << 24);
    }
}
