/*
 * Converts between wide text and bytes, either through the Windows code page functions or unit by
 * unit for ASCII. The code page conversions share two helpers, which ask for the needed length
 * first, allocate that much and then convert. The helpers treat the terminator differently:
 * BytesToText includes it and drops it again, while TextToBytes leaves it out.
 */
#include <windows.h>

#include "engine/foundation/TextConversion.hpp"

namespace zarn
{
    namespace
    {
        // Bytes to text in two passes. The terminating zero byte is passed too,
        // so the platform's count includes one terminating unit that is dropped.
        String BytesToText(UINT codePage, const std::string& bytes)
        {
            // Counting the terminator keeps the length above zero, so empty input needs no special
            // case: needed is 1 and the final resize leaves an empty text. Zero bytes inside the
            // string are converted like others, as the length is explicit.
            const int inputLength = static_cast<int>(bytes.size() + 1);
            const int needed = ::MultiByteToWideChar(codePage, 0, bytes.c_str(), inputLength, nullptr, 0);
            if (needed <= 0)
            {
                return String();
            }
            String result(static_cast<std::size_t>(needed), L'\0');
            const int written = ::MultiByteToWideChar(codePage, 0, bytes.c_str(), inputLength, result.data(), needed);
            if (written != needed)
            {
                return String();
            }
            result.resize(static_cast<std::size_t>(needed - 1));
            return result;
        }

        // Text to bytes in two passes over exactly `length` units (no terminator).
        std::string TextToBytes(UINT codePage, const wchar_t* data, std::size_t length)
        {
            // The platform function reports a length of zero as an error, so empty text is
            // answered here. This also lets callers pass a null pointer with length 0.
            if (length == 0)
            {
                return std::string();
            }
            const int inputLength = static_cast<int>(length);
            // Both trailing arguments stay null because the function rejects them for UTF-8, and
            // this helper serves that code page too.
            const int needed = ::WideCharToMultiByte(codePage, 0, data, inputLength, nullptr, 0, nullptr, nullptr);
            if (needed <= 0)
            {
                return std::string();
            }
            std::string result(static_cast<std::size_t>(needed), '\0');
            const int written = ::WideCharToMultiByte(codePage, 0, data, inputLength, result.data(), needed, nullptr, nullptr);
            if (written != needed)
            {
                return std::string();
            }
            return result;
        }
    }

    String FromUTF8(const std::string& bytes)
    {
        return BytesToText(CP_UTF8, bytes);
    }

    std::string ToUTF8(const wchar_t* data, std::size_t length)
    {
        return TextToBytes(CP_UTF8, data, length);
    }

    String Widen(const std::string& bytes)
    {
        return BytesToText(CP_ACP, bytes);
    }

    std::string Narrow(const wchar_t* data, std::size_t length)
    {
        // Widen uses the system's code page and this the thread's, so a round trip needs the two
        // to agree.
        return TextToBytes(CP_THREAD_ACP, data, length);
    }

    String WidenAscii(const std::string& bytes)
    {
        String result(bytes.size(), L'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            // Going through unsigned char stops sign extension: byte 0xE9 becomes unit 0x00E9, not
            // 0xFFE9.
            result[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        }
        return result;
    }

    std::string NarrowAscii(const wchar_t* data, std::size_t length)
    {
        std::string result(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
        {
            // Units above 0xFF lose their high byte: 0x0141 becomes 0x41.
            result[i] = static_cast<char>(data[i] & 0xFF);
        }
        return result;
    }
}
