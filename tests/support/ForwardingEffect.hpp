/*
 * Passes each call with its arguments to a wrapped component and returns that component's result,
 * keeping no state but the pointer to it.
 */
#pragma once
// An effect component that hands every call on to another one: the tests' observers derive from
// it and override only what they watch.

#include <memory>

#include "engine/runtime/assets/IZarnetEffect.hpp"

namespace zarn::test
{
    class ForwardingEffect : public IZarnetEffect
    {
    public:
        // The pointer is not checked, and every call goes through it, so it must not be null.
        explicit ForwardingEffect(IZarnetEffect* inner) : m_inner(inner) {}
        ForwardingEffect(const ForwardingEffect&) = delete;
        ForwardingEffect& operator=(const ForwardingEffect&) = delete;

        bool init() override { return m_inner->init(); }
        uint32 create() override { return m_inner->create(); }
        void release(uint32 id) override { m_inner->release(id); }
        // The caller's own pointer goes on by reference, so whatever the wrapped component does to
        // it shows at the caller.
        void add(uint32 id, std::unique_ptr<IEffect>& effect) override { m_inner->add(id, effect); }
        void pause(uint32 id) override { m_inner->pause(id); }
        void resume(uint32 id) override { m_inner->resume(id); }
        bool isPaused(uint32 id) override { return m_inner->isPaused(id); }
        uint32 num_effects(uint32 id) override { return m_inner->num_effects(id); }
        double getSpeed(uint32 id) override { return m_inner->getSpeed(id); }
        void setSpeed(uint32 id, double speed) override { m_inner->setSpeed(id, speed); }
        void update(uint32 id) override { m_inner->update(id); }
        void clear(uint32 id) override { m_inner->clear(id); }

    protected:
        // Not owned: the component must outlive this object. An override in a derived class
        // reaches it here to let the call go on.
        IZarnetEffect* m_inner;
    };
} // namespace zarn::test
