#pragma once
// Helpers the image codecs share: reading a whole stream, the size limit
// check and the wording of their failure lines.

#include <vector>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
}

namespace zarn::imageImpl
{
    // The bytes from the reader's position to its end; false when fewer arrived.
    bool ReadRemaining(IReader& reader, std::vector<uint8>& bytes);

    // Whether width x height fits the image limit (1..8192 per side); logs at level fail
    // "<operation> : 画像サイズ WxH は扱えません (各辺 1～8192)。" otherwise.
    bool CheckDecodedSize(const wchar_t* operation, uint64 width, uint64 height);

    // "<operation> : デコードに失敗しました。(<detail>)" at level fail.
    void LogDecodeFailure(const wchar_t* operation, const String& detail);

    // "<operation> : エンコードに失敗しました。(<detail>)" at level fail.
    void LogEncodeFailure(const wchar_t* operation, const String& detail);
}
