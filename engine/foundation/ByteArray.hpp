#pragma once
// Bytes in memory read through IReader. Copies share the bytes and the
// position. Whole files arrive as a ByteArray (BinaryReader::readAll), and
// MemoryWriter hands its result over as one.

#include <memory>
#include <vector>

#include "engine/foundation/IReader.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    class ByteArray : public IReader
    {
    public:
        // Empty and not opened.
        ByteArray();

        // Takes the bytes over; opened, also when empty.
        explicit ByteArray(std::vector<uint8>&& data);

        // Copies size bytes; a null src (or a negative size) gives an empty array that is not opened.
        ByteArray(const void* src, int64 size);

        // Replace the content as the constructors do; the position returns to 0.
        bool create(std::vector<uint8>&& data);
        bool create(const void* src, int64 size);

        // The first byte; null when empty.
        const uint8* data() const;

        // Writes every byte into the file at path, replacing it only once all of them
        // reached the disk (WriteFileReplacing); true only then.
        bool save(const String& path) const;

        bool isOpened() const override;
        int64 size() const override;
        int64 getPos() const override;
        bool setPos(int64 pos) override;

        // Moves within 0..size().
        int64 skip(int64 offset) override;

        // Moves to pos (which must lie in 0..size()) and reads from there, leaving
        // the position after the bytes read.
        int64 read(void* dst, int64 pos, int64 size) override;
        int64 read(void* dst, int64 size) override;
        bool supportsLookahead() const override;
        int64 lookahead(void* dst, int64 pos, int64 size) const override;
        int64 lookahead(void* dst, int64 size) const override;

    private:
        class CByteArray;
        std::shared_ptr<CByteArray> pImpl;
    };
}
