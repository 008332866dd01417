#pragma once
// MD5 message digests (RFC 1321) of bytes, of text and of files, with their
// lower-case hexadecimal form. Used for stable names, not for security.

#include <cstddef>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // The 16 digest bytes in RFC 1321 order; all zero when no digest could be made.
    struct MD5Digest
    {
        uint8 value[16] = {};

        // 32 lower-case hexadecimal characters, two per byte, in byte order.
        String asString() const;

        friend bool operator==(const MD5Digest&, const MD5Digest&) = default;
    };

    namespace MD5
    {
        // The digest of size bytes at data.
        MD5Digest Encrypt(const void* data, std::size_t size);

        // The digest of the text's UTF-16 little-endian units (no terminator, no byte-order mark).
        MD5Digest Encrypt(const String& text);

        // The digest of the bytes of a file or of a resource path ("/1010"). One that
        // cannot be opened or read to its end is logged at level fail and gives the
        // all-zero digest.
        MD5Digest EncryptFromFile(const String& path);
    }
}
