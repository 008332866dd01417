/*
 * Writes QR codes through libqrencode's functions and reads them from images through zbar. An
 * encoding call loads the library if needed and obtains a library-owned code, which toImage or
 * toVersion turns into the result and frees. Reading converts the image to grey, scans it, picks
 * the first readable code and fills the result from its payload. The library and the scanner are
 * each set up on first use, and the outcome, good or bad, is remembered for the object's lifetime.
 * The object keeps its scanner and grey buffer between calls.
 */
#include "engine/graphics/qr/CQR.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"

#include <zbar.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace zarn
{
    using namespace zbar;

    namespace
    {
        // libqrencode's QRencodeMode values.
        constexpr int LibraryModeNumeric = 0;
        constexpr int LibraryModeAlnum = 1;
        constexpr int LibraryModeByte = 2;
        constexpr int LibraryModeKanji = 3;

        // The 45 characters of QR alphanumeric mode: ten digits, 26 capitals and nine signs.
        // Lower-case letters are not among them, so encodePrepared raises the text to upper case
        // before it asks.
        bool IsQRAlnum(wchar_t c)
        {
            return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || c == L' ' || c == L'$' || c == L'%' ||
                   c == L'*' || c == L'+' || c == L'-' || c == L'.' || c == L'/' || c == L':';
        }

        // The decoder's segment mode (1, 2, 4, 8) as a QREncodingMode value.
        int32 ModeOfSegment(int segmentMode)
        {
            // The cases are the mode indicators of the QR standard. One without its own case, such
            // as 7 for ECI, becomes Other, whose payload decode reads like byte mode.
            switch (segmentMode)
            {
            case 1: return static_cast<int32>(QREncodingMode::Numeric);
            case 2: return static_cast<int32>(QREncodingMode::Alnum);
            case 4: return static_cast<int32>(QREncodingMode::Byte);
            case 8: return static_cast<int32>(QREncodingMode::Kanji);
            default: return static_cast<int32>(QREncodingMode::Other);
            }
        }

        // The bytes as text of the code page, or false when a sequence is not valid in it.
        bool DecodeStrictly(const std::string& bytes, UINT codePage, String& text)
        {
            // Empty input succeeds and leaves text as it was. More than 0x7FFFFFFF bytes fail,
            // because the conversion takes its length as an int.
            if (bytes.empty() || bytes.size() > 0x7FFFFFFFu)
                return bytes.empty();
            const int length = static_cast<int>(bytes.size());
            // The first call only measures. With MB_ERR_INVALID_CHARS an invalid sequence gives 0,
            // which is what lets ByteModeText move on to the next encoding.
            const int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
            if (needed <= 0)
                return false;
            std::wstring wide(static_cast<std::size_t>(needed), L'\0');
            if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), needed) != needed)
                return false;
            text = String(std::move(wide));
            return true;
        }

        // Byte-mode text: UTF-8 when the bytes are valid UTF-8, else Shift_JIS (what Japanese
        // codes hold) when they are valid there, else UTF-8 as the platform repairs it.
        String ByteModeText(const std::string& bytes)
        {
            constexpr UINT ShiftJIS = 932;
            String text;
            // The order decides between the encodings. The bytes 82 A0 fail as UTF-8, where 82
            // cannot begin a character, and then read as あ in Shift_JIS.
            if (DecodeStrictly(bytes, CP_UTF8, text) || DecodeStrictly(bytes, ShiftJIS, text))
                return text;
            return FromUTF8(bytes);
        }

        // A QR code symbol with its details and four corners.
        bool IsReadable(const zbar_symbol_t* symbol)
        {
            // The null outputs ask only whether details exist. Exactly four points are required
            // because decode reads corner indices 0 to 3.
            return zbar_symbol_get_type(symbol) == ZBAR_QRCODE && zbar_symbol_get_loc_size(symbol) == 4 &&
                   zbar_symbol_get_qr_info(symbol, nullptr, nullptr, nullptr);
        }

        // A readable code and the payload bytes that are its own.
        struct Found
        {
            const zbar_symbol_t* symbol = nullptr;
            std::string payload;
        };

        std::string OwnData(const zbar_symbol_t* symbol)
        {
            // The length is passed along because a binary payload may contain NUL bytes, at which
            // a plain C string would end.
            const char* data = zbar_symbol_get_data(symbol);
            return data ? std::string(data, zbar_symbol_get_data_length(symbol)) : std::string();
        }

        // The first readable part of a structured-append series. The reader keeps the parts'
        // payloads one after another in the series' data, a missing run of parts as a
        // placeholder (after a NUL mark when parts follow). Its per-part lengths are off by one
        // around those marks and the part after a placeholder points at the series' start, so
        // a part's bounds are taken from where it and its neighbours start.
        Found FirstReadablePart(const zbar_symbol_t* series)
        {
            const char* base = zbar_symbol_get_data(series);
            const std::size_t total = base ? zbar_symbol_get_data_length(series) : 0;
            // Position of a symbol's data within the series' data. A missing pointer, or one
            // outside the series, counts as the end, so the subtraction is never done on a foreign
            // pointer.
            const auto offset = [&](const zbar_symbol_t* symbol) {
                const char* data = zbar_symbol_get_data(symbol);
                return data && base && data >= base && std::size_t(data - base) <= total ? std::size_t(data - base) : total;
            };
            const zbar_symbol_t* previous = nullptr;
            // The step expression also runs after continue, so previous is the direct neighbour
            // even when that one was unreadable or a placeholder.
            for (const zbar_symbol_t* part = zbar_symbol_set_first_symbol(zbar_symbol_get_components(series)); part;
                 previous = part, part = zbar_symbol_next(part))
            {
                if (!IsReadable(part))
                    continue;
                // After a placeholder the part's own pointer is no use, so the placeholder's start
                // serves as the beginning.
                const bool afterGap = previous && zbar_symbol_get_type(previous) == ZBAR_PARTIAL;
                const std::size_t begin = afterGap ? offset(previous) : offset(part);
                std::size_t stop = total;
                // Without a next symbol the part runs to the end of the data. For parts AB and CDE
                // stored as ABCDE, the first has begin 0 and stop 2. If a placeholder lies between
                // them, the data is AB, NUL, CDE; the placeholder starts at 3 and stepping back
                // over the mark gives 2 again.
                if (const zbar_symbol_t* next = zbar_symbol_next(part))
                {
                    stop = offset(next);
                    // A placeholder with parts after it starts past its mark.
                    if (zbar_symbol_get_type(next) == ZBAR_PARTIAL && zbar_symbol_next(next) && stop > 0)
                        --stop;
                }
                // Starts that are out of order give no usable range; the part's own data is the
                // fallback then.
                if (begin <= stop)
                    return {part, std::string(base + begin, stop - begin)};
                return {part, OwnData(part)};
            }
            return {};
        }

        // The first readable code of the list; a structured-append series (complete, or the
        // parts of it in sight) stands for its first readable part.
        Found FirstReadable(const zbar_symbol_t* symbol)
        {
            for (; symbol; symbol = zbar_symbol_next(symbol))
            {
                if (IsReadable(symbol))
                    return {symbol, OwnData(symbol)};
                // A series without a readable part does not end the search; the next symbol in the
                // list is tried.
                if (zbar_symbol_get_components(symbol))
                {
                    Found part = FirstReadablePart(symbol);
                    if (part.symbol)
                        return part;
                }
            }
            return {};
        }
    }

    CQR::CQR() : m_libraryPath(LibraryPath) {}

    CQR::CQR(const String& libraryPath) : m_libraryPath(libraryPath) {}

    // Counts as loaded only when all seven entries are given; otherwise each encoding call fails
    // without trying a file. m_module stays null, so the destructor unloads nothing.
    CQR::CQR(const QRencodeFunctions& functions) : m_functions(functions)
    {
        m_libraryLoaded = functions.encodeString && functions.inputNew2 && functions.inputAppend &&
                          functions.encodeInput && functions.inputFree && functions.encodeData && functions.codeFree;
    }

    CQR::~CQR()
    {
        if (m_scanner)
            zbar_image_scanner_destroy(m_scanner);
        // No code can outlive the module: toImage and toVersion free theirs before the public call
        // returns.
        if (m_module)
            FreeLibrary(static_cast<HMODULE>(m_module));
    }

    bool CQR::loadLibrary()
    {
        // Absent means not tried yet. Once set, true or false, the value is final for this object,
        // so a library file that appears later is not picked up.
        if (m_libraryLoaded)
            return m_libraryLoaded.value();
        HMODULE module = LoadEngineLibrary(m_libraryPath);
        if (!module)
        {
            Log(LogLevel::Error, m_libraryPath + L" のロードに失敗しました。");
            m_libraryLoaded = false;
            return false;
        }
        // Stored before the names are looked up, so the destructor releases the module even when
        // an entry is missing.
        m_module = module;
        bool complete = true;
        QRencodeFunctions table{};
        // Looks up one name and casts the address to the entry's own pointer type. A single
        // missing name turns complete false for good.
        const auto fetch = [&](auto& entry, const char* name) {
            FARPROC address = GetProcAddress(module, name);
            complete = complete && address;
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(reinterpret_cast<void*>(address));
        };
        fetch(table.encodeString, "QRcode_encodeString");
        fetch(table.inputNew2, "QRinput_new2");
        fetch(table.inputAppend, "QRinput_append");
        fetch(table.encodeInput, "QRcode_encodeInput");
        fetch(table.inputFree, "QRinput_free");
        fetch(table.encodeData, "QRcode_encodeData");
        fetch(table.codeFree, "QRcode_free");
        // The table is taken over whole or not at all, so m_functions never holds a partly filled
        // set from a file.
        if (complete)
            m_functions = table;
        m_libraryLoaded = complete;
        return complete;
    }

    // The caller owns the returned code and hands it to toImage or toVersion. Version 0 lets the
    // library choose the smallest version that holds the text; versionOfText depends on that.
    QRencodeCode* CQR::encodePrepared(const String& text, QREncodingMode mode, int32 level, int32 version)
    {
        if (!loadLibrary() || text.empty())
            return nullptr;
        switch (mode)
        {
        case QREncodingMode::Numeric:
        case QREncodingMode::Alnum:
        {
            // Only alphanumeric text is raised: "ab-1" is encoded as "AB-1". Numeric text is
            // checked as it stands, so "12a" gives no code.
            const String prepared = mode == QREncodingMode::Alnum ? text.uppercased() : text;
            for (wchar_t c : prepared)
            {
                if (mode == QREncodingMode::Numeric ? !(c >= L'0' && c <= L'9') : !IsQRAlnum(c))
                    return nullptr;
            }
            const std::string bytes = NarrowAscii(prepared);
            QRencodeInput* input = m_functions.inputNew2(version, level);
            if (!input)
                return nullptr;
            QRencodeCode* code = nullptr;
            // A segment the library refused leaves the input empty, and an empty input still makes
            // a valid code that holds nothing: no code then.
            if (m_functions.inputAppend(input, mode == QREncodingMode::Numeric ? LibraryModeNumeric : LibraryModeAlnum,
                                        static_cast<int>(bytes.size()),
                                        reinterpret_cast<const unsigned char*>(bytes.data())) == 0)
                code = m_functions.encodeInput(input);
            // The input is freed on success and on refusal alike; the code is a separate object
            // and stays valid.
            m_functions.inputFree(input);
            return code;
        }
        case QREncodingMode::Byte:
            // The final 1 asks for case-sensitive encoding, so lower-case letters are kept. The
            // temporary UTF-8 string lives until the call returns.
            return m_functions.encodeString(ToUTF8(text).c_str(), version, level, LibraryModeByte, 1);
        case QREncodingMode::Kanji:
            return m_functions.encodeString(text.narrow().c_str(), version, level, LibraryModeKanji, 1);
        default:
            return nullptr;
        }
    }

    // Takes ownership of the code. The image has exactly one pixel per module and no margin added
    // here, so a version 1 code gives 21 × 21 pixels.
    Image CQR::toImage(QRencodeCode* code)
    {
        if (!code)
            return Image();
        const int32 width = code->width;
        Image image(width, width, Color(255, 255, 255, 255));
        // Pixels are written only when the image really has the requested width. Otherwise drawing
        // is skipped, but the code is still freed below.
        if (image.width() == static_cast<uint32>(width) && width > 0)
        {
            const unsigned char* module = code->data;
            for (int32 y = 0; y < width; ++y)
            {
                Color* row = image[y];
                for (int32 x = 0; x < width; ++x, ++module)
                {
                    // Only bit 0 tells dark from light; the library uses the other bits for its
                    // own marks, so comparing the whole byte would be wrong.
                    if (*module & 1)
                        row[x] = Color(0, 0, 0, 255);
                }
            }
        }
        m_functions.codeFree(code);
        return image;
    }

    Optional<int32> CQR::toVersion(QRencodeCode* code)
    {
        if (!code)
            return none;
        // Read before the free, after which the code must not be touched.
        const int32 version = code->version;
        m_functions.codeFree(code);
        return version;
    }

    Optional<int32> CQR::versionOfText(const String& text, QREncodingMode mode, int32 level)
    {
        return toVersion(encodePrepared(text, mode, level, 0));
    }

    Optional<int32> CQR::versionOfData(const void* data, int32 size, int32 level)
    {
        if (!loadLibrary())
            return none;
        // Builds a whole code with version 0 just to learn which version the library picks.
        return toVersion(m_functions.encodeData(size, static_cast<const unsigned char*>(data), 0, level));
    }

    Image CQR::encodeText(const String& text, QREncodingMode mode, int32 level, const Optional<int32>& version)
    {
        return toImage(encodePrepared(text, mode, level, version ? version.value() : 0));
    }

    Image CQR::encodeData(const void* data, int32 size, int32 level, const Optional<int32>& version)
    {
        // Must come first, since m_functions is empty until the library is loaded. The text path
        // gets the same check inside encodePrepared.
        if (!loadLibrary())
            return Image();
        return toImage(
            m_functions.encodeData(size, static_cast<const unsigned char*>(data), version ? version.value() : 0, level));
    }

    // Returns true only when a code was read; on every other path out keeps its former content.
    bool CQR::decode(const Image& image, QRContent& out)
    {
        if (!m_decoderReady)
        {
            m_scanner = zbar_image_scanner_create();
            if (m_scanner)
            {
                // QR codes only, their payload as the bytes the code holds.
                zbar_image_scanner_set_config(m_scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
                // Comes after the call that switches every symbology off; in the reverse order QR
                // codes would be off as well.
                zbar_image_scanner_set_config(m_scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
                zbar_image_scanner_set_config(m_scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
            }
            m_decoderReady = m_scanner != nullptr;
        }
        if (!m_decoderReady.value() || image.isEmpty())
            return false;

        const int32 width = static_cast<int32>(image.width());
        const int32 height = static_cast<int32>(image.height());
        // Images of an unchanged size reuse the buffer, and each pixel is overwritten below.
        if (width != m_decoderWidth || height != m_decoderHeight)
        {
            try
            {
                m_grey.assign(std::size_t(width) * std::size_t(height), 0);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
            m_decoderWidth = width;
            m_decoderHeight = height;
        }
        // Weighted brightness, cut to a whole number: pure red (255, 0, 0) gives 76.245 and is
        // stored as 76. Alpha plays no part.
        uint8* grey = m_grey.data();
        for (const Color& c : image.pixels())
            *grey++ = static_cast<uint8>(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);

        zbar_image_t* frame = zbar_image_create();
        if (!frame)
            return false;
        zbar_image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
        zbar_image_set_size(frame, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // The null handler leaves the pixels in m_grey's ownership. The buffer must therefore stay
        // unchanged until the frame is destroyed.
        zbar_image_set_data(frame, m_grey.data(), static_cast<unsigned long>(m_grey.size()), nullptr);

        bool found = false;
        // Zero means no symbol and a negative value an error; both end with false.
        if (zbar_scan_image(m_scanner, frame) > 0)
        {
            // The symbol belongs to the scan's results, so everything needed from it is copied
            // before the frame is destroyed.
            const Found readable = FirstReadable(zbar_image_first_symbol(frame));
            const zbar_symbol_t* symbol = readable.symbol;
            int version = 0, level = 0, segmentMode = 0;
            if (symbol && zbar_symbol_get_qr_info(symbol, &version, &level, &segmentMode))
            {
                QRContent content;
                // The reader lists the corners as top-left, bottom-left, bottom-right, top-right.
                static constexpr unsigned CornerOrder[4] = {0, 3, 2, 1};
                // With this order the result's corners run top-left, top-right, bottom-right,
                // bottom-left, clockwise round the code.
                for (std::size_t i = 0; i < 4; ++i)
                {
                    content.corners[i] = Vec2(zbar_symbol_get_loc_x(symbol, CornerOrder[i]),
                                              zbar_symbol_get_loc_y(symbol, CornerOrder[i]));
                }
                const std::string& bytes = readable.payload;
                content.data.create(bytes.data(), static_cast<int64>(bytes.size()));
                content.mode = ModeOfSegment(segmentMode);
                // The level conversion below flips the lowest bit: L 0 becomes 1, M 1 becomes 0, Q
                // 2 becomes 3 and H 3 becomes 2.
                content.version = version;
                // The reader numbers the levels L, M, Q, H; the result numbers them M, L, H, Q.
                content.errorCorrection = level ^ 1;
                switch (static_cast<QREncodingMode>(content.mode))
                {
                case QREncodingMode::Numeric:
                case QREncodingMode::Alnum: content.text = WidenAscii(bytes); break;
                case QREncodingMode::Kanji: content.text = Widen(bytes); break;
                default: content.text = ByteModeText(bytes); break;
                }
                // Assigned last, so the caller never sees a half-filled result.
                out = std::move(content);
                found = true;
            }
        }
        zbar_image_destroy(frame);
        return found;
    }
}
