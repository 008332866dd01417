// The effect component: groups of effects advanced by a microsecond clock times the group's speed.
#include "engine/runtime/assets/CEffect.hpp"

#include <new>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/Time.hpp"

namespace zarn
{
    CEffect::CEffect() : CEffect(&Time::CounterMicroseconds) {}

    CEffect::CEffect(Clock clock) : m_clock(clock) {}

    // The groups die after the map is empty: an effect may hold a group handle, whose release
    // then finds nothing left to erase.
    CEffect::~CEffect()
    {
        std::vector<std::shared_ptr<EffectData>> groups;
        for (const auto& entry : m_effects)
            groups.push_back(entry.second);
        m_effects.clear();
    }

    bool CEffect::init()
    {
        try
        {
            auto data = std::make_shared<EffectData>();
            data->timeBase = m_clock();
            m_effects.setNullData(data);
            return true;
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"CEffect: Null Effect の作成に失敗しました。");
            return false;
        }
    }

    uint32 CEffect::create()
    {
        try
        {
            auto data = std::make_shared<EffectData>();
            // Measured from now: the first update ages the effects only by the time since creation.
            data->timeBase = m_clock();
            return m_effects.add(data);
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"CEffect: Effect の作成に失敗しました。");
            return 0;
        }
    }

    void CEffect::release(uint32 id)
    {
        // Destroyed after the erase: its effects may release further groups.
        const auto data = m_effects[id];
        m_effects.release(id);
    }

    void CEffect::add(uint32 id, std::unique_ptr<IEffect>& effect)
    {
        const auto data = m_effects[id];
        if (!data || !effect || data->paused)
            return;
        data->effects.push_back({ std::move(effect), 0.0 });
    }

    void CEffect::pause(uint32 id)
    {
        if (const auto data = m_effects[id])
            data->paused = true;
    }

    void CEffect::resume(uint32 id)
    {
        const auto data = m_effects[id];
        if (!data || !data->paused)
            return;
        data->paused = false;
        // The time spent paused does not count, also when no update ran during the pause.
        data->timeBase = m_clock();
    }

    bool CEffect::isPaused(uint32 id)
    {
        const auto data = m_effects[id];
        return data && data->paused;
    }

    uint32 CEffect::num_effects(uint32 id)
    {
        const auto data = m_effects[id];
        return data ? static_cast<uint32>(data->effects.size()) : 0;
    }

    double CEffect::getSpeed(uint32 id)
    {
        const auto data = m_effects[id];
        return data ? data->speed : 0.0;
    }

    void CEffect::setSpeed(uint32 id, double speed)
    {
        if (const auto data = m_effects[id])
            data->speed = speed;
    }

    void CEffect::update(uint32 id)
    {
        // Held here: an effect may release its own group's last handle while it draws.
        const auto data = m_effects[id];
        if (!data)
            return;
        const uint64 now = m_clock();
        int64 delta = 0;
        if (!data->paused)
            delta = static_cast<int64>(static_cast<double>(now - data->timeBase) * data->speed);
        data->timeBase = now;
        const double dt = static_cast<double>(delta) / 1000000.0;

        // By index, and only over the effects listed now: an effect may add effects to its own
        // group while it draws (they get their first update with the next group update).
        std::size_t count = data->effects.size();
        for (std::size_t i = 0; i < count && i < data->effects.size();)
        {
            const double t = (data->effects[i].t += dt);
            bool keep = true;
            if (t > MaxLifetime)
                keep = false;
            else if (t >= 0.0)
                keep = data->effects[i].effect->update(t);
            if (keep || i >= data->effects.size())
            {
                ++i;
                continue;
            }
            data->effects.erase(data->effects.begin() + static_cast<std::ptrdiff_t>(i));
            --count;
        }
    }

    void CEffect::clear(uint32 id)
    {
        if (const auto data = m_effects[id])
            data->effects.clear();
    }
}
