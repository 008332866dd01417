/*
 * Keeps a growing byte vector and a write position behind a shared pointer, and the public methods
 * forward to it. Writing starts at the position and moves it on; retrieving hands the bytes over
 * and starts again from empty, which copies of the writer see too.
 */
#include "engine/foundation/MemoryWriter.hpp"

#include <cstring>
#include <vector>

namespace zarn
{
    class MemoryWriter::CMemoryWriter
    {
    public:
        ByteArray retrieve()
        {
            ByteArray result(std::move(m_data));
            // A moved-from vector has no guaranteed contents, so a new one is assigned; the
            // position returns to 0 with it to stay within the data.
            m_data = std::vector<uint8>();
            m_pos = 0;
            return result;
        }

        int64 size() const { return static_cast<int64>(m_data.size()); }
        int64 getPos() const { return m_pos; }

        bool setPos(int64 pos)
        {
            // The end itself is allowed, for appending; nothing beyond it is, so a write cannot
            // leave a gap.
            if (pos < 0 || pos > size())
            {
                return false;
            }
            m_pos = pos;
            return true;
        }

        uint32 write(const void* src, uint32 size)
        {
            if (!src || size == 0 || m_pos < 0)
            {
                return 0;
            }
            const uint8* bytes = static_cast<const uint8*>(src);
            const std::size_t pos = static_cast<std::size_t>(m_pos);
            if (pos == m_data.size())
            {
                // The vector grows geometrically, so many small appends stay linear.
                m_data.insert(m_data.end(), bytes, bytes + size);
            }
            else
            {
                // With 10 bytes held and the position at 8, writing 4 grows the data to 12 and
                // overwrites the last two old bytes.
                if (pos + size > m_data.size())
                {
                    m_data.resize(pos + size);
                }
                std::memcpy(m_data.data() + pos, bytes, size);
            }
            m_pos += size;
            return size;
        }

    private:
        std::vector<uint8> m_data;
        int64 m_pos = 0;
    };

    MemoryWriter::MemoryWriter() : pImpl(std::make_shared<CMemoryWriter>()) {}

    ByteArray MemoryWriter::retrieve() { return pImpl->retrieve(); }
    bool MemoryWriter::isOpened() const { return true; }
    int64 MemoryWriter::size() const { return pImpl->size(); }
    int64 MemoryWriter::getPos() const { return pImpl->getPos(); }
    bool MemoryWriter::setPos(int64 pos) { return pImpl->setPos(pos); }
    uint32 MemoryWriter::write(const void* src, uint32 size) { return pImpl->write(src, size); }
}
