#pragma once
// The engine's abstract writer: files and memory take bytes through it.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IWriter
    {
    public:
        virtual ~IWriter() = default;

        virtual bool isOpened() const = 0;

        // Bytes in the destination.
        virtual int64 size() const = 0;

        virtual int64 getPos() const = 0;

        // False when pos < 0 or pos > size().
        virtual bool setPos(int64 pos) = 0;

        // The number of bytes accepted.
        virtual uint32 write(const void* src, uint32 size) = 0;
    };
}
