#pragma once
// Reads a file, or the FILE resource a resource path names ("/1010"), through
// IReader. Copies share one open file and one position; the file closes when
// the last copy goes. Resources are read straight from the executable's image.

#include <memory>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    class BinaryReader : public IReader
    {
    public:
        // A closed reader.
        BinaryReader();

        // Opens path at once; a failure is logged and leaves the reader closed.
        explicit BinaryReader(const String& path);

        bool isOpened() const override;
        int64 size() const override;
        int64 getPos() const override;
        bool setPos(int64 pos) override;

        // A file may be skipped past its end (reads there give 0 bytes) but not before
        // its start; a resource position is clamped to 0..size().
        int64 skip(int64 offset) override;

        // Reads from pos and leaves the position after the bytes read.
        int64 read(void* dst, int64 pos, int64 size) override;
        int64 read(void* dst, int64 size) override;
        bool supportsLookahead() const override;
        int64 lookahead(void* dst, int64 pos, int64 size) const override;
        int64 lookahead(void* dst, int64 size) const override;

        // Releases the file or the resource, for every copy.
        void close();

        // The whole content from position 0; an empty, unopened array on failure.
        ByteArray readAll();

        // The path given at opening; "" when closed.
        const String& path() const;

    private:
        class CBinaryReader;
        std::shared_ptr<CBinaryReader> pImpl;
    };
}
