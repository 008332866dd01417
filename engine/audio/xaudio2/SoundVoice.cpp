// Source-voice operations shared by the main voice and the one-shots.
#include "engine/audio/xaudio2/SoundVoice.hpp"

#include <algorithm>
#include <cmath>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    // playing is cleared before the submission because start() refuses a voice that is marked as
    // playing.
    bool SoundVoice::submit(const XAUDIO2_BUFFER& buffer)
    {
        playing = false;
        if (!voice || FAILED(voice->submit(buffer)))
        {
            Log(LogLevel::Fail, L"Sound: SubmitSourceBuffer failed");
            return false;
        }
        return true;
    }

    bool SoundVoice::start()
    {
        if (!voice)
        {
            return false;
        }
        // A voice that ran dry may still be marked as playing. Clearing the mark lets the call
        // reach voice->start() instead of returning at the next check.
        if (!isQueued())
        {
            playing = false;
        }
        if (playing)
        {
            return false;
        }
        if (FAILED(voice->start()))
        {
            Log(LogLevel::Fail, L"Sound: Start failed");
            return false;
        }
        playing = true;
        return true;
    }

    // The queued buffers stay, so a later start() goes on from the same position.
    void SoundVoice::stop()
    {
        playing = false;
        if (voice)
        {
            voice->stop();
        }
    }

    bool SoundVoice::isQueued()
    {
        if (!voice)
        {
            return false;
        }
        XAUDIO2_VOICE_STATE state{};
        voice->getState(state);
        return state.BuffersQueued > 0;
    }

    // The clamped value is what gets compared: with maxSpeed at 2.0, a call with 3.0 sends 2.0,
    // and a following 5.0 sends nothing. Without a voice the value is still stored.
    void SoundVoice::setSpeed(double value)
    {
        value = std::clamp(value, minSpeed, maxSpeed);
        if (value != speed)
        {
            speed = value;
            if (voice)
            {
                voice->setFrequencyRatio(static_cast<float>(value));
            }
        }
    }

    void SoundVoice::setVolumeLR(double left, double right)
    {
        left = std::clamp(left, 0.0, 1.0);
        right = std::clamp(right, 0.0, 1.0);
        if (left == volumeLeft && right == volumeRight)
        {
            return;
        }
        volumeLeft = left;
        volumeRight = right;
        if (voice)
        {
            // A one-channel (3-D) voice refuses two volumes; the stored values stand.
            const float volumes[2] = { static_cast<float>(left), static_cast<float>(right) };
            voice->setChannelVolumes(2, volumes);
        }
    }

    // Stops at the first refusal, leaving the earlier settings applied. The Doppler ratio goes
    // straight to the voice, so speed keeps the value last given to setSpeed().
    bool SoundVoice::applyDSP(IXAudio2Voice* master, const x3daudio::DSPSettings& settings)
    {
        if (!voice)
        {
            return false;
        }
        if (FAILED(voice->setOutputMatrix(master, settings.srcChannelCount, settings.dstChannelCount,
                                          settings.matrixCoefficients)))
        {
            return false;
        }
        if (FAILED(voice->setFrequencyRatio(settings.dopplerFactor)))
        {
            return false;
        }
        constexpr double Pi = 3.14159265358979323846;
        XAUDIO2_FILTER_PARAMETERS filter{};
        filter.Type = LowPassFilter;
        // Turns the coefficient into XAudio2's filter frequency: 1 gives 2 * sin(30°) = 1.0, 0.5
        // gives about 0.52 and 0 gives 0.
        filter.Frequency = static_cast<float>(2.0 * std::sin(Pi / 6.0 * settings.lpfDirectCoefficient));
        filter.OneOverQ = 1.0f;
        return SUCCEEDED(voice->setFilter(filter));
    }

    // The platform object deletes itself in destroy(), so the pointer must be dropped; a second
    // call then does nothing to the voice.
    void SoundVoice::destroy()
    {
        if (voice)
        {
            voice->destroy();
            voice = nullptr;
        }
        playing = false;
    }
}
