#pragma once
// One source voice of a sound with the parameters last given to it: the main
// voice that the stream feeds, or a one-shot that plays the whole wave once.

#include <atomic>

#include "engine/audio/xaudio2/VoicePlatform.hpp"
#include "engine/audio/xaudio2/X3DAudio.hpp"

namespace zarn
{
    class SoundVoice
    {
    public:
        static constexpr double MinSpeed = 1.0 / 1024.0;

        SoundVoice() = default;
        SoundVoice(const SoundVoice&) = delete;
        SoundVoice& operator=(const SoundVoice&) = delete;

        // playing = false, then submits; a refusal is logged and gives false.
        bool submit(const XAUDIO2_BUFFER& buffer);
        // Starts a voice that has buffers queued and is not playing; false otherwise or on failure.
        bool start();
        void stop();
        bool isQueued();
        // Clamped to [minSpeed, maxSpeed]; reaches the voice only when it changed.
        void setSpeed(double value);
        // Each clamped to 0..1; reaches the voice (two channels) only when one changed.
        void setVolumeLR(double left, double right);
        // Output matrix towards master, Doppler ratio, then the low-pass filter.
        bool applyDSP(IXAudio2Voice* master, const x3daudio::DSPSettings& settings);
        void destroy();

        double tempo = 1.0;
        double pitchSemitones = 0.0;
        double volumeLeft = 1.0;
        double volumeRight = 1.0;
        double speed = 1.0;
        double minSpeed = MinSpeed;
        double maxSpeed = 2.0;
        ISourceVoice* voice = nullptr;
        // Written by the main thread and, for the main voice, by the platform's thread.
        std::atomic<bool> playing{ false };
        std::atomic<bool> paused{ false };
        std::atomic<bool> ended{ false };
        std::atomic<bool> stretchActive{ false };
    };
}
