#pragma once
// The engine's abstract reader. Files, embedded resources, archive members and
// memory all read through it, so decoders never care where bytes come from.
// Positions and sizes are signed 64-bit byte counts; reads return the bytes
// delivered: fewer than asked at the end of the data, 0 on failure.

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader
    {
    public:
        virtual ~IReader() = default;

        // Whether the reader has data to read.
        virtual bool isOpened() const = 0;

        // Total size in bytes.
        virtual int64 size() const = 0;

        virtual int64 getPos() const = 0;

        // False when pos < 0 or pos > size(); otherwise moves there.
        virtual bool setPos(int64 pos) = 0;

        // Moves by offset and returns the new position.
        virtual int64 skip(int64 offset) = 0;

        // Reads from pos. Whether the position follows the bytes read depends on
        // the reader (archive members keep theirs).
        virtual int64 read(void* dst, int64 pos, int64 size) = 0;

        // Reads from the current position and advances.
        virtual int64 read(void* dst, int64 size) = 0;

        virtual bool supportsLookahead() const = 0;

        // Reads from pos without moving the position.
        virtual int64 lookahead(void* dst, int64 pos, int64 size) const = 0;

        // Reads from the current position without moving it.
        virtual int64 lookahead(void* dst, int64 size) const = 0;
    };
}
