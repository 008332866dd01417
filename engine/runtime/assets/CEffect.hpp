#pragma once
// The effect component: one EffectData per group in the handle manager "Effect".

#include <memory>
#include <vector>

#include "engine/foundation/HandleManager.hpp"
#include "engine/runtime/assets/IZarnetEffect.hpp"

namespace zarn
{
    struct EffectData
    {
        struct Entry
        {
            std::unique_ptr<IEffect> effect;
            double t = 0.0; // seconds of the effect's own clock
        };

        std::vector<Entry> effects; // in the order they were added
        uint64 timeBase = 0;        // the clock at the previous update (or at creation or resume)
        double speed = 1.0;
        bool paused = false;
    };

    class CEffect final : public IZarnetEffect
    {
    public:
        // The clock in microseconds; tests pass their own.
        using Clock = uint64 (*)();

        CEffect();
        explicit CEffect(Clock clock);
        ~CEffect() override;

        bool init() override;
        uint32 create() override;
        void release(uint32 id) override;
        void add(uint32 id, std::unique_ptr<IEffect>& effect) override;
        void pause(uint32 id) override;
        void resume(uint32 id) override;
        bool isPaused(uint32 id) override;
        uint32 num_effects(uint32 id) override;
        double getSpeed(uint32 id) override;
        void setSpeed(uint32 id, double speed) override;
        void update(uint32 id) override;
        void clear(uint32 id) override;

        // An effect lives at most this long, whatever its update returns.
        static constexpr double MaxLifetime = 10.0;

    private:
        Clock m_clock;
        HandleManager<EffectData> m_effects{ L"Effect" };
    };
}
