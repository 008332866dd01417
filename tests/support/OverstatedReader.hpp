/*
 * Serves reads from an in-memory copy of the given bytes while reporting a larger size. Only size
 * is altered; position, reading and lookahead follow the real array, so code that trusts the
 * reported length meets the mismatch when it reads.
 */
#pragma once
// A stream that claims more bytes than it delivers, as a file cut while it is read would.

#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn::test
{
    class OverstatedReader final : public IReader
    {
    public:
        // The bytes are copied, so the caller's vector may change or go away afterwards.
        OverstatedReader(const std::vector<uint8>& bytes, int64 extra)
            : m_bytes(std::vector<uint8>(bytes)), m_extra(extra)
        {
        }
        bool isOpened() const override { return m_bytes.isOpened(); }
        // With 100 stored bytes and an extra of 50 this reports 150, although only 100 exist to be
        // read.
        int64 size() const override { return m_bytes.size() + m_extra; }
        int64 getPos() const override { return m_bytes.getPos(); }
        bool setPos(int64 pos) override { return m_bytes.setPos(pos); }
        int64 skip(int64 offset) override { return m_bytes.skip(offset); }
        int64 read(void* dst, int64 pos, int64 size) override { return m_bytes.read(dst, pos, size); }
        int64 read(void* dst, int64 size) override { return m_bytes.read(dst, size); }
        bool supportsLookahead() const override { return true; }
        int64 lookahead(void* dst, int64 pos, int64 size) const override { return m_bytes.lookahead(dst, pos, size); }
        int64 lookahead(void* dst, int64 size) const override { return m_bytes.lookahead(dst, size); }

    private:
        ByteArray m_bytes;
        int64 m_extra;
    };
}
