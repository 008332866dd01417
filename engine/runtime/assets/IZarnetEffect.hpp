#pragma once
// The effect component: groups of short-lived effects, each drawn from the seconds since it was
// added, by group id. Id 0 is the null group.

#include <memory>

#include "engine/foundation/Types.hpp"
#include "engine/foundation/Uncopyable.hpp"

namespace zarn
{
    // One effect of a group: draws itself for time t; false when it is finished.
    class IEffect : private Uncopyable
    {
    public:
        virtual ~IEffect() = default;
        // t: seconds since the effect was added, scaled by the group's speed.
        virtual bool update(double t) = 0;
    };

    // Main thread only.
    class IZarnetEffect
    {
    public:
        virtual ~IZarnetEffect() = default;
        virtual bool init() = 0;
        // A new group's id, or 0 (logged) on failure.
        virtual uint32 create() = 0;
        // Id 0 is ignored.
        virtual void release(uint32 id) = 0;
        // Takes the effect out of `effect` only when the group accepts it (not paused); a refused
        // effect stays with the caller.
        virtual void add(uint32 id, std::unique_ptr<IEffect>& effect) = 0;
        virtual void pause(uint32 id) = 0;
        virtual void resume(uint32 id) = 0;
        virtual bool isPaused(uint32 id) = 0;
        virtual uint32 num_effects(uint32 id) = 0;
        virtual double getSpeed(uint32 id) = 0;
        virtual void setSpeed(uint32 id, double speed) = 0;
        // Advances the group's effects by the time passed and draws them.
        virtual void update(uint32 id) = 0;
        virtual void clear(uint32 id) = 0;
    };
}
