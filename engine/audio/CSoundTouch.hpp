#pragma once
// The time-stretch component over SoundTouch.dll, loaded on the first
// isAvailable() from "Engine/dll(x86)/SoundTouch/SoundTouch.dll" below the
// executable's folder.

#include <mutex>

#include "engine/audio/IZarnetSoundTouch.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    class CSoundTouch final : public IZarnetSoundTouch
    {
    public:
        // The library's place relative to the executable's folder.
        static constexpr const wchar_t* LibraryPath = L"Engine/dll(x86)/SoundTouch/SoundTouch.dll";

        // Loads the library from LibraryPath below the executable's folder.
        CSoundTouch() = default;

        // Loads the library from libraryPath instead (tests point it at other places).
        explicit CSoundTouch(const String& libraryPath);

        ~CSoundTouch() override;

        CSoundTouch(const CSoundTouch&) = delete;
        CSoundTouch& operator=(const CSoundTouch&) = delete;

        bool isAvailable() override;
        void processWave(const Wave& source, Wave& destination, uint32 samplingRate, double tempo,
                         double pitchSemitones) override;
        void setParameters(WaveStretcher& stretcher, double tempo, double pitchSemitones, uint32 samplingRate) override;
        bool putSamples(WaveStretcher& stretcher, const WaveSample* samples, uint32 count, bool flush) override;
        uint32 numSamples(WaveStretcher& stretcher) override;
        uint32 receiveSamplesFloat(WaveStretcher& stretcher, float* destination, uint32 count) override;
        uint32 receiveSamples(WaveStretcher& stretcher, WaveSample* destination, uint32 count) override;
        const SoundTouchFunctions& functions() const override;

    private:
        bool load();

        // Receives up to count ready frames through the stretcher's buffer; deliver(frames,
        // floats, offset) copies each piece out.
        template <class Deliver>
        uint32 receive(WaveStretcher& stretcher, uint32 count, Deliver deliver);

        // Empty: the executable's folder plus LibraryPath.
        String m_libraryPath;
        // The library's module handle (an HMODULE); null until loaded.
        void* m_module = nullptr;
        SoundTouchFunctions m_functions{};
        // Settled by the first isAvailable(), which m_once guards.
        Optional<bool> m_available;
        std::once_flag m_once;
    };
}
