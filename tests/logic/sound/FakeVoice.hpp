/*
 * Lets sound tests steer the voice layer and inspect what arrives there. FakePlatform creates each
 * FakeVoice and keeps owning it; a voice with a callback counts as a sound's main voice, one
 * without as a one-shot. submit queues the caller's pointer, and run repeats pass, which asks the
 * callback for missing bytes and then has play move queued frames into heard. Frames are read when
 * played, not when submitted, so their memory must last until then. Failures are switched on
 * through public flags, and NumberedWave with FrameNumber lets a test identify each heard frame.
 */
#pragma once
// A voice platform that records every call reaching a voice and plays its queue only when
// the test says so: passes and played frames run on the test's thread, and the callbacks
// fire synchronously from them, as the platform's thread would fire them.

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/VoicePlatform.hpp"

namespace zarn::test
{
    // Which fields count depends on kind: value and value2 hold the numbers of the setters, while
    // data, frames, endOfStream and accepted describe a Submit. A refused Start leaves accepted
    // true.
    struct VoiceCall
    {
        enum Kind
        {
            Start,
            Stop,
            Submit,
            Flush,
            SetVolume,
            SetChannelVolumes,
            SetFrequencyRatio,
            SetOutputMatrix,
            SetFilter,
        };
        Kind kind;
        float value = 0.0f;
        float value2 = 0.0f;
        const WaveSample* data = nullptr;
        uint32 frames = 0;
        bool endOfStream = false;
        bool accepted = true;
    };

    class FakeVoice final : public ISourceVoice
    {
    public:
        struct Queued
        {
            const WaveSample* data;
            uint32 frames;
            bool endOfStream;
            // Frames already taken from this buffer, at most frames; the buffer leaves the queue
            // when the two are equal.
            uint32 played = 0;
        };

        FakeVoice(const WAVEFORMATEX& format_, uint32 flags_, float maxRatio_, IXAudio2VoiceCallback* callback_)
            : format(format_), flags(flags_), maxRatio(maxRatio_), callback(callback_)
        {
        }

        HRESULT start() override
        {
            // Recorded before the failure check, so refused starts are counted as well.
            calls.push_back({ VoiceCall::Start });
            if (failStart)
                return E_FAIL;
            started = true;
            return S_OK;
        }
        HRESULT stop() override
        {
            calls.push_back({ VoiceCall::Stop });
            // Queue and position stay, so a later start goes on in the middle of a buffer.
            started = false;
            return S_OK;
        }
        HRESULT submit(const XAUDIO2_BUFFER& buffer) override
        {
            VoiceCall call{ VoiceCall::Submit };
            call.data = reinterpret_cast<const WaveSample*>(buffer.pAudioData);
            // A PlayLength of 0 means the whole buffer. Dividing by 4 fits both formats in use,
            // 16-bit stereo and mono float.
            call.frames = buffer.PlayLength ? buffer.PlayLength : buffer.AudioBytes / 4;
            call.endOfStream = (buffer.Flags & XAUDIO2_END_OF_STREAM) != 0;
            // refuseSubmits counts down: with 2, the next two submits fail and the third is
            // accepted, provided the queue has room.
            call.accepted = refuseSubmits == 0 && queue.size() < XAUDIO2_MAX_QUEUED_BUFFERS;
            if (refuseSubmits > 0)
                --refuseSubmits;
            calls.push_back(call);
            if (!call.accepted)
                return XAUDIO2_E_INVALID_CALL;
            queue.push_back({ call.data, call.frames, call.endOfStream });
            maxQueued = std::max<std::size_t>(maxQueued, queue.size());
            return S_OK;
        }
        HRESULT flush() override
        {
            calls.push_back({ VoiceCall::Flush });
            // Drops the front buffer too, even when half played. No callback fires and
            // samplesPlayed keeps its value.
            queue.clear();
            return S_OK;
        }
        void getState(XAUDIO2_VOICE_STATE& state) override
        {
            state.pCurrentBufferContext = nullptr;
            state.BuffersQueued = static_cast<UINT32>(queue.size());
            state.SamplesPlayed = samplesPlayed;
        }
        HRESULT setVolume(float volume) override
        {
            calls.push_back({ VoiceCall::SetVolume, volume });
            this->volume = volume;
            return S_OK;
        }
        HRESULT setChannelVolumes(uint32 channels, const float* volumes) override
        {
            // Reads volumes[0] without a check, so channels must be at least 1. The call is
            // recorded even if the count does not match the voice's format and an error is
            // returned.
            calls.push_back({ VoiceCall::SetChannelVolumes, volumes[0], channels > 1 ? volumes[1] : 0.0f });
            return format.nChannels == channels ? S_OK : E_INVALIDARG;
        }
        HRESULT setFrequencyRatio(float ratio) override
        {
            calls.push_back({ VoiceCall::SetFrequencyRatio, ratio });
            return S_OK;
        }
        HRESULT setOutputMatrix(IXAudio2Voice*, uint32 sourceChannels, uint32 destinationChannels, const float* levels) override
        {
            // Keeps the first level and packs both channel counts into one number: 1 source and 2
            // destination channels give 102.
            calls.push_back({ VoiceCall::SetOutputMatrix, levels[0], static_cast<float>(sourceChannels * 100 + destinationChannels) });
            return S_OK;
        }
        HRESULT setFilter(const XAUDIO2_FILTER_PARAMETERS& parameters) override
        {
            calls.push_back({ VoiceCall::SetFilter, parameters.Frequency, parameters.OneOverQ });
            return S_OK;
        }
        void destroy() override { destroyed = true; }

        // One processing pass: the pass-start callback asks for what a quantum of frames lacks.
        void pass(uint32 quantum)
        {
            // One-shots have no callback, so passes do nothing for them; tests call play on them
            // directly.
            if (!started || !callback)
                return;
            uint64 queuedFrames = 0;
            for (const Queued& b : queue)
                queuedFrames += b.frames - b.played;
            // With 300 frames queued and a quantum of 441, 141 are lacking and the callback is
            // asked for 564 bytes. The comparison comes first because the unsigned subtraction
            // would wrap on a fuller queue. Whatever the callback submits can be played in this
            // same pass.
            const uint32 lacking = queuedFrames >= quantum ? 0 : static_cast<uint32>(quantum - queuedFrames);
            callback->OnVoiceProcessingPassStart(lacking * 4);
            play(quantum);
        }

        // Plays up to frames queued frames; a finished end-of-stream buffer ends the stream.
        void play(uint32 frames)
        {
            while (frames > 0 && !queue.empty())
            {
                Queued& b = queue.front();
                const uint32 n = std::min(frames, b.frames - b.played);
                for (uint32 i = 0; i < n; ++i)
                    heard.push_back(b.data[b.played + i]);
                b.played += n;
                frames -= n;
                samplesPlayed += n;
                if (b.played == b.frames)
                {
                    // Copied before pop_front, which leaves b dangling.
                    const bool end = b.endOfStream;
                    queue.pop_front();
                    if (end)
                    {
                        // Reset before the callback, so a getState call made from it already sees
                        // 0.
                        samplesPlayed = 0;
                        if (callback)
                            callback->OnStreamEnd();
                    }
                }
            }
        }

        // Passes of quantum frames until total frames were asked for.
        void run(uint32 total, uint32 quantum = 441)
        {
            // Rounds up to whole passes: 1000 frames at 441 take three passes, 1323 frames.
            // quantum must not be 0, or the loop would not end.
            for (uint32 done = 0; done < total; done += quantum)
                pass(quantum);
        }

        std::vector<VoiceCall> callsOf(VoiceCall::Kind kind) const
        {
            std::vector<VoiceCall> out;
            for (const VoiceCall& c : calls)
                if (c.kind == kind)
                    out.push_back(c);
            return out;
        }

        WAVEFORMATEX format;
        uint32 flags;
        float maxRatio;
        IXAudio2VoiceCallback* callback;
        std::vector<VoiceCall> calls;
        std::deque<Queued> queue;
        std::vector<WaveSample> heard;
        std::size_t maxQueued = 0;
        uint64 samplesPlayed = 0;
        float volume = 1.0f;
        bool started = false;
        bool destroyed = false;
        bool failStart = false;
        int refuseSubmits = 0;
    };

    class FakePlatform final : public IVoicePlatform
    {
    public:
        ISourceVoice* createSourceVoice(const WAVEFORMATEX& format, uint32 flags, float maxRatio,
                                        IXAudio2VoiceCallback* callback) override
        {
            if (refuseVoices)
                return nullptr;
            // The vector may move its elements as it grows, but the voices themselves stay put, so
            // pointers held by sounds and tests remain valid.
            voices.push_back(std::make_unique<FakeVoice>(format, flags, maxRatio, callback));
            if (failStartOfNewVoices)
                voices.back()->failStart = true;
            return voices.back().get();
        }

        // The newest voice made with a callback (the main voice of the sound made last).
        FakeVoice* mainVoice() const
        {
            // Skips destroyed voices, so after a sound re-creates its voice this finds the new
            // one. The result is null if no such voice is left.
            for (auto it = voices.rbegin(); it != voices.rend(); ++it)
                if ((*it)->callback && !(*it)->destroyed)
                    return it->get();
            return nullptr;
        }

        std::vector<FakeVoice*> liveOneShots() const
        {
            std::vector<FakeVoice*> out;
            for (const auto& v : voices)
                if (!v->callback && !v->destroyed)
                    out.push_back(v.get());
            return out;
        }

        // Voices stay allocated after destroy so that what reached them can be read.
        std::vector<std::unique_ptr<FakeVoice>> voices;
        bool refuseVoices = false;
        bool failStartOfNewVoices = false;
    };

    // A wave whose frame i holds i (left: low 15 bits, right: the rest), to tell frames apart.
    inline Wave NumberedWave(uint32 frames, uint32 rate = 44100)
    {
        Wave wave(frames, rate);
        // Frame 40000 becomes left 7232 and right 1, and FrameNumber returns 7232 + 1 * 32768 =
        // 40000.
        for (uint32 i = 0; i < frames; ++i)
            wave[i] = WaveSample(static_cast<int16>(i & 0x7FFF), static_cast<int16>(i >> 15));
        return wave;
    }

    inline uint32 FrameNumber(const WaveSample& s)
    {
        // Going through uint16 keeps a negative right sample from spreading its sign into the
        // upper bits.
        return static_cast<uint32>(static_cast<uint16>(s.left)) | (static_cast<uint32>(static_cast<uint16>(s.right)) << 15);
    }
}
