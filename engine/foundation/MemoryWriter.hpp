#pragma once
// Collects written bytes in memory (IWriter) and hands them over as a
// ByteArray without copying. Copies share the bytes and the position.

#include <memory>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/IWriter.hpp"

namespace zarn
{
    class MemoryWriter : public IWriter
    {
    public:
        MemoryWriter();

        // Moves the bytes written so far into an opened ByteArray; the writer is
        // empty afterwards, at position 0.
        ByteArray retrieve();

        // Always true.
        bool isOpened() const override;
        int64 size() const override;
        int64 getPos() const override;
        bool setPos(int64 pos) override;

        // Writes at the position: appends at the end, overwrites inside the data
        // (growing it when the bytes run past its end).
        uint32 write(const void* src, uint32 size) override;

    private:
        class CMemoryWriter;
        std::shared_ptr<CMemoryWriter> pImpl;
    };
}
