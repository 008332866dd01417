#pragma once
// The Direct3D 11 record behind every texture id: the texture, its optional staging copy
// and the views its kind needs, with the descriptions they were made with. One factory per
// kind of texture; fills, clears and rebuilds work on an existing record. Main thread only.
//
// A back-end header: it brings in the Direct3D 11 declarations, so only the graphics back
// end includes it (never a header the game sees).

#include <d3d11.h>
#include <wrl/client.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/objects/TextureFormat.hpp"

namespace zarn
{
    class Image;
    class String;

    // The length of a w x h mip chain: halving both sides until the shorter one reaches 1.
    uint32 MipLevelCount(int32 width, int32 height) noexcept;

    // Each of r, g, b raised to 1 / g (all 0 when g is 0); alpha unchanged.
    ColorF GammaCorrected(const ColorF& color, double g) noexcept;

    // Whether format is one of the sRGB formats (29, 72, 75, 78, 91, 93, 99).
    bool IsSRGBFormat(DXGI_FORMAT format) noexcept;

    struct TextureData11
    {
        using Pointer = std::shared_ptr<TextureData11>;

        Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
        // Staging, CPU write; dynamic records only. Holds the texture's whole content.
        Microsoft::WRL::ComPtr<ID3D11Texture2D> stagingTexture;
        Microsoft::WRL::ComPtr<ID3D11RenderTargetView> renderTargetView;
        Microsoft::WRL::ComPtr<ID3D11DepthStencilView> depthStencilView;
        Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> shaderResourceView;
        D3D11_TEXTURE2D_DESC desc{};
        D3D11_RENDER_TARGET_VIEW_DESC rtvDesc{};
        D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
        D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
        // True only when every object of the kind was made.
        bool initialized = false;

        TextureData11() = default;
        TextureData11(const TextureData11&) = delete;
        TextureData11& operator=(const TextureData11&) = delete;
        TextureData11(TextureData11&& other) noexcept;
        TextureData11& operator=(TextureData11&& other) noexcept;
        ~TextureData11();

        // ---- Factories: a record with every object of its kind, or nothing. ----

        // Views on buffer 0 of the swap chain.
        static Pointer CreateBackBuffer(ID3D11Device* device, IDXGISwapChain* swapChain);

        // A colour target that can be sampled.
        static Pointer CreateRenderTexture(ID3D11Device* device, Size size, TextureFormat format, uint32 sampleCount,
                                           uint32 sampleQuality);

        static Pointer CreateDepthStencil(ID3D11Device* device, Size size, TextureFormat format, uint32 sampleCount,
                                          uint32 sampleQuality);

        // A typeless depth texture with a depth view and a shader view of their own formats.
        static Pointer CreateShadowDepth(ID3D11Device* device, Size size, TextureFormat textureFormat,
                                         TextureFormat depthViewFormat, TextureFormat shaderViewFormat);

        // Immutable from raw pixels (data may be null: no initial content). Data smaller than
        // height x rowPitch makes nothing, silently.
        static Pointer CreateImmutable(ID3D11Device* device, uint32 width, uint32 height, const void* data,
                                       std::size_t dataSize, uint32 rowPitch, TextureFormat format);

        // Immutable from caller-made mip levels (level 0 first); nothing for an empty list or
        // any empty image.
        static Pointer CreateFromLevels(ID3D11Device* device, const std::vector<Image>& levels, TextureCreateMode mode);

        // Immutable from one image; the chain modes halve it level by level.
        static Pointer CreateFromImage(ID3D11Device* device, const Image& image, TextureCreateMode mode);

        // Updatable through its staging copy; data may be null.
        static Pointer CreateDynamic(ID3D11Device* device, uint32 width, uint32 height, const void* data,
                                     std::size_t dataSize, uint32 rowPitch, TextureFormat format);

        // ---- Operations on an existing record ----

        // Releases everything; the record is empty and uninitialised.
        void unload();

        // Rebuild as the same kind and take the new objects over; the result is initialized.
        bool reloadBackBuffer(ID3D11Device* device, IDXGISwapChain* swapChain);
        bool resizeRenderTexture(ID3D11Device* device, Size size, TextureFormat format, uint32 sampleCount,
                                 uint32 sampleQuality);
        bool resizeDepthStencil(ID3D11Device* device, Size size, TextureFormat format, uint32 sampleCount,
                                uint32 sampleQuality);
        bool resizeShadowDepth(ID3D11Device* device, Size size, TextureFormat textureFormat,
                               TextureFormat depthViewFormat, TextureFormat shaderViewFormat);

        // Clears the render-target view; sRGB targets get the colour raised to 2.2 first.
        void clearRT(ID3D11DeviceContext* context, const ColorF& color) const;

        // Clears what is given; nothing when neither is.
        void clearDS(ID3D11DeviceContext* context, const Optional<float>& depth, const Optional<uint8>& stencil) const;

        // Fills of dynamic records: written into the staging copy, then copied to the texture.
        // Without wait, a staging copy the GPU still uses makes the fill fail instead of block.
        bool fill(ID3D11DeviceContext* context, const void* data, std::size_t dataSize, uint32 rowPitch,
                  TextureFormat format, bool wait);
        bool fillSolid(ID3D11DeviceContext* context, const void* pixel, uint32 pixelSize, bool wait);

        // data describes the whole texture; only the rectangle's part (clipped to the texture)
        // is copied. A rectangle that is empty after clipping changes nothing and succeeds.
        bool fillRegion(ID3D11DeviceContext* context, const void* data, std::size_t dataSize, uint32 pixelSize,
                        uint32 rowPitch, const Rect& rect, bool wait);
        bool fillRegionSolid(ID3D11DeviceContext* context, const void* pixel, uint32 pixelSize, const Rect& rect,
                             bool wait);

        // Writes level 0 to a DDS file at path in the texture's own pixel type (formats 2, 10, 16,
        // 28, 29, 34, 41 and 54), rows without padding; missing folders are created and the
        // file is replaced only by a whole one. False for an empty record or path, another
        // format, a multisampled texture, or a failed copy, allocation or write.
        bool saveDDS(ID3D11Device* device, ID3D11DeviceContext* context, const String& path) const;

        // Writes src, rect.w x rect.h pixels of pixelSize bytes in rows of srcRowPitch, into the
        // rectangle (clipped to the texture) through the staging copy.
        bool writeRegion(ID3D11DeviceContext* context, const void* src, uint32 srcRowPitch, uint32 pixelSize,
                         const Rect& rect, bool wait);
    };
}
