/*
 * Keeps a block of bytes in memory with a read position and an opened flag, all in one
 * implementation object that copies of the array share. Both forms of create() replace the content
 * and rewind. Every read ends in lookahead(), which limits the count to the bytes left and copies
 * them; the reading methods then advance the position by that count. Saving hands the whole
 * content to WriteFileReplacing, wherever the position is.
 */
#include "engine/foundation/ByteArray.hpp"

#include <algorithm>
#include <cstring>

#include "engine/foundation/FileReplacing.hpp"

namespace zarn
{
    class ByteArray::CByteArray
    {
    public:
        bool create(std::vector<uint8>&& data)
        {
            m_data = std::move(data);
            m_pos = 0;
            m_opened = true;
            return true;
        }

        // A size of 0 with a non-null src succeeds and gives an opened, empty array.
        bool create(const void* src, int64 size)
        {
            m_pos = 0;
            if (!src || size < 0)
            {
                // Swapping with an empty vector also gives the memory back, which clear() would
                // not do.
                std::vector<uint8>().swap(m_data);
                m_opened = false;
                return false;
            }
            const std::size_t count = static_cast<std::size_t>(size);
            // Grow by half the old capacity at least, so refilling an array in steps stays linear.
            if (m_data.capacity() < count)
            {
                // With a capacity of 1,000, a request for 1,001 bytes reserves 1,500, while one
                // for 3,000 reserves just 3,000.
                m_data.reserve(std::max(m_data.capacity() + m_data.capacity() / 2, count));
            }
            const uint8* bytes = static_cast<const uint8*>(src);
            m_data.assign(bytes, bytes + count);
            m_opened = true;
            return true;
        }

        const std::vector<uint8>& bytes() const { return m_data; }
        bool isOpened() const { return m_opened; }
        int64 size() const { return static_cast<int64>(m_data.size()); }
        int64 getPos() const { return m_pos; }

        bool setPos(int64 pos)
        {
            if (pos < 0 || pos > size())
            {
                return false;
            }
            m_pos = pos;
            return true;
        }

        // With 10 bytes and the position at 4, an offset of -5 stops at 0, 3 moves to 7, and 7
        // stops at 10 because only 6 bytes are left. Negating m_pos cannot overflow, as it is
        // never negative.
        int64 skip(int64 offset)
        {
            // Compare against the room on either side instead of adding, so no offset overflows.
            if (offset < -m_pos)
            {
                m_pos = 0;
            }
            else if (offset > size() - m_pos)
            {
                m_pos = size();
            }
            else
            {
                m_pos += offset;
            }
            return m_pos;
        }

        int64 read(void* dst, int64 pos, int64 size)
        {
            // A refused call leaves the position where it was. A valid pos is kept even when size
            // is 0 or less and nothing is read.
            if (!dst || pos < 0 || pos > this->size())
            {
                return 0;
            }
            m_pos = pos;
            return read(dst, size);
        }

        int64 read(void* dst, int64 size)
        {
            const int64 n = lookahead(dst, m_pos, size);
            // Advances by what was copied, not by what was asked for, so the position cannot pass
            // the end.
            m_pos += n;
            return n;
        }

        int64 lookahead(void* dst, int64 pos, int64 size) const
        {
            if (!dst || pos < 0 || pos > this->size() || size <= 0)
            {
                return 0;
            }
            // With 10 bytes, asking for 5 at position 8 copies 2. At position 10 nothing is left
            // and the result is 0. The subtraction cannot go negative because pos was checked
            // above.
            const int64 n = std::min(size, this->size() - pos);
            if (n > 0)
            {
                std::memcpy(dst, m_data.data() + pos, static_cast<std::size_t>(n));
            }
            return n;
        }

    private:
        std::vector<uint8> m_data;
        // Stays within 0 to the size of m_data: create() resets it, and the other methods check or
        // clamp before they change it.
        int64 m_pos = 0;
        // Reads do not consult this flag; it lets callers tell an opened, empty array from one
        // that was never filled.
        bool m_opened = false;
    };

    ByteArray::ByteArray() : pImpl(std::make_shared<CByteArray>()) {}

    ByteArray::ByteArray(std::vector<uint8>&& data) : pImpl(std::make_shared<CByteArray>())
    {
        pImpl->create(std::move(data));
    }

    ByteArray::ByteArray(const void* src, int64 size) : pImpl(std::make_shared<CByteArray>())
    {
        pImpl->create(src, size);
    }

    bool ByteArray::create(std::vector<uint8>&& data) { return pImpl->create(std::move(data)); }
    bool ByteArray::create(const void* src, int64 size) { return pImpl->create(src, size); }

    // The pointer lasts only until the content is replaced, which a create() through any copy can
    // do.
    const uint8* ByteArray::data() const
    {
        return pImpl->bytes().empty() ? nullptr : pImpl->bytes().data();
    }

    bool ByteArray::save(const String& path) const
    {
        // The file is replaced only once every byte is written: a failed save keeps the old one.
        const std::vector<uint8>& bytes = pImpl->bytes();
        return WriteFileReplacing(path, bytes.data(), static_cast<int64>(bytes.size()));
    }

    bool ByteArray::isOpened() const { return pImpl->isOpened(); }
    int64 ByteArray::size() const { return pImpl->size(); }
    int64 ByteArray::getPos() const { return pImpl->getPos(); }
    bool ByteArray::setPos(int64 pos) { return pImpl->setPos(pos); }
    int64 ByteArray::skip(int64 offset) { return pImpl->skip(offset); }
    int64 ByteArray::read(void* dst, int64 pos, int64 size) { return pImpl->read(dst, pos, size); }
    int64 ByteArray::read(void* dst, int64 size) { return pImpl->read(dst, size); }
    bool ByteArray::supportsLookahead() const { return true; }
    int64 ByteArray::lookahead(void* dst, int64 pos, int64 size) const { return pImpl->lookahead(dst, pos, size); }
    // Looks from the current position without moving it, so a read() that follows gets the same
    // bytes.
    int64 ByteArray::lookahead(void* dst, int64 size) const { return pImpl->lookahead(dst, pImpl->getPos(), size); }
}
