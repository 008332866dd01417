/*
 * Maps reads within one member onto the archive's reader by adding m_base to a member-relative
 * position. Reads and lookaheads first pass through available, which cuts the request at the
 * member's end so that it cannot run into the bytes behind it. Only m_pos belongs to this object
 * alone; the archive reader's own position may have moved between two calls.
 */
#include "engine/foundation/ArchivedFileReader.hpp"

#include <algorithm>

namespace zarn
{
    ArchivedFileReader::ArchivedFileReader(std::shared_ptr<IReader> archive, int64 base, int64 size)
        : m_reader(std::move(archive)), m_base(base), m_size(size)
    {
    }

    bool ArchivedFileReader::isOpened() const
    {
        return m_reader && m_reader->isOpened();
    }

    int64 ArchivedFileReader::size() const
    {
        return m_size;
    }

    int64 ArchivedFileReader::getPos() const
    {
        return m_pos;
    }

    bool ArchivedFileReader::setPos(int64 pos)
    {
        // The end itself is a valid position: with a size of 100, 100 is accepted and 101 refused,
        // which leaves m_pos as it was.
        if (pos < 0 || pos > m_size)
        {
            return false;
        }
        m_pos = pos;
        return true;
    }

    int64 ArchivedFileReader::skip(int64 offset)
    {
        // Compare against the room on either side instead of adding, so no offset overflows.
        if (offset < -m_pos)
        {
            m_pos = 0;
        }
        else if (offset > m_size - m_pos)
        {
            m_pos = m_size;
        }
        else
        {
            m_pos += offset;
        }
        return m_pos;
    }

    int64 ArchivedFileReader::available(int64 pos, int64 size) const
    {
        // The null check sits here so that callers may use m_reader whenever the result is
        // positive.
        if (!m_reader || pos < 0 || pos > m_size || size <= 0)
        {
            return 0;
        }
        return std::min(size, m_size - pos);
    }

    int64 ArchivedFileReader::read(void* dst, int64 pos, int64 size)
    {
        const int64 n = available(pos, size);
        return (n > 0) ? m_reader->read(dst, m_base + pos, n) : 0;
    }

    int64 ArchivedFileReader::read(void* dst, int64 size)
    {
        const int64 n = available(m_pos, size);
        if (n <= 0 || !m_reader->setPos(m_base + m_pos))
        {
            return 0;
        }
        const int64 got = m_reader->read(dst, n);
        // A negative result goes back to the caller but must not move the position backwards.
        m_pos += std::max<int64>(got, 0);
        return got;
    }

    bool ArchivedFileReader::supportsLookahead() const
    {
        return m_reader && m_reader->supportsLookahead();
    }

    int64 ArchivedFileReader::lookahead(void* dst, int64 pos, int64 size) const
    {
        const int64 n = available(pos, size);
        return (n > 0) ? m_reader->lookahead(dst, m_base + pos, n) : 0;
    }

    int64 ArchivedFileReader::lookahead(void* dst, int64 size) const
    {
        return lookahead(dst, m_pos, size);
    }
}
