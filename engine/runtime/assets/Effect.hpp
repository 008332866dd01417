#pragma once
// Effect: a group of time-based effects. Copies share the group; the last copy releases it.

#include <memory>
#include <utility>

#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/runtime/assets/IZarnetEffect.hpp"

namespace zarn
{
    class Effect
    {
    public:
        struct Handle
        {
            using Component = IZarnetEffect;
            static constexpr auto Slot = &ZarnetEngine::effect;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        // A new, empty group (the null group when it cannot be made).
        Effect();

        // Hands the effect to the group; one the group refuses (paused) is destroyed here.
        void add(std::unique_ptr<IEffect> effect) const;

        // Makes an effect of the kind from the arguments and adds it.
        template <class Kind, class... Args>
        void add(Args&&... args) const
        {
            add(std::make_unique<Kind>(std::forward<Args>(args)...));
        }

        void pause() const;
        void resume() const;
        // Advances every effect by the time passed since the last update and draws it.
        void update() const;
        // Destroys every effect of the group.
        void clear() const;

        uint32 id() const noexcept { return m_handle->id(); }

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };
}
