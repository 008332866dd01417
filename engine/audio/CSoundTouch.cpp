// SoundTouch.dll loaded at run time; every conversion passes through a fixed
// buffer of 4 096 stereo float frames.

#include <windows.h>

#include "engine/audio/CSoundTouch.hpp"
#include "engine/foundation/LibraryLoading.hpp"

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/audio/codecs/CWaveStretcher.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        constexpr uint32 BufferFrames = WaveStretcher::CWaveStretcher::BufferFrames;
        // A power of two, so the scaling is exact and an untouched sample survives ToFloats and
        // ToSample unchanged. −32768 becomes −1.0.
        constexpr float ToFloat = 1.0f / 32768.0f;

        // f × 32768 truncated toward zero and clamped to the 16-bit range; NaN gives 0.
        int16 ToSample(float f)
        {
            const float v = f * 32768.0f;
            // Only NaN differs from itself. NaN and out-of-range values must be caught before the
            // integer cast, whose result would be undefined for them. For example, 1.0 scales to
            // 32768 and is held at 32767, while 0.5 gives 16384.
            if (!(v == v))
            {
                return 0;
            }
            return v >= 32767.0f ? int16(32767) : (v <= -32768.0f ? int16(-32768) : static_cast<int16>(static_cast<int32>(v)));
        }

        // Converts count frames into interleaved floats.
        void ToFloats(const WaveSample* samples, uint32 count, float* out)
        {
            // Writes 2 × count floats without a bound check; callers pass at most BufferFrames
            // frames at a time.
            for (uint32 i = 0; i < count; ++i)
            {
                out[2 * i] = samples[i].left * ToFloat;
                out[2 * i + 1] = samples[i].right * ToFloat;
            }
        }
    }

    // Only stores the path; the library is loaded by the first isAvailable call. An empty path
    // selects the default LibraryPath.
    CSoundTouch::CSoundTouch(const String& libraryPath) : m_libraryPath(libraryPath) {}

    CSoundTouch::~CSoundTouch()
    {
        // Unloading invalidates every pointer in the function table, so SoundTouch instances must
        // be destroyed before this component.
        if (m_module)
        {
            FreeLibrary(static_cast<HMODULE>(m_module));
        }
    }

    bool CSoundTouch::isAvailable()
    {
        // Concurrent first callers wait for one load and then share its outcome. A failed load is
        // remembered as well, so a library added later is not noticed by this object.
        std::call_once(m_once, [this] { m_available = load(); });
        return m_available.valueOr(false);
    }

    // A library that cannot be loaded is logged as information only, since the component can stay
    // unused. A library lacking even one of the functions is refused as a whole.
    bool CSoundTouch::load()
    {
        // What the library needs is looked for beside it and in the system folder.
        HMODULE module = LoadEngineLibrary(m_libraryPath.empty() ? String(LibraryPath) : m_libraryPath);
        if (!module)
        {
            Log(LogLevel::Info, L"Engine/dll(x86)/SoundTouch/SoundTouch.dll は使用しません。");
            return false;
        }
        m_module = module;

        bool complete = true;
        SoundTouchFunctions table{};
        // The table entry's own type chooses the cast, so its declared signature and calling
        // convention must match the DLL's; nothing here can check that. A miss clears complete for
        // good, while the remaining names are still looked up.
        const auto fetch = [&](auto& entry, const char* name) {
            FARPROC address = GetProcAddress(module, name);
            complete = complete && address;
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(reinterpret_cast<void*>(address));
        };
        fetch(table.createInstance, "soundtouch_createInstance");
        fetch(table.destroyInstance, "soundtouch_destroyInstance");
        fetch(table.setRate, "soundtouch_setRate");
        fetch(table.setTempo, "soundtouch_setTempo");
        fetch(table.setPitchSemiTones, "soundtouch_setPitchSemiTones");
        fetch(table.setChannels, "soundtouch_setChannels");
        fetch(table.setSampleRate, "soundtouch_setSampleRate");
        fetch(table.putSamples, "soundtouch_putSamples");
        fetch(table.setSetting, "soundtouch_setSetting");
        fetch(table.getSetting, "soundtouch_getSetting");
        fetch(table.numUnprocessedSamples, "soundtouch_numUnprocessedSamples");
        fetch(table.receiveSamples, "soundtouch_receiveSamples");
        fetch(table.numSamples, "soundtouch_numSamples");
        fetch(table.flush, "soundtouch_flush");
        fetch(table.isEmpty, "soundtouch_isEmpty");
        if (!complete)
        {
            // The library stays loaded until the component goes; the table stays empty.
            Log(LogLevel::Fail, L"SoundTouch.dll 関数のロードに失敗しました。");
            return false;
        }
        m_functions = table;
        return true;
    }

    // Converts a whole wave with a temporary SoundTouch instance. The destination keeps its
    // contents if the library is unavailable, the instance cannot be created or memory runs out.
    void CSoundTouch::processWave(const Wave& source, Wave& destination, uint32 samplingRate, double tempo,
                                  double pitchSemitones)
    {
        if (!isAvailable())
        {
            return;
        }
        if (source.isEmpty())
        {
            destination.clear();
            destination.setSamplingRate(samplingRate);
            return;
        }
        const SoundTouchFunctions& st = m_functions;
        void* instance = st.createInstance();
        if (!instance)
        {
            Log(LogLevel::Fail, L"CSoundTouch::processWave: soundtouch_createInstance() に失敗しました。");
            return;
        }
        st.setSampleRate(instance, source.samplingRate());
        st.setChannels(instance, 2);

        double ratio = 1.0;
        // An unsupported target rate means keeping the source's rate, so no rate change is applied
        // below.
        if (samplingRate < Wave::MinSamplingRate || samplingRate > Wave::MaxSamplingRate)
        {
            samplingRate = source.samplingRate();
        }
        if (samplingRate != source.samplingRate())
        {
            // The two quotients are inverses: going from 44100 to 22050 Hz sets a rate of 2.0,
            // which halves the frame count, so ratio becomes 0.5.
            st.setRate(instance, static_cast<float>(static_cast<double>(source.samplingRate()) / samplingRate));
            ratio = static_cast<double>(samplingRate) / source.samplingRate();
        }
        // A tempo outside 0.1 to 10 is ignored here, whereas setParameters clamps it. NaN fails
        // the comparisons and is ignored too. Tempo 2 halves the expected length again, taking a
        // ratio of 0.5 to 0.25.
        if (tempo != 1.0 && tempo >= 0.1 && tempo <= 10.0)
        {
            st.setTempo(instance, static_cast<float>(tempo));
            ratio /= tempo;
        }
        // Pitch shifting leaves the duration alone, so ratio is not touched.
        if (pitchSemitones != 0.0)
        {
            st.setPitchSemiTones(instance, static_cast<float>(pitchSemitones));
        }

        // Built aside, so that source and destination may be the same wave.
        try
        {
            Wave result;
            // The size is only an estimate; push_back still grows the wave if more frames arrive.
            // The cap keeps the double within uint32, since converting a larger value would be
            // undefined.
            result.reserve(static_cast<uint32>(std::min(source.size() * ratio, 4294967295.0)));
            result.setSamplingRate(samplingRate);
            // One buffer serves both directions: putSamples has copied the input by the time
            // receiveSamples overwrites it.
            std::vector<float> buffer(2 * BufferFrames);
            for (uint32 done = 0; done < source.size();)
            {
                const uint32 count = std::min(BufferFrames, source.size() - done);
                ToFloats(source.data() + done, count, buffer.data());
                st.putSamples(instance, buffer.data(), count);
                done += count;
                // The flush must follow the last block and precede the final drain, because it
                // pushes out frames still held inside the processor. Without it the end of the
                // sound would be missing.
                if (done == source.size())
                {
                    st.flush(instance);
                }
                // Draining until nothing is returned after each block keeps the output queue from
                // growing with the whole wave.
                while (const uint32 got = st.receiveSamples(instance, buffer.data(), BufferFrames))
                {
                    for (uint32 i = 0; i < got; ++i)
                    {
                        result.push_back(WaveSample(ToSample(buffer[2 * i]), ToSample(buffer[2 * i + 1])));
                    }
                }
            }
            destination = std::move(result);
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"CSoundTouch::processWave: メモリが足りません。");
        }
        // Reached after success and after a caught allocation failure alike, so the instance is
        // released on both paths.
        st.destroyInstance(instance);
    }

    // Adjusts a live stretcher, so the new values act on its existing instance. Without an
    // instance the call does nothing.
    void CSoundTouch::setParameters(WaveStretcher& stretcher, double tempo, double pitchSemitones, uint32 samplingRate)
    {
        WaveStretcher::CWaveStretcher& state = stretcher.detail();
        if (!state.instance)
        {
            return;
        }
        samplingRate = Wave::ClampSamplingRate(samplingRate);
        tempo = std::clamp(tempo, 0.1, 10.0);
        // Source rate over target rate: a 48000 Hz stretcher asked for 24000 Hz gets 2.0,
        // consuming its input twice as fast. The clamp above keeps the divisor within the
        // supported rates.
        const double rate = static_cast<double>(state.sampleRate) / samplingRate;
        if (rate != 1.0)
        {
            m_functions.setRate(state.instance, static_cast<float>(rate));
        }
        m_functions.setTempo(state.instance, static_cast<float>(tempo));
        m_functions.setPitchSemiTones(state.instance, static_cast<float>(pitchSemitones));
    }

    bool CSoundTouch::putSamples(WaveStretcher& stretcher, const WaveSample* samples, uint32 count, bool flush)
    {
        WaveStretcher::CWaveStretcher& state = stretcher.detail();
        if (flush)
        {
            // A stream can be flushed once. A second flush request returns false before any of its
            // samples are taken.
            if (state.flushed)
            {
                return false;
            }
            // Set before the instance check, so a flush on a stretcher without an instance or
            // buffer also uses up the one allowed.
            state.flushed = true;
        }
        if (!state.instance || !state.buffer)
        {
            return false;
        }
        // Feeds the input in pieces that fit the stretcher's buffer: 10000 frames go as 4096, 4096
        // and 1808. A count of 0 skips the loop, which lets a caller flush without adding samples.
        for (uint32 done = 0; done < count;)
        {
            const uint32 block = std::min(BufferFrames, count - done);
            ToFloats(samples + done, block, state.buffer.get());
            m_functions.putSamples(state.instance, state.buffer.get(), block);
            done += block;
        }
        if (flush)
        {
            m_functions.flush(state.instance);
        }
        return true;
    }

    uint32 CSoundTouch::numSamples(WaveStretcher& stretcher)
    {
        WaveStretcher::CWaveStretcher& state = stretcher.detail();
        return state.instance ? m_functions.numSamples(state.instance) : 0;
    }

    // Shared loop behind both receive methods. deliver gets the interleaved floats, their frame
    // count and the frame offset already reached in the destination. The floats sit in the same
    // buffer putSamples fills, so calls on one stretcher must not overlap.
    template <class Deliver>
    uint32 CSoundTouch::receive(WaveStretcher& stretcher, uint32 count, Deliver deliver)
    {
        WaveStretcher::CWaveStretcher& state = stretcher.detail();
        if (!state.instance || !state.buffer)
        {
            return 0;
        }
        // Fixed once at the start, so the call hands out at most what is queued now and never
        // waits for more input.
        const uint32 wanted = std::min(m_functions.numSamples(state.instance), count);
        uint32 delivered = 0;
        while (delivered < wanted)
        {
            const uint32 piece = std::min(BufferFrames, wanted - delivered);
            const uint32 got = m_functions.receiveSamples(state.instance, state.buffer.get(), piece);
            // Without this exit, a library returning fewer frames than it announced would leave
            // the loop spinning forever.
            if (got == 0)
            {
                break;
            }
            deliver(state.buffer.get(), got, delivered);
            delivered += got;
        }
        return delivered;
    }

    uint32 CSoundTouch::receiveSamplesFloat(WaveStretcher& stretcher, float* destination, uint32 count)
    {
        return receive(stretcher, count, [destination](const float* floats, uint32 frames, uint32 offset) {
            // Counts and offsets are in frames, so both are doubled for stereo; destination needs
            // room for 2 × count floats.
            std::copy(floats, floats + 2 * frames, destination + 2 * static_cast<size_t>(offset));
        });
    }

    uint32 CSoundTouch::receiveSamples(WaveStretcher& stretcher, WaveSample* destination, uint32 count)
    {
        return receive(stretcher, count, [destination](const float* floats, uint32 frames, uint32 offset) {
            for (uint32 i = 0; i < frames; ++i)
            {
                // Goes through ToSample because processing can push peaks beyond full scale, where
                // a plain cast would not clamp.
                destination[offset + i] = WaveSample(ToSample(floats[2 * i]), ToSample(floats[2 * i + 1]));
            }
        });
    }

    const SoundTouchFunctions& CSoundTouch::functions() const
    {
        // Does not trigger loading: the table is filled only after isAvailable has returned true.
        return m_functions;
    }
}
