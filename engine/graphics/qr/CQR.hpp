#pragma once
// QR codes over libqrencode (loaded at the first encoding call from
// "Engine/dll(x86)/libqrencode/libqrencode.dll") for writing and zbar (linked in) for reading.

#include "engine/graphics/qr/IZarnetQR.hpp"

#include <vector>

namespace zbar
{
    struct zbar_image_scanner_s;
}

namespace zarn
{
    // The library's code: modules per side and width × width bytes, row by row; bit 0 of a byte
    // set means a dark module.
    struct QRencodeCode
    {
        int version;
        int width;
        unsigned char* data;
    };

    // The library's input object, only ever held by pointer.
    struct QRencodeInput;

    // The seven entry points of libqrencode the component calls, fetched by name.
    // Levels and modes are the library's enum values passed as int.
    struct QRencodeFunctions
    {
        QRencodeCode* (*encodeString)(const char* string, int version, int level, int hint, int caseSensitive) = nullptr;
        QRencodeInput* (*inputNew2)(int version, int level) = nullptr;
        int (*inputAppend)(QRencodeInput* input, int mode, int size, const unsigned char* data) = nullptr;
        QRencodeCode* (*encodeInput)(QRencodeInput* input) = nullptr;
        void (*inputFree)(QRencodeInput* input) = nullptr;
        QRencodeCode* (*encodeData)(int size, const unsigned char* data, int version, int level) = nullptr;
        void (*codeFree)(QRencodeCode* code) = nullptr;
    };

    class CQR final : public IZarnetQR
    {
    public:
        // Below the executable's folder (never the current directory).
        static constexpr const wchar_t* LibraryPath = L"Engine/dll(x86)/libqrencode/libqrencode.dll";

        CQR();
        // Loads the library from libraryPath instead (tests point it at other places): a full
        // path, or one below the executable's folder.
        explicit CQR(const String& libraryPath);
        // Uses the given entry points as a loaded library (tests stand in for some of them).
        explicit CQR(const QRencodeFunctions& functions);
        ~CQR() override;

        CQR(const CQR&) = delete;
        CQR& operator=(const CQR&) = delete;

        Optional<int32> versionOfText(const String& text, QREncodingMode mode, int32 level) override;
        Optional<int32> versionOfData(const void* data, int32 size, int32 level) override;
        Image encodeText(const String& text, QREncodingMode mode, int32 level, const Optional<int32>& version) override;
        Image encodeData(const void* data, int32 size, int32 level, const Optional<int32>& version) override;
        bool decode(const Image& image, QRContent& out) override;

    private:
        // True when the seven entry points are there; tries (and logs a failure) once per run.
        bool loadLibrary();
        // The library's code for text prepared for the mode; null on any failure.
        QRencodeCode* encodePrepared(const String& text, QREncodingMode mode, int32 level, int32 version);
        // One pixel per module, then frees the code; empty for a null code.
        Image toImage(QRencodeCode* code);
        // The code's version, then frees it; absent for a null code.
        Optional<int32> toVersion(QRencodeCode* code);

        String m_libraryPath;
        // The library's module handle (an HMODULE); null until loaded.
        void* m_module = nullptr;
        QRencodeFunctions m_functions{};
        // The reader and its grey image buffer, sized decoderWidth × decoderHeight.
        zbar::zbar_image_scanner_s* m_scanner = nullptr;
        std::vector<uint8> m_grey;
        int32 m_decoderWidth = 0;
        int32 m_decoderHeight = 0;
        Optional<bool> m_decoderReady;
        Optional<bool> m_libraryLoaded;
    };
}
