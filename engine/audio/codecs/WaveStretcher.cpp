// The stretcher facade: every operation goes to the time-stretch component
// of the registry, which works on the shared state.

#include "engine/audio/codecs/WaveStretcher.hpp"

#include "engine/audio/codecs/CWaveStretcher.hpp"
#include "engine/audio/IZarnetSoundTouch.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // The registry's time-stretch component; null before start-up and after teardown.
        IZarnetSoundTouch* Component()
        {
            return g_engine ? g_engine->soundTouch : nullptr;
        }

        // The component when its library is usable.
        IZarnetSoundTouch* AvailableComponent()
        {
            IZarnetSoundTouch* component = Component();
            return component && component->isAvailable() ? component : nullptr;
        }
    }

    WaveStretcher::CWaveStretcher::CWaveStretcher(uint32 samplingRate) : buffer(new float[2 * BufferFrames]())
    {
        reset(samplingRate);
    }

    WaveStretcher::CWaveStretcher::~CWaveStretcher()
    {
        destroyInstance();
    }

    void WaveStretcher::CWaveStretcher::reset(uint32 samplingRate)
    {
        IZarnetSoundTouch* component = AvailableComponent();
        if (!component)
        {
            return;
        }
        destroyInstance();
        const SoundTouchFunctions& st = component->functions();
        instance = st.createInstance();
        m_owner = instance ? component : nullptr;
        sampleRate = Wave::ClampSamplingRate(samplingRate);
        flushed = false;
        if (instance)
        {
            st.setSampleRate(instance, sampleRate);
            st.setChannels(instance, 2);
        }
    }

    void WaveStretcher::CWaveStretcher::destroyInstance()
    {
        // A component that is gone has freed its library with the instance's code.
        if (instance && m_owner && m_owner == Component())
        {
            m_owner->functions().destroyInstance(instance);
        }
        instance = nullptr;
        m_owner = nullptr;
    }

    WaveStretcher::WaveStretcher() : pImpl(std::make_shared<CWaveStretcher>()) {}

    WaveStretcher::WaveStretcher(uint32 samplingRate) : pImpl(std::make_shared<CWaveStretcher>(samplingRate)) {}

    void WaveStretcher::reset(uint32 samplingRate)
    {
        pImpl->reset(samplingRate);
    }

    void WaveStretcher::setParameters(double tempo, double pitchSemitones, uint32 outputSamplingRate)
    {
        if (IZarnetSoundTouch* component = Component())
        {
            component->setParameters(*this, tempo, pitchSemitones, outputSamplingRate);
        }
    }

    bool WaveStretcher::putSamples(const WaveSample* samples, uint32 count, bool flush)
    {
        IZarnetSoundTouch* component = Component();
        return component && component->putSamples(*this, samples, count, flush);
    }

    uint32 WaveStretcher::numSamples()
    {
        IZarnetSoundTouch* component = Component();
        return component ? component->numSamples(*this) : 0;
    }

    uint32 WaveStretcher::receiveSamplesFloat(float* destination, uint32 count)
    {
        IZarnetSoundTouch* component = Component();
        return component ? component->receiveSamplesFloat(*this, destination, count) : 0;
    }

    uint32 WaveStretcher::receiveSamples(WaveSample* destination, uint32 count)
    {
        IZarnetSoundTouch* component = Component();
        return component ? component->receiveSamples(*this, destination, count) : 0;
    }

    uint32 WaveStretcher::sampleRate() const
    {
        return pImpl->sampleRate;
    }

    bool WaveStretcher::isFlushed() const
    {
        return pImpl->flushed;
    }
}
