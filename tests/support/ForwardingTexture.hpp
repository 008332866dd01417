/*
 * Relays texture creation, resizing, filling, binding and lookup to one inner component. Ids are
 * the thread through it all: the create methods return inner's ids unchanged, and later calls hand
 * them back the same way, so no translation table is needed. Textures made directly on inner are
 * reachable through this layer too, though an observer will not have seen their creation. Pixel
 * data and Direct3D pointers pass through without being copied or reference-counted here.
 */
#pragma once
// A texture component that hands every call on to another one: the tests' observers derive from
// it and override only what they watch. The engine's own component keeps every texture.

#include <cstddef>
#include <vector>

#include "engine/graphics/objects/IZarnetTexture.hpp"

namespace zarn::test
{
    class ForwardingTexture : public IZarnetTexture
    {
    public:
        // Stores the pointer without checking or owning it. Inner must be non-null and outlive
        // this object, since even init is forwarded to it.
        explicit ForwardingTexture(IZarnetTexture* inner) : m_inner(inner) {}
        ForwardingTexture(const ForwardingTexture&) = delete;
        ForwardingTexture& operator=(const ForwardingTexture&) = delete;

        bool init() override { return m_inner->init(); }
        uint32 createBackBuffer() override { return m_inner->createBackBuffer(); }
        // Each kind of texture has its own create method, and none of them funnels into another at
        // this level. Tracking every new id therefore means overriding the whole create family,
        // createBackBuffer included.
        uint32 createRenderTexture(const Size& size, TextureFormat format, const MSAASetting& msaa) override
        {
            return m_inner->createRenderTexture(size, format, msaa);
        }
        uint32 createDepthStencil(const Size& size, TextureFormat format, const MSAASetting& msaa) override
        {
            return m_inner->createDepthStencil(size, format, msaa);
        }
        uint32 createShadowDepth(const Size& size, TextureFormat textureFormat, TextureFormat depthViewFormat,
                                 TextureFormat shaderViewFormat) override
        {
            return m_inner->createShadowDepth(size, textureFormat, depthViewFormat, shaderViewFormat);
        }
        // The data pointer, its size and the row pitch are passed on unchecked. They must describe
        // the same buffer, and an observer that keeps the pixels has to copy them before
        // returning.
        uint32 createImmutable(uint32 width, uint32 height, const void* data, std::size_t dataSize, uint32 rowPitch,
                               TextureFormat format) override
        {
            return m_inner->createImmutable(width, height, data, dataSize, rowPitch, format);
        }
        // Takes a list of images where createFromImage takes one. An empty list is not caught here
        // and reaches inner as it is.
        uint32 createFromLevels(const std::vector<Image>& levels, TextureCreateMode mode) override
        {
            return m_inner->createFromLevels(levels, mode);
        }
        uint32 createFromImage(const Image& image, TextureCreateMode mode) override
        {
            return m_inner->createFromImage(image, mode);
        }
        uint32 createDynamic(uint32 width, uint32 height, const void* data, std::size_t dataSize, uint32 rowPitch,
                             TextureFormat format) override
        {
            return m_inner->createDynamic(width, height, data, dataSize, rowPitch, format);
        }
        void release(uint32 id) override { m_inner->release(id); }
        Size getSize(uint32 id) override { return m_inner->getSize(id); }
        bool hasMipMap(uint32 id) override { return m_inner->hasMipMap(id); }
        TextureFormat getFormat(uint32 id) override { return m_inner->getFormat(id); }
        void clearRT(uint32 id, const ColorF& color) override { m_inner->clearRT(id, color); }
        // Depth and stencil are separately optional, so either can be absent. The absence is
        // preserved, which lets inner tell a missing value from a zero.
        void clearDS(uint32 id, const Optional<float>& depth, const Optional<uint8>& stencil) override
        {
            m_inner->clearDS(id, depth, stencil);
        }
        void unload(uint32 id) override { m_inner->unload(id); }
        bool reloadBackBuffer(uint32 id) override { return m_inner->reloadBackBuffer(id); }
        // The id stays the caller's handle across the call, and the result says only whether inner
        // reported success. An observer that caches sizes by id should refresh its entry here and
        // in the other resize methods.
        bool resizeRenderTexture(uint32 id, const Size& size, TextureFormat format, const MSAASetting& msaa) override
        {
            return m_inner->resizeRenderTexture(id, size, format, msaa);
        }
        bool resizeDepthStencil(uint32 id, const Size& size, TextureFormat format, const MSAASetting& msaa) override
        {
            return m_inner->resizeDepthStencil(id, size, format, msaa);
        }
        bool resizeShadowDepth(uint32 id, const Size& size, TextureFormat textureFormat, TextureFormat depthViewFormat,
                               TextureFormat shaderViewFormat) override
        {
            return m_inner->resizeShadowDepth(id, size, textureFormat, depthViewFormat, shaderViewFormat);
        }
        // This and the view getters below add no COM reference of their own. Whether the caller
        // must release what it gets is settled by inner alone.
        ID3D11Texture2D* getTexture(uint32 id) override { return m_inner->getTexture(id); }
        ID3D11RenderTargetView* getRTV(uint32 id) override { return m_inner->getRTV(id); }
        ID3D11DepthStencilView* getDSV(uint32 id) override { return m_inner->getDSV(id); }
        ID3D11ShaderResourceView* getSRV(uint32 id) override { return m_inner->getSRV(id); }
        // Yields the address of a view pointer, not the view itself. That address points into
        // storage outside this class, so it must not be kept beyond the life of that storage.
        ID3D11ShaderResourceView* const* getSRVAddress(uint32 id) override { return m_inner->getSRVAddress(id); }
        void setPS(uint32 slot, uint32 id) override { m_inner->setPS(slot, id); }
        void setVS(uint32 slot, uint32 id) override { m_inner->setVS(slot, id); }
        // The four fill methods are forwarded separately, so catching every upload made through
        // them takes four overrides. The wait flag and the bool result pass through, and no retry
        // is made here when inner returns false.
        bool fill(uint32 id, const void* data, std::size_t dataSize, uint32 rowPitch, TextureFormat format,
                  bool wait) override
        {
            return m_inner->fill(id, data, dataSize, rowPitch, format, wait);
        }
        bool fillSolid(uint32 id, const void* pixel, uint32 pixelSize, bool wait) override
        {
            return m_inner->fillSolid(id, pixel, pixelSize, wait);
        }
        bool fillRegion(uint32 id, const void* data, std::size_t dataSize, uint32 pixelSize, uint32 rowPitch,
                        const Rect& rect, bool wait) override
        {
            return m_inner->fillRegion(id, data, dataSize, pixelSize, rowPitch, rect, wait);
        }
        bool fillRegionSolid(uint32 id, const void* pixel, uint32 pixelSize, const Rect& rect, bool wait) override
        {
            return m_inner->fillRegionSolid(id, pixel, pixelSize, rect, wait);
        }
        // Unlike the fill methods, the two font uploads name their target by a Texture object, not
        // an id. Observers keyed by id must handle them separately.
        bool mapFont(const Texture& texture, const Rect& rect, const uint8* bitmap, uint32 rowPitch,
                     uint32 bitmapFormat) override
        {
            return m_inner->mapFont(texture, rect, bitmap, rowPitch, bitmapFormat);
        }
        bool mapOutlineFont(const Texture& texture, const Rect& rect, const Image& image) override
        {
            return m_inner->mapOutlineFont(texture, rect, image);
        }
        bool saveDDS(uint32 id, const String& path) override { return m_inner->saveDDS(id, path); }

    protected:
        // Borrowed, and left undeleted by this class. An override can use it to query inner, for
        // instance for a size, without triggering its own overrides.
        IZarnetTexture* m_inner;
    };
}
