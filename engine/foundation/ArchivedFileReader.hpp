#pragma once
// An IReader over one member of an asset archive. It shares the archive's
// reader, positioning it explicitly for every read, so any number of member
// readers work side by side and outlive the FileArchive that made them.
// Positions are member-relative; the positioned read does not move the
// member's position. An empty reader is not opened and reads nothing.

#include <memory>

#include "engine/foundation/IReader.hpp"

namespace zarn
{
    class ArchivedFileReader : public IReader
    {
    public:
        // An empty reader.
        ArchivedFileReader() = default;

        // The size bytes at base of archive; the caller keeps them inside the archive.
        ArchivedFileReader(std::shared_ptr<IReader> archive, int64 base, int64 size);

        bool isOpened() const override;
        int64 size() const override;
        int64 getPos() const override;
        bool setPos(int64 pos) override;

        // Moves within 0..size().
        int64 skip(int64 offset) override;

        // Reads from pos; the position stays where it was.
        int64 read(void* dst, int64 pos, int64 size) override;
        int64 read(void* dst, int64 size) override;
        bool supportsLookahead() const override;
        int64 lookahead(void* dst, int64 pos, int64 size) const override;
        int64 lookahead(void* dst, int64 size) const override;

    private:
        // The bytes that remain of the member from pos for a request of size; 0 outside it.
        int64 available(int64 pos, int64 size) const;

        std::shared_ptr<IReader> m_reader;
        int64 m_base = 0;
        int64 m_size = 0;
        int64 m_pos = 0;
    };
}
