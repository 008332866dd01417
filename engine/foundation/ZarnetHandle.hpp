#pragma once
// The shared holder of one resource id, behind Texture, Sound, Font and the
// other resource classes: copies of a resource share one holder, and when the
// last copy goes the id is handed back to the owning component.
//
// The tag type (Texture::Handle ...) names the owner:
//     struct Handle
//     {
//         using Component = IZarnetTexture;
//         static constexpr auto Slot = &ZarnetEngine::texture;
//         static void Release(Component& component, uint32 id) { component.release(id); }
//     };

#include <memory>

#include "engine/foundation/Types.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    template <class Tag>
    class ZarnetHandle
    {
    public:
        explicit ZarnetHandle(uint32 id) noexcept : m_id(id) {}

        ZarnetHandle(const ZarnetHandle&) = delete;
        ZarnetHandle& operator=(const ZarnetHandle&) = delete;

        // Releases the id, id 0 included (the component ignores it), but only while the
        // registry and the owner's slot exist: a holder that outlives its component (a
        // static object, or one held by a component torn down after the owner) is dropped.
        ~ZarnetHandle()
        {
            if (g_engine)
            {
                if (auto* component = g_engine->*Tag::Slot)
                {
                    Tag::Release(*component, m_id);
                }
            }
        }

        uint32 id() const noexcept { return m_id; }

        bool isEmpty() const noexcept { return m_id == 0; }

    private:
        uint32 m_id;
    };

    // A new holder of id; make_shared puts the counts and the holder in one allocation.
    template <class Tag>
    std::shared_ptr<ZarnetHandle<Tag>> MakeHandle(uint32 id)
    {
        return std::make_shared<ZarnetHandle<Tag>>(id);
    }
}
