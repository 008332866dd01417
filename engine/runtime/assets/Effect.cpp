// The Effect facade: one call on the effect component per operation.
#include "engine/runtime/assets/Effect.hpp"

namespace zarn
{
    namespace
    {
        // Groups can outlive the registry (statics); then they hold the null group.
        IZarnetEffect* Component() { return g_engine ? g_engine->effect : nullptr; }
    }

    Effect::Effect()
    {
        IZarnetEffect* effects = Component();
        m_handle = MakeHandle<Handle>(effects ? effects->create() : 0);
    }

    void Effect::add(std::unique_ptr<IEffect> effect) const
    {
        if (IZarnetEffect* effects = Component())
            effects->add(id(), effect);
    }

    void Effect::pause() const
    {
        if (IZarnetEffect* effects = Component())
            effects->pause(id());
    }

    void Effect::resume() const
    {
        if (IZarnetEffect* effects = Component())
            effects->resume(id());
    }

    void Effect::update() const
    {
        if (IZarnetEffect* effects = Component())
            effects->update(id());
    }

    void Effect::clear() const
    {
        if (IZarnetEffect* effects = Component())
            effects->clear(id());
    }
}
