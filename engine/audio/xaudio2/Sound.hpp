#pragma once
// Sound: the handle through which the game, the sound assets and the FFT use
// a sound of the sound component. Copies share one id; the last copy hands it
// back. Id 0 is the null sound (a 0.5 s, 440 Hz tone).

#include <memory>

#include "engine/audio/xaudio2/IZarnetSound.hpp"
#include "engine/foundation/Duration.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    class IReader;
    class Wave;

    // The kind argument of the constructors: 1 makes a 3-D sound, any other value a plain one.
    enum class SoundKind : int32
    {
        Plain = 0,
        Positional = 1,
    };

    class Sound
    {
    public:
        struct Handle
        {
            using Component = IZarnetSound;
            static constexpr auto Slot = &ZarnetEngine::sound;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        // The null sound.
        Sound();
        Sound(const Sound& other) = default;
        Sound& operator=(const Sound& other) = default;
        // Decoded from the reader (format detected); the null sound on failure.
        Sound(IReader& reader, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed);
        // Decoded from a file path or an embedded resource ("/N").
        Sound(const String& path, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed);
        // The same with the kind as a flag: true makes a 3-D sound.
        Sound(const String& path, const LoopPoints& loopPoints, bool enable3D, double maxSpeed)
            : Sound(path, loopPoints, enable3D ? SoundKind::Positional : SoundKind::Plain, maxSpeed)
        {
        }
        virtual ~Sound() = default;

        // Drops this share; the handle becomes the null sound.
        void release();

        static void SetMasterVolume(double volume);
        static double GetMasterVolume();

        void play(const Duration& fade = Duration()) const;
        void stop(const Duration& fade = Duration()) const;
        bool isPlaying() const;
        uint64 posSample() const;
        const Wave& getWave() const;
        double lengthSec() const;
        bool isLoop() const;
        uint64 loopBeginSample() const;
        uint64 loopEndSample() const;
        void setLoop(bool loop, uint64 begin = 0, uint64 end = 0) const;
        void setLoopBySec(bool loop, const double& beginSec, const double& endSec) const;
        void setPosSample(uint64 position) const;
        void setVolume(double volume) const;
        void setVolumeLR(double left, double right) const;
        double getVolumeLeft() const;
        double getVolumeRight() const;
        void setSpeed(double speed) const;
        double getSpeed() const;
        void playOneShot(double volume = 1.0) const;

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

    private:
        void adopt(Wave&& wave, const LoopPoints& loopPoints, SoundKind kind, double maxSpeed);

        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };
}
