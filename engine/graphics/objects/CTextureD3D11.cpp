/*
 * Keeps Direct3D 11 textures as records in a handle manager and answers every call by looking its
 * id up there. Creation goes through the record's factories and ends in add, which turns a record
 * into an id, or a failure into 0. Reads and shader binds resolve ids leniently and fall back to
 * the null texture, while operations that alter a texture use the strict lookup, which refuses id
 * 0 and unknown ids. Device and context are plain pointers shared by all calls, so initWith must
 * run, directly or through init, before anything is created, bound or written.
 */
#include "engine/graphics/objects/CTextureD3D11.hpp"

#include <algorithm>

#include "engine/graphics/objects/TextureData11.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/font/GlyphRaster.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"

namespace zarn
{
    namespace
    {
        constexpr wchar_t CreateFailed[] = L"CTextureD3D11: Texture の作成に失敗しました。";
        // Shared by the two creators that take raw memory; the Image message below serves the two
        // that take images.
        constexpr wchar_t EmptySource[] = L"CTextureD3D11: 空の src から Texture を作成することはできません。";
        constexpr wchar_t EmptyImage[] = L"CTextureD3D11: 空の Image から Texture を作成することはできません。";

        // Walks engine, graphics and chain at each call instead of caching, so a back-buffer
        // reload sees the chain current at that moment. A missing link gives null, which is passed
        // on to the record code as it is.
        IDXGISwapChain* SwapChain()
        {
            IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
            Core11SwapChain* chain = graphics ? graphics->getSwapChain() : nullptr;
            return chain ? chain->swapChain() : nullptr;
        }

        constexpr wchar_t NotDynamic[] = L"failed: CTextureD3D11::mapFont() Texture usage が Dyanmic ではありません。";

        // Glyphs go only into a default-usage texture of the font's format; false (logged)
        // for any other.
        bool TakesGlyphs(const TextureData11& r, DXGI_FORMAT format, const wchar_t* wrongFormat)
        {
            // Usage is tested before format, so a texture wrong in both respects logs only the
            // usage message.
            if (r.desc.Usage != D3D11_USAGE_DEFAULT)
            {
                Log(LogLevel::Fail, NotDynamic);
                return false;
            }
            if (r.desc.Format != format)
            {
                Log(LogLevel::Fail, wrongFormat);
                return false;
            }
            return true;
        }

        // A record that stands in for a missing one, so queries never touch a null pointer.
        TextureData11& EmptyRecord()
        {
            static TextureData11 empty;
            return empty;
        }
    }

    CTextureD3D11::CTextureD3D11() : m_textures(L"Texture") {}

    CTextureD3D11::~CTextureD3D11() { m_textures.clear(); }

    // Fetches device and context from the graphics component, then leaves the work to initWith.
    // Without a device it stops before the stored pointers are touched.
    bool CTextureD3D11::init()
    {
        IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
        Core11Device* device = graphics ? graphics->getDevice() : nullptr;
        if (!device)
        {
            Log(LogLevel::Fail, L"CTextureD3D11: Null Texture(Yellow) の作成に失敗しました。");
            return false;
        }
        return initWith(device->device(), device->context());
    }

    bool CTextureD3D11::initWith(ID3D11Device* device, ID3D11DeviceContext* context)
    {
        // Stored before the null texture is attempted, so the pointers stay set even when this
        // returns false. Nothing here adds a reference: both objects must outlive their use by
        // this component.
        m_device = device;
        m_context = context;
        const Image yellow(16, 16, Color(255, 255, 0, 255));
        // Tightly packed RGBA: 256 pixels at 4 bytes make 1024 bytes, with 16 * 4 = 64 bytes per
        // row. The ternary keeps a null device away from the factory and lands in the same failure
        // branch.
        auto null = device ? TextureData11::CreateImmutable(device, 16, 16, yellow.data(), yellow.num_pixels() * 4,
                                                             16 * 4, TextureFormat::R8G8B8A8_Unorm)
                           : nullptr;
        if (!null)
        {
            Log(LogLevel::Fail, L"CTextureD3D11: Null Texture(Yellow) の作成に失敗しました。");
            return false;
        }
        // Set as null data rather than passed to add, because it has to answer to id 0, the value
        // failed creations return.
        m_textures.setNullData(null);
        return true;
    }

    // Lenient lookup in three steps: the id's own record, the null texture, then the static empty
    // record when initWith has not succeeded. The local shared pointer ends with the call, so the
    // reference is borrowed and must not be kept across a release of the id.
    TextureData11& CTextureD3D11::record(uint32 id) const
    {
        if (auto data = m_textures[id])
        {
            return *data;
        }
        if (auto null = m_textures[0])
        {
            return *null;
        }
        return EmptyRecord();
    }

    TextureData11* CTextureD3D11::changeable(uint32 id, const wchar_t* operation) const
    {
        // Tested before the lookup because id 0 does have a record; without this a write would
        // reach the yellow texture that every empty handle shows.
        if (id == 0)
        {
            Log(LogLevel::Fail, Format(L"CTextureD3D11::", operation, L"() Null Texture は変更できません。"));
            return nullptr;
        }
        // A raw pointer without ownership, meant for use within the calling operation. Null is the
        // sole failure signal, which is why callers test it before each use.
        TextureData11* data = m_textures[id].get();
        if (!data)
        {
            Log(LogLevel::Fail, Format(L"CTextureD3D11::", operation, L"() Texture ID ", id, L" は存在しません。"));
        }
        return data;
    }

    // Common end of all creators. The parameter hides the method record inside this body.
    // Returning 0 on failure makes the caller's id resolve to the null texture in later queries
    // and binds.
    uint32 CTextureD3D11::add(std::shared_ptr<TextureData11>&& record)
    {
        if (!record)
        {
            Log(LogLevel::Fail, CreateFailed);
            return 0;
        }
        return m_textures.add(record);
    }

    uint32 CTextureD3D11::createBackBuffer() { return add(TextureData11::CreateBackBuffer(m_device, SwapChain())); }

    uint32 CTextureD3D11::createRenderTexture(const Size& size, TextureFormat format, const MSAASetting& msaa)
    {
        return add(TextureData11::CreateRenderTexture(m_device, size, format, msaa.sampleCount, msaa.quality));
    }

    uint32 CTextureD3D11::createDepthStencil(const Size& size, TextureFormat format, const MSAASetting& msaa)
    {
        return add(TextureData11::CreateDepthStencil(m_device, size, format, msaa.sampleCount, msaa.quality));
    }

    uint32 CTextureD3D11::createShadowDepth(const Size& size, TextureFormat textureFormat,
                                            TextureFormat depthViewFormat, TextureFormat shaderViewFormat)
    {
        return add(TextureData11::CreateShadowDepth(m_device, size, textureFormat, depthViewFormat, shaderViewFormat));
    }

    uint32 CTextureD3D11::createImmutable(uint32 width, uint32 height, const void* data, std::size_t dataSize,
                                          uint32 rowPitch, TextureFormat format)
    {
        // Only null data with a nonzero size is refused here; null with size 0 goes on to the
        // factory, as it does in createDynamic.
        if (!data && dataSize != 0)
        {
            Log(LogLevel::Fail, EmptySource);
            return 0;
        }
        return add(TextureData11::CreateImmutable(m_device, width, height, data, dataSize, rowPitch, format));
    }

    uint32 CTextureD3D11::createFromLevels(const std::vector<Image>& levels, TextureCreateMode mode)
    {
        // Checks just that the list has an entry; the individual images are handed on unexamined.
        if (levels.empty())
        {
            Log(LogLevel::Fail, EmptyImage);
            return 0;
        }
        return add(TextureData11::CreateFromLevels(m_device, levels, mode));
    }

    uint32 CTextureD3D11::createFromImage(const Image& image, TextureCreateMode mode)
    {
        if (image.isEmpty())
        {
            Log(LogLevel::Fail, EmptyImage);
            return 0;
        }
        return add(TextureData11::CreateFromImage(m_device, image, mode));
    }

    uint32 CTextureD3D11::createDynamic(uint32 width, uint32 height, const void* data, std::size_t dataSize,
                                        uint32 rowPitch, TextureFormat format)
    {
        if (!data && dataSize != 0)
        {
            Log(LogLevel::Fail, EmptySource);
            return 0;
        }
        return add(TextureData11::CreateDynamic(m_device, width, height, data, dataSize, rowPitch, format));
    }

    // Does not pass through changeable, so an unknown id logs nothing here; handling of id 0 is
    // left to the manager.
    void CTextureD3D11::release(uint32 id) { m_textures.release(id); }

    Size CTextureD3D11::getSize(uint32 id)
    {
        const TextureData11& r = record(id);
        return {int32(r.desc.Width), int32(r.desc.Height)};
    }

    // A count of 1 is the base level alone and gives false; a count of 9 gives true.
    bool CTextureD3D11::hasMipMap(uint32 id) { return record(id).desc.MipLevels > 1; }

    // The cast needs TextureFormat to keep the same numeric values as DXGI_FORMAT.
    TextureFormat CTextureD3D11::getFormat(uint32 id) { return static_cast<TextureFormat>(record(id).desc.Format); }

    // The null texture has no views, so clearing id 0 does nothing; an id without a record is refused.
    void CTextureD3D11::clearRT(uint32 id, const ColorF& color)
    {
        // Id 0 is routed around changeable so that clearing an empty handle is not logged as an
        // error. A record lacking the view is skipped silently.
        const TextureData11* r = id == 0 ? &record(0) : changeable(id, L"clearRT");
        if (r && r->renderTargetView)
        {
            r->clearRT(m_context, color);
        }
    }

    void CTextureD3D11::clearDS(uint32 id, const Optional<float>& depth, const Optional<uint8>& stencil)
    {
        const TextureData11* r = id == 0 ? &record(0) : changeable(id, L"clearDS");
        if (r && r->depthStencilView)
        {
            r->clearDS(m_context, depth, stencil);
        }
    }

    // Acts on the record and leaves its entry in the manager, so the same id can still be found by
    // a later resize or reload.
    void CTextureD3D11::unload(uint32 id)
    {
        if (TextureData11* r = changeable(id, L"unload"))
        {
            r->unload();
        }
    }

    bool CTextureD3D11::reloadBackBuffer(uint32 id)
    {
        TextureData11* r = changeable(id, L"reloadBackBuffer");
        return r && r->reloadBackBuffer(m_device, SwapChain());
    }

    // Works on the existing record, so handles holding this id need no update. The short circuit
    // returns false for a refused id without touching the device.
    bool CTextureD3D11::resizeRenderTexture(uint32 id, const Size& size, TextureFormat format, const MSAASetting& msaa)
    {
        TextureData11* r = changeable(id, L"resizeRenderTexture");
        return r && r->resizeRenderTexture(m_device, size, format, msaa.sampleCount, msaa.quality);
    }

    bool CTextureD3D11::resizeDepthStencil(uint32 id, const Size& size, TextureFormat format, const MSAASetting& msaa)
    {
        TextureData11* r = changeable(id, L"resizeDepthStencil");
        return r && r->resizeDepthStencil(m_device, size, format, msaa.sampleCount, msaa.quality);
    }

    bool CTextureD3D11::resizeShadowDepth(uint32 id, const Size& size, TextureFormat textureFormat,
                                          TextureFormat depthViewFormat, TextureFormat shaderViewFormat)
    {
        TextureData11* r = changeable(id, L"resizeShadowDepth");
        return r && r->resizeShadowDepth(m_device, size, textureFormat, depthViewFormat, shaderViewFormat);
    }

    ID3D11Texture2D* CTextureD3D11::getTexture(uint32 id) { return record(id).texture.Get(); }

    ID3D11RenderTargetView* CTextureD3D11::getRTV(uint32 id) { return record(id).renderTargetView.Get(); }

    ID3D11DepthStencilView* CTextureD3D11::getDSV(uint32 id) { return record(id).depthStencilView.Get(); }

    ID3D11ShaderResourceView* CTextureD3D11::getSRV(uint32 id) { return record(id).shaderResourceView.Get(); }

    // Points into the record itself, not at a copy, so it is valid only as long as that record
    // lives.
    ID3D11ShaderResourceView* const* CTextureD3D11::getSRVAddress(uint32 id)
    {
        return record(id).shaderResourceView.GetAddressOf();
    }

    void CTextureD3D11::setPS(uint32 slot, uint32 id)
    {
        // The address of the single view pointer serves as an array of length 1. An unknown id
        // binds the yellow texture; a record without a shader view puts null in the slot, which
        // unbinds it.
        m_context->PSSetShaderResources(slot, 1, record(id).shaderResourceView.GetAddressOf());
    }

    void CTextureD3D11::setVS(uint32 slot, uint32 id)
    {
        m_context->VSSetShaderResources(slot, 1, record(id).shaderResourceView.GetAddressOf());
    }

    bool CTextureD3D11::fill(uint32 id, const void* data, std::size_t dataSize, uint32 rowPitch, TextureFormat format,
                             bool wait)
    {
        TextureData11* r = changeable(id, L"fill");
        return r && r->fill(m_context, data, dataSize, rowPitch, format, wait);
    }

    bool CTextureD3D11::fillSolid(uint32 id, const void* pixel, uint32 pixelSize, bool wait)
    {
        TextureData11* r = changeable(id, L"fillSolid");
        return r && r->fillSolid(m_context, pixel, pixelSize, wait);
    }

    bool CTextureD3D11::fillRegion(uint32 id, const void* data, std::size_t dataSize, uint32 pixelSize,
                                   uint32 rowPitch, const Rect& rect, bool wait)
    {
        TextureData11* r = changeable(id, L"fillRegion");
        return r && r->fillRegion(m_context, data, dataSize, pixelSize, rowPitch, rect, wait);
    }

    bool CTextureD3D11::fillRegionSolid(uint32 id, const void* pixel, uint32 pixelSize, const Rect& rect, bool wait)
    {
        TextureData11* r = changeable(id, L"fillRegionSolid");
        return r && r->fillRegionSolid(m_context, pixel, pixelSize, rect, wait);
    }

    // Expands the glyph bitmap to one coverage byte per pixel in a temporary buffer, then writes
    // that buffer into rect of the texture.
    bool CTextureD3D11::mapFont(const Texture& texture, const Rect& rect, const uint8* bitmap, uint32 rowPitch,
                                uint32 bitmapFormat)
    {
        TextureData11* r = changeable(texture.id(), L"mapFont");
        if (!r || !TakesGlyphs(*r, DXGI_FORMAT_A8_UNORM,
                               L"failed: CTextureD3D11::mapFont() TextureFormat が A8_Unorm ではありません。"))
        {
            return false;
        }
        // Must come before the unsigned casts below: a width of -1 would become 4294967295.
        if (!bitmap || rect.w <= 0 || rect.h <= 0)
        {
            return false;
        }
        // Widened before multiplying so the product is computed in size_t. A 10 x 12 glyph takes
        // 120 bytes, and its rows are packed, so the width is also the row pitch.
        std::vector<uint8> coverage(std::size_t(rect.w) * uint32(rect.h));
        WriteGlyphTexels(bitmapFormat, bitmap, rowPitch, uint32(rect.w), uint32(rect.h), coverage.data(), uint32(rect.w));
        return r->writeRegion(m_context, coverage.data(), uint32(rect.w), 1, rect, true);
    }

    bool CTextureD3D11::mapOutlineFont(const Texture& texture, const Rect& rect, const Image& image)
    {
        TextureData11* r = changeable(texture.id(), L"mapOutlineFont");
        if (!r || !TakesGlyphs(*r, DXGI_FORMAT_R8G8B8A8_UNORM,
                               L"failed: CTextureD3D11::mapOutlineFont() TextureFormat が R8G8B8A8_Unorm ではありません。"))
        {
            return false;
        }
        if (image.isEmpty())
        {
            return false;
        }
        // Limits the copy to what both the target and the image hold: a 40 x 40 rect with a 32 x
        // 48 image writes 32 x 40. The pitch stays the full image stride, so rows still start
        // correctly when the width is cut.
        const Rect fitted(rect.x, rect.y, std::min<int32>(rect.w, image.width()), std::min<int32>(rect.h, image.height()));
        return r->writeRegion(m_context, image.data(), uint32(image.stride()), 4, fitted, true);
    }

    bool CTextureD3D11::saveDDS(uint32 id, const String& path)
    {
        // A lenient lookup, so id 0 or an unknown id saves the yellow texture.
        return record(id).saveDDS(m_device, m_context, path);
    }
}
