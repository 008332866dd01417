#pragma once
// An engine stream over bytes in memory that calls a hook before each read, for the tests that
// hold the reads of a decoder or a byte stream at chosen moments.

#include <utility>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/IReader.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn::test
{
    class HeldReader : public IReader
    {
    public:
        explicit HeldReader(Bytes bytes) : m_bytes(std::move(bytes)) {}
        bool isOpened() const override { return m_bytes.isOpened(); }
        int64 size() const override { return m_bytes.size(); }
        int64 getPos() const override { return m_bytes.getPos(); }
        bool setPos(int64 pos) override { return m_bytes.setPos(pos); }
        int64 skip(int64 offset) override { return m_bytes.skip(offset); }
        int64 read(void* dst, int64 pos, int64 size) override
        {
            beforeRead();
            return m_bytes.read(dst, pos, size);
        }
        int64 read(void* dst, int64 size) override
        {
            beforeRead();
            return m_bytes.read(dst, size);
        }
        bool supportsLookahead() const override { return true; }
        int64 lookahead(void* dst, int64 pos, int64 size) const override { return m_bytes.lookahead(dst, pos, size); }
        int64 lookahead(void* dst, int64 size) const override { return m_bytes.lookahead(dst, size); }

    protected:
        // Runs on the reading thread before every read; it may wait.
        virtual void beforeRead() = 0;

    private:
        ByteArray m_bytes;
    };
}
