/*
 * Turns a list of names and contents into a complete archive in memory and opens it for a test.
 * BuildArchive lays out the directory and data, writing numbers through the little-endian helpers,
 * and OpenInMemory hands a copy of the result to FileArchive. Utf8Text prepares contents for text
 * members.
 */
#pragma once
// Asset archives built in memory, in the packer's layout: header, directory, data in directory
// order. Opened through the archive's reader constructor, they need no file.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"

namespace zarn::test
{
    struct ArchiveMember
    {
        std::wstring name;
        std::vector<uint8> data;
    };

    // Overwrites four bytes in place; the caller must have sized the vector to at least at + 4.
    inline void PutLE32(std::vector<uint8>& bytes, std::size_t at, uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8>(value >> (8 * i));
    }

    inline void PutLE64(std::vector<uint8>& bytes, std::size_t at, uint64 value)
    {
        PutLE32(bytes, at, static_cast<uint32>(value));
        PutLE32(bytes, at + 4, static_cast<uint32>(value >> 32));
    }

    inline std::vector<uint8> BuildArchive(const std::vector<ArchiveMember>& members)
    {
        // The data starts after the header and all directory entries, each 24 bytes plus two per
        // name character. Members "a" (3 bytes) and "bc" (5 bytes) give 24 + 26 + 28 = 78, so
        // their data begins at 78 and 81.
        std::size_t offset = 24;
        for (const ArchiveMember& member : members)
            offset += 24 + 2 * member.name.size();
        std::vector<uint8> bytes(24);
        std::memcpy(bytes.data(), "ZRAF", 4);
        PutLE32(bytes, 8, static_cast<uint32>(members.size()));
        for (const ArchiveMember& member : members)
        {
            const std::size_t at = bytes.size();
            // The new bytes are zero, so fields not written below stay 0.
            bytes.resize(at + 24);
            PutLE32(bytes, at + 4, static_cast<uint32>(member.name.size()));
            PutLE64(bytes, at + 8, member.data.size());
            PutLE64(bytes, at + 16, offset);
            offset += member.data.size();
            for (const wchar_t unit : member.name)
            {
                bytes.push_back(static_cast<uint8>(unit & 0xFF));
                bytes.push_back(static_cast<uint8>(unit >> 8));
            }
        }
        for (const ArchiveMember& member : members)
            bytes.insert(bytes.end(), member.data.begin(), member.data.end());
        return bytes;
    }

    inline FileArchive OpenInMemory(const std::vector<uint8>& bytes)
    {
        return FileArchive(std::make_shared<ByteArray>(std::vector<uint8>(bytes)));
    }

    // A text member's bytes: UTF-8 with a byte-order mark.
    inline std::vector<uint8> Utf8Text(const std::string& text)
    {
        std::vector<uint8> bytes(3 + text.size());
        bytes[0] = 0xEF;
        bytes[1] = 0xBB;
        bytes[2] = 0xBF;
        std::copy(text.begin(), text.end(), bytes.begin() + 3);
        return bytes;
    }
}
