// Feeding the main voice from the platform's thread.
#include "engine/audio/xaudio2/SoundData28.hpp"

#include <algorithm>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // What an end-of-stream buffer plays once the wave has been fed: one silent frame
        // (zero bits are silence in 16-bit and float form alike).
        const WaveSample SilentFrame{};

        // Input a stretching pass may put beyond its request before it gives up waiting for output.
        constexpr uint64 StretchInputSlack = 8 * 4096;
    }

    // Frames reach the voice by two routes: the plain feeders submit straight out of voiceFrames,
    // while the stretching ones put wave through the stretcher and submit its output from ring.
    // XAudio2 plays submitted memory in place, without a copy of its own, so both must stay alive
    // while buffers are queued.
    SoundStream28::SoundStream28(const Wave& wave_, const WaveSample* voiceFrames_, Wave& ring_)
        : wave(wave_), voiceFrames(voiceFrames_), ring(ring_)
    {
    }

    // The caller holds streamMutex, since the feeding pass reads and writes the same counters
    // under it.
    void SoundStream28::rewindLocked()
    {
        readPosition = 0;
        ringWriteIndex = 0;
        // Both counters restart together: XAudio2 counts SamplesPlayed from zero again after an
        // end-of-stream buffer, and an old samplesSubmitted beside it would make the queue look
        // full and stop the feeding.
        samplesSubmitted = 0;
        samplesPlayed = 0;
        endSubmitted = false;
        stretcher.reset(wave.samplingRate());
        if (mainVoice.stretchActive)
        {
            // The fresh instance starts from the defaults: a replay keeps the stored tempo and pitch.
            stretcher.setParameters(mainVoice.tempo, mainVoice.pitchSemitones, wave.samplingRate());
        }
    }

    // XAudio2 calls this before a processing pass of the voice. It compares what is queued with
    // what is wanted and hands a frame count to one of four feeders, which submit buffers and move
    // readPosition on.
    void SoundStream28::OnVoiceProcessingPassStart(UINT32 bytesRequired)
    {
        // OnStreamEnd() has rewound the stream; without this check the next pass would begin
        // feeding it again from frame 0.
        if (mainVoice.ended)
        {
            return;
        }
        ISourceVoice* voice = mainVoice.voice;
        if (!voice)
        {
            return;
        }
        std::lock_guard<std::mutex> lock(streamMutex);
        XAUDIO2_VOICE_STATE state{};
        voice->getState(state);
        samplesPlayed = state.SamplesPlayed;
        // Frames handed over but not yet played, held at 0 so that the unsigned subtraction can't
        // wrap.
        const uint64 queued = samplesSubmitted > samplesPlayed ? samplesSubmitted - samplesPlayed : 0;
        // A thirtieth of a second, 1470 frames at 44100 Hz. With an idleQueueFraction of 0.5, a
        // pass that requires no bytes returns while more than 735 frames are queued.
        const uint64 target = wave.samplingRate() / 30;
        if (bytesRequired == 0 && static_cast<double>(queued) > idleQueueFraction * static_cast<double>(target))
        {
            return;
        }
        uint64 n = bytesRequired / 4;
        // Tops the request up to the target: with 1470 wanted, 1000 queued and 1600 bytes
        // required, n rises from 400 to 470.
        if (queued < target)
        {
            n = std::max<uint64>(n, target - queued);
        }
        n = std::min<uint64>(n, ring.size());
        // A short loop needs many buffers: never more than the voice can hold.
        uint32 freeBuffers = state.BuffersQueued < XAUDIO2_MAX_QUEUED_BUFFERS
                                 ? XAUDIO2_MAX_QUEUED_BUFFERS - state.BuffersQueued
                                 : 0;
        if (freeBuffers == 0)
        {
            return;
        }
        const uint32 count = static_cast<uint32>(n);
        // Read once, because another thread may change the flag; the whole pass then keeps to one
        // path.
        const bool stretch = mainVoice.stretchActive;
        if (loop)
        {
            stretch ? feedLoopStretchLocked(count, freeBuffers) : feedLoopLocked(count, freeBuffers);
        }
        else
        {
            stretch ? feedStretchLocked(count, freeBuffers) : feedPlainLocked(count, freeBuffers);
        }
    }

    // Runs when a buffer flagged end-of-stream has finished playing. The loop feeders pass false
    // for that flag. The rewind leaves the stream ready to be played again from its first frame.
    void SoundStream28::OnStreamEnd()
    {
        mainVoice.playing = false;
        mainVoice.paused = false;
        mainVoice.ended = true;
        std::lock_guard<std::mutex> lock(streamMutex);
        rewindLocked();
    }

    void SoundStream28::OnVoiceError(void*, HRESULT)
    {
        LogOnce(LogLevel::Error, 0, L"OnVoiceError");
    }

    // Goes to the voice directly rather than through SoundVoice::submit(), which would clear
    // playing in the middle of playback. Positions and counters are left to the callers, which
    // advance them after a true result.
    bool SoundStream28::submitLocked(const WaveSample* data, uint32 count, bool endOfStream)
    {
        XAUDIO2_BUFFER buffer{};
        buffer.Flags = endOfStream ? XAUDIO2_END_OF_STREAM : 0;
        buffer.AudioBytes = count * static_cast<uint32>(sizeof(WaveSample));
        buffer.pAudioData = reinterpret_cast<const BYTE*>(data);
        buffer.PlayBegin = 0;
        buffer.PlayLength = count;
        if (!mainVoice.voice || FAILED(mainVoice.voice->submit(buffer)))
        {
            return false;
        }
        if (endOfStream)
        {
            endSubmitted = true;
        }
        return true;
    }

    // Passes go on while the final frames play out, so endSubmitted keeps them from queuing a
    // second end. A refusal leaves it false and the next pass tries again.
    void SoundStream28::submitEndLocked(uint32& freeBuffers)
    {
        if (endSubmitted || freeBuffers == 0)
        {
            return;
        }
        if (submitLocked(&SilentFrame, 1, true))
        {
            samplesSubmitted += 1;
            --freeBuffers;
        }
    }

    void SoundStream28::feedPlainLocked(uint32 n, uint32 freeBuffers)
    {
        const uint64 total = frames();
        if (readPosition >= total)
        {
            // Seeked to the end, or the last buffer was refused: the stream still has to end.
            submitEndLocked(freeBuffers);
            return;
        }
        // The last buffer is cut to what is left and carries the end flag itself: with 1000 frames
        // in total, 800 read and n = 441, it holds 200 frames.
        const uint64 count = std::min<uint64>(n, total - readPosition);
        if (count == 0)
        {
            return;
        }
        const bool end = readPosition + count == total;
        // A refused buffer leaves readPosition alone, so the next pass offers the same frames
        // again.
        if (submitLocked(voiceFrames + readPosition, static_cast<uint32>(count), end))
        {
            samplesSubmitted += count;
            readPosition += count;
        }
    }

    void SoundStream28::feedLoopLocked(uint32 n, uint32 freeBuffers)
    {
        // An empty range would never let remaining shrink in the loop below.
        if (loopEnd <= loopBegin)
        {
            return;
        }
        const uint64 begin = static_cast<uint64>(loopBegin);
        const uint64 end = static_cast<uint64>(loopEnd);
        uint64 remaining = n;
        // With a loop of 100 to 300, readPosition 250 and n = 441, the chunks are 50, 200 and 191
        // frames and readPosition ends at 291. When the free buffers run out first, the next pass
        // goes on from readPosition.
        while (remaining > 0 && freeBuffers > 0)
        {
            if (readPosition >= end)
            {
                readPosition = begin;
            }
            const uint64 chunk = std::min(remaining, end - readPosition);
            if (!submitLocked(voiceFrames + readPosition, static_cast<uint32>(chunk), false))
            {
                return;
            }
            --freeBuffers;
            samplesSubmitted += chunk;
            readPosition += chunk;
            remaining -= chunk;
            if (readPosition == end)
            {
                readPosition = begin;
            }
        }
    }

    void SoundStream28::feedStretchLocked(uint32 n, uint32 freeBuffers)
    {
        const uint64 total = frames();
        // Output the stretcher still holds from an earlier pass counts too.
        uint32 available = stretcher.numSamples();
        bool endReached = readPosition >= total;
        // Input goes in by chunks of at most n frames until enough output is ready or the wave is
        // used up. The last chunk is marked as such for the stretcher.
        while (available < n && !endReached)
        {
            const uint64 chunk = std::min<uint64>(n, total - readPosition);
            endReached = readPosition + chunk == total;
            if (chunk == 0)
            {
                break;
            }
            stretcher.putSamples(wave.data() + readPosition, static_cast<uint32>(chunk), endReached);
            readPosition += chunk;
            available = stretcher.numSamples();
        }
        drainLocked(available, endReached, freeBuffers);
        // Covers an end that no drained buffer carried, because the stretcher gave no more output
        // or the flagged buffer was refused. After a flagged buffer went through, endSubmitted
        // turns this into a no-op.
        if (endReached && stretcher.numSamples() == 0)
        {
            submitEndLocked(freeBuffers);
        }
    }

    void SoundStream28::feedLoopStretchLocked(uint32 n, uint32 freeBuffers)
    {
        if (loopEnd <= loopBegin)
        {
            return;
        }
        const uint64 begin = static_cast<uint64>(loopBegin);
        const uint64 end = static_cast<uint64>(loopEnd);
        uint32 available = stretcher.numSamples();
        uint64 put = 0;
        // The second limit ends the pass when the stretcher takes input without giving enough
        // output; for n = 441 no further chunk starts once 33209 frames have gone in.
        while (available < n && put < n + StretchInputSlack)
        {
            if (readPosition >= end)
            {
                readPosition = begin;
            }
            const uint64 chunk = std::min<uint64>(n, end - readPosition);
            stretcher.putSamples(wave.data() + readPosition, static_cast<uint32>(chunk), false);
            readPosition += chunk;
            put += chunk;
            if (readPosition >= end)
            {
                readPosition = begin;
            }
            available = stretcher.numSamples();
        }
        drainLocked(available, false, freeBuffers);
    }

    // Moves stretched frames through the ring into voice buffers. What doesn't fit the free
    // buffers stays in the stretcher for a later pass.
    void SoundStream28::drainLocked(uint32 available, bool endReached, uint32& freeBuffers)
    {
        const uint64 ringFrames = ring.size();
        while (available > 0 && freeBuffers > 0 && ringFrames > 0)
        {
            // A buffer has to be contiguous, so it stops at the ring's end: with 1000 frames,
            // write index 900 and 300 available, 100 frames go out, then 200 from index 0.
            const uint32 chunk = static_cast<uint32>(std::min<uint64>(available, ringFrames - ringWriteIndex));
            const uint32 received = stretcher.receiveSamples(ring.data() + ringWriteIndex, chunk);
            if (received == 0)
            {
                return;
            }
            // Flags the buffer that takes the final output; an earlier flag would end the stream
            // before the rest was heard.
            const bool last = endReached && received == available;
            if (!submitLocked(ring.data() + ringWriteIndex, received, last))
            {
                // The received frames are lost; the stream goes on with the next ones.
                return;
            }
            --freeBuffers;
            samplesSubmitted += received;
            available -= received;
            ringWriteIndex = (ringWriteIndex + received) % ringFrames;
        }
    }
}
