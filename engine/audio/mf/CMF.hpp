#pragma once
// The Media Foundation component over "Mfplat.dll", "Mf.dll" and "Mfreadwrite.dll", loaded at
// start-up; every operation but init() and functions() is inert until init() has succeeded.

#include "engine/audio/mf/IZarnetMF.hpp"

namespace zarn
{
    class CMF final : public IZarnetMF
    {
    public:
        // MFTEnumEx: the encoder list the probe asks before the transcode API (the table holds
        // only the entry points the engine shares).
        using EncoderListFunction = long(__stdcall*)(_GUID category, unsigned int flags, const void* inputType,
                                                     const void* outputType, IMFActivate*** activates, unsigned int* count);

        CMF() = default;

        // Runs on the given entry points instead of the platform's libraries: init() only starts
        // Media Foundation through them (tests drive the component with stand-ins this way).
        // Without an encoder list nothing can be encoded.
        explicit CMF(const MFFunctionTable& functions, EncoderListFunction encoderList = nullptr);
        ~CMF() override;

        CMF(const CMF&) = delete;
        CMF& operator=(const CMF&) = delete;

        bool init() override;
        Optional<AudioMetadata> getMetadata(const String& path) override;
        bool canEncode(AudioFormat format) override;
        Wave decodeReader(IReader& reader) override;
        Wave decodeFile(const String& path) override;
        bool encode(const String& path, const Wave& wave, AudioFormat format, int32 aacIndex, int32 mp3Index) override;
        bool functions(MFFunctionTable* out) override;

    private:
        // Loads the three libraries and fetches the table; false (logged) when one is missing.
        bool loadLibraries();

        // Whether an encoder for the format is registered and the transcode API offers its types.
        bool probeEncoder(AudioFormat format);

        // Module handles (HMODULEs); null until loaded.
        void* m_mf = nullptr;
        void* m_mfreadwrite = nullptr;
        void* m_mfplat = nullptr;
        MFFunctionTable m_functions{};
        EncoderListFunction m_encoderList = nullptr;
        // canEncode's answers for AAC, WMA and MP3.
        Optional<bool> m_canEncode[3];
        bool m_initialised = false;
        // Whether MFStartup succeeded, so that MFShutdown is owed.
        bool m_started = false;
        // Whether the table was given rather than fetched.
        bool m_givenFunctions = false;
    };
}
