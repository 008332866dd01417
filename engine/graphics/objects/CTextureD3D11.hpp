#pragma once
// The Direct3D 11 texture component: texture records in a handle manager named "Texture",
// with the 16 x 16 yellow null texture under id 0.

#include "engine/foundation/HandleManager.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"

struct ID3D11Device;
struct ID3D11DeviceContext;

namespace zarn
{
    struct TextureData11;

    class CTextureD3D11 final : public IZarnetTexture
    {
    public:
        CTextureD3D11();
        ~CTextureD3D11() override;

        bool init() override;

        uint32 createBackBuffer() override;
        uint32 createRenderTexture(const Size& size, TextureFormat format, const MSAASetting& msaa) override;
        uint32 createDepthStencil(const Size& size, TextureFormat format, const MSAASetting& msaa) override;
        uint32 createShadowDepth(const Size& size, TextureFormat textureFormat, TextureFormat depthViewFormat,
                                 TextureFormat shaderViewFormat) override;
        uint32 createImmutable(uint32 width, uint32 height, const void* data, std::size_t dataSize, uint32 rowPitch,
                               TextureFormat format) override;
        uint32 createFromLevels(const std::vector<Image>& levels, TextureCreateMode mode) override;
        uint32 createFromImage(const Image& image, TextureCreateMode mode) override;
        uint32 createDynamic(uint32 width, uint32 height, const void* data, std::size_t dataSize, uint32 rowPitch,
                             TextureFormat format) override;

        void release(uint32 id) override;

        Size getSize(uint32 id) override;
        bool hasMipMap(uint32 id) override;
        TextureFormat getFormat(uint32 id) override;

        void clearRT(uint32 id, const ColorF& color) override;
        void clearDS(uint32 id, const Optional<float>& depth, const Optional<uint8>& stencil) override;

        void unload(uint32 id) override;
        bool reloadBackBuffer(uint32 id) override;
        bool resizeRenderTexture(uint32 id, const Size& size, TextureFormat format, const MSAASetting& msaa) override;
        bool resizeDepthStencil(uint32 id, const Size& size, TextureFormat format, const MSAASetting& msaa) override;
        bool resizeShadowDepth(uint32 id, const Size& size, TextureFormat textureFormat, TextureFormat depthViewFormat,
                               TextureFormat shaderViewFormat) override;

        ID3D11Texture2D* getTexture(uint32 id) override;
        ID3D11RenderTargetView* getRTV(uint32 id) override;
        ID3D11DepthStencilView* getDSV(uint32 id) override;
        ID3D11ShaderResourceView* getSRV(uint32 id) override;
        ID3D11ShaderResourceView* const* getSRVAddress(uint32 id) override;

        void setPS(uint32 slot, uint32 id) override;
        void setVS(uint32 slot, uint32 id) override;

        bool fill(uint32 id, const void* data, std::size_t dataSize, uint32 rowPitch, TextureFormat format,
                  bool wait) override;
        bool fillSolid(uint32 id, const void* pixel, uint32 pixelSize, bool wait) override;
        bool fillRegion(uint32 id, const void* data, std::size_t dataSize, uint32 pixelSize, uint32 rowPitch,
                        const Rect& rect, bool wait) override;
        bool fillRegionSolid(uint32 id, const void* pixel, uint32 pixelSize, const Rect& rect, bool wait) override;
        bool mapFont(const Texture& texture, const Rect& rect, const uint8* bitmap, uint32 rowPitch,
                     uint32 bitmapFormat) override;
        bool mapOutlineFont(const Texture& texture, const Rect& rect, const Image& image) override;
        bool saveDDS(uint32 id, const String& path) override;

        // Takes the device and context directly (the graphics component's are used by init).
        bool initWith(ID3D11Device* device, ID3D11DeviceContext* context);

    private:
        // The record of id; the null texture's for an id without one (queries and binds only).
        TextureData11& record(uint32 id) const;

        // The record an operation that changes a texture may act on: none (logged) for id 0,
        // whose null texture everyone shares, and for an id without a record.
        TextureData11* changeable(uint32 id, const wchar_t* operation) const;

        // Registers a made record, or logs the creation failure and gives 0.
        uint32 add(std::shared_ptr<TextureData11>&& record);

        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        HandleManager<TextureData11> m_textures;
    };
}
