#pragma once
// MP3 decoding over libmpg123, loaded at start-up from
// "engine/dll(x86)/libmpg123/libmpg123-0.dll" below the executable's folder. Without the
// library MP3 goes to Media Foundation.

#include "engine/audio/codecs/IZarnetMP3.hpp"
#include "engine/foundation/String.hpp"

#include <cstddef>

namespace zarn
{
    // The library's entry points, fetched by name. Offsets are the library's 32-bit off_t.
    struct MPG123Functions
    {
        using Handle = struct mpg123_handle_struct;
        using ReadCallback = std::ptrdiff_t (*)(void* user, void* buffer, std::size_t count);
        using SeekCallback = long (*)(void* user, long offset, int origin);
        using CleanupCallback = void (*)(void* user);

        int (*init)() = nullptr;
        Handle* (*create)(const char* decoder, int* error) = nullptr;
        void (*destroy)(Handle* handle) = nullptr;
        void (*exit)() = nullptr;
        int (*param)(Handle* handle, int parameter, long value, double floatValue) = nullptr;
        void (*rates)(const long** list, std::size_t* count) = nullptr;
        int (*format)(Handle* handle, long rate, int channels, int encodings) = nullptr;
        int (*openFeed)(Handle* handle) = nullptr;
        int (*feed)(Handle* handle, const unsigned char* bytes, std::size_t count) = nullptr;
        int (*decodeFrame)(Handle* handle, long* frameNumber, unsigned char** audio, std::size_t* bytes) = nullptr;
        int (*getFormat)(Handle* handle, long* rate, int* channels, int* encoding) = nullptr;
        int (*scan)(Handle* handle) = nullptr;
        long (*length)(Handle* handle) = nullptr;
        int (*open)(Handle* handle, const char* path) = nullptr;
        int (*openHandle)(Handle* handle, void* user) = nullptr;
        int (*replaceReaderHandle)(Handle* handle, ReadCallback read, SeekCallback seek, CleanupCallback cleanup) = nullptr;
        int (*close)(Handle* handle) = nullptr;
        int (*info)(Handle* handle, void* info) = nullptr;
    };

    class CMP3 final : public IZarnetMP3
    {
    public:
        // The library's place relative to the executable's folder.
        static constexpr const wchar_t* LibraryPath = L"engine/dll(x86)/libmpg123/libmpg123-0.dll";

        CMP3() = default;

        // Loads the library from libraryPath instead (tests point it at other places).
        explicit CMP3(const String& libraryPath);

        ~CMP3() override;

        CMP3(const CMP3&) = delete;
        CMP3& operator=(const CMP3&) = delete;

        bool init() override;
        bool isAvailable() const override { return m_available; }
        Wave decode(IReader& reader) override;

        // The library's view of an engine stream: the read, seek and cleanup callbacks whose
        // user handle is the IReader.
        static std::ptrdiff_t ReadCallback(void* reader, void* buffer, std::size_t count);
        static long SeekCallback(void* reader, long offset, int origin);
        static void CleanupCallback(void* reader);

    private:
        // Empty: the executable's folder plus LibraryPath.
        String m_libraryPath;
        // The library's module handle (an HMODULE); null until loaded.
        void* m_module = nullptr;
        MPG123Functions m_functions{};
        bool m_available = false;
    };
}
