/*
 * Creates, refills, clears and saves Direct3D 11 textures, each kept with its views and their
 * descriptions in one record. The static creators run a Build helper on a new record, and
 * initialized turns true only after the last object it needs exists; Finished() then turns an
 * incomplete record into null. Textures from CreateDynamic() also own a staging texture: the fill
 * and write methods map it, write rows and copy the result to the texture the shaders sample. The
 * resize and reload methods build a second record and move it in, so holders of the pointer see
 * the new texture.
 */
#include "engine/graphics/objects/TextureData11.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/image/DDSCodec.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    namespace
    {
        using Microsoft::WRL::ComPtr;

        constexpr UINT BindRenderTargetAndShader = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        constexpr UINT BindDepthAndShader = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;

        void LogFail(const wchar_t* text) { Log(LogLevel::Fail, text); }

        // "<text><hr as lower-case hex>".
        void LogFailWithCode(const wchar_t* text, HRESULT hr)
        {
            // Eight hex digits and the terminator fit in 16 characters. The cast to unsigned keeps
            // a failing, negative HRESULT at its 32 bits, so 0x887A0005 prints as 887a0005.
            wchar_t code[16];
            std::swprintf(code, 16, L"%x", static_cast<unsigned int>(static_cast<uint32>(hr)));
            Log(LogLevel::Fail, String(text) + code);
        }

        D3D11_TEXTURE2D_DESC TextureDesc(uint32 width, uint32 height, uint32 levels, TextureFormat format,
                                         uint32 sampleCount, uint32 sampleQuality, D3D11_USAGE usage, UINT bind)
        {
            // Starts from zero, so CPU access and misc flags stay off; CreateDynamic() sets CPU
            // access on its staging copy afterwards. The enum value is passed on as a DXGI_FORMAT
            // number.
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = width;
            desc.Height = height;
            desc.MipLevels = levels;
            desc.ArraySize = 1;
            desc.Format = static_cast<DXGI_FORMAT>(format);
            desc.SampleDesc.Count = sampleCount;
            desc.SampleDesc.Quality = sampleQuality;
            desc.Usage = usage;
            desc.BindFlags = bind;
            return desc;
        }

        // Reads the sample count and level count from record.desc, so the description has to be
        // filled in before. The format is a separate argument because a shadow map may be sampled
        // in another format than its storage.
        void SetShaderViewDesc(TextureData11& record, DXGI_FORMAT format)
        {
            record.srvDesc = {};
            record.srvDesc.Format = format;
            if (record.desc.SampleDesc.Count == 1)
            {
                record.srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
                record.srvDesc.Texture2D.MostDetailedMip = 0;
                record.srvDesc.Texture2D.MipLevels = record.desc.MipLevels;
            }
            else
            {
                record.srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
            }
        }

        // The shader view every sampled kind ends with; sets initialized on success.
        void FinishWithShaderView(ID3D11Device* device, TextureData11& record, DXGI_FORMAT format)
        {
            // The record must already hold the texture and its description. On failure initialized
            // stays false, which makes the creators return null.
            SetShaderViewDesc(record, format);
            if (FAILED(device->CreateShaderResourceView(record.texture.Get(), &record.srvDesc,
                                                        &record.shaderResourceView)))
            {
                LogFail(L"failed: CreateShaderResourceView");
                return;
            }
            record.initialized = true;
        }

        // A one-level texture of the usage, sampled by shaders and filled from data when there
        // is data; null when the data does not cover height rows of rowPitch or (logged) when
        // the texture cannot be made.
        std::shared_ptr<TextureData11> NewFilledTexture(ID3D11Device* device, uint32 width, uint32 height,
                                                        const void* data, std::size_t dataSize, uint32 rowPitch,
                                                        TextureFormat format, D3D11_USAGE usage)
        {
            // The product is formed in size_t, so on 64-bit builds a big height and pitch do not
            // wrap at 32 bits. With 4 rows of 16 bytes, 63 bytes of data are refused and 64
            // accepted.
            if (data && dataSize < std::size_t(height) * rowPitch)
            {
                return nullptr;
            }
            auto record = std::make_shared<TextureData11>();
            record->desc = TextureDesc(width, height, 1, format, 1, 0, usage, D3D11_BIND_SHADER_RESOURCE);
            const D3D11_SUBRESOURCE_DATA initial{data, rowPitch, 0};
            // Without data a null pointer is passed, not a description that points nowhere. An
            // immutable texture without data fails here, since Direct3D wants its content at
            // creation.
            const HRESULT hr = device->CreateTexture2D(&record->desc, data ? &initial : nullptr, &record->texture);
            if (FAILED(hr))
            {
                if (usage == D3D11_USAGE_IMMUTABLE)
                {
                    LogFail(L"failed: CreateTexture2D");
                }
                else
                {
                    LogFailWithCode(L"fail: CreateTexture2D D3D11_USAGE_DEFAULT. Error code: ", hr);
                }
                return nullptr;
            }
            return record;
        }

        void BuildBackBuffer(TextureData11& record, ID3D11Device* device, IDXGISwapChain* swapChain)
        {
            record.texture.Reset();
            // Buffer 0 is the back buffer that is drawn to. A null swap chain takes the same path
            // as a failed GetBuffer.
            if (!swapChain || FAILED(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), &record.texture)))
            {
                LogFail(L"スワップチェーンからのバックバッファ取得に失敗しました。");
                return;
            }
            // Size, format and sample count are decided by the swap chain, so the description is
            // read back from the texture. The two views are made with null descriptions, letting
            // Direct3D derive them, and are then read back as well.
            record.texture->GetDesc(&record.desc);
            if (FAILED(device->CreateRenderTargetView(record.texture.Get(), nullptr, &record.renderTargetView)))
            {
                LogFail(L"レンダリングターゲットビューの作成に失敗しました。");
                return;
            }
            record.renderTargetView->GetDesc(&record.rtvDesc);
            // Works only if the swap chain was created with shader input usage; otherwise the
            // record stays uninitialized although its render target view exists.
            if (FAILED(device->CreateShaderResourceView(record.texture.Get(), nullptr, &record.shaderResourceView)))
            {
                LogFail(L"シェーダリソースビューの作成に失敗しました。");
                return;
            }
            record.shaderResourceView->GetDesc(&record.srvDesc);
            record.initialized = true;
        }

        void BuildRenderTexture(TextureData11& record, ID3D11Device* device, Size size, TextureFormat format,
                                uint32 sampleCount, uint32 sampleQuality)
        {
            record.desc = TextureDesc(size.width, size.height, 1, format, sampleCount, sampleQuality,
                                      D3D11_USAGE_DEFAULT, BindRenderTargetAndShader);
            if (FAILED(device->CreateTexture2D(&record.desc, nullptr, &record.texture)))
            {
                LogFail(L"レンダーテクスチャの作成に失敗しました。");
                return;
            }
            record.rtvDesc = {};
            record.rtvDesc.Format = record.desc.Format;
            record.rtvDesc.ViewDimension =
                sampleCount == 1 ? D3D11_RTV_DIMENSION_TEXTURE2D : D3D11_RTV_DIMENSION_TEXTURE2DMS;
            if (FAILED(device->CreateRenderTargetView(record.texture.Get(), &record.rtvDesc, &record.renderTargetView)))
            {
                LogFail(L"レンダリングターゲットビューの作成に失敗しました。");
                return;
            }
            FinishWithShaderView(device, record, record.desc.Format);
        }

        // The depth part shared by the depth-stencil and shadow kinds; true when the view exists.
        bool BuildDepth(TextureData11& record, ID3D11Device* device, DXGI_FORMAT viewFormat, bool alwaysSingle)
        {
            if (FAILED(device->CreateTexture2D(&record.desc, nullptr, &record.texture)))
            {
                LogFail(L"深度ステンシルテクスチャの作成に失敗しました。");
                return false;
            }
            record.dsvDesc = {};
            record.dsvDesc.Format = viewFormat;
            // The || is evaluated before the ?:, so either condition alone picks the one-sample
            // view. A depth-stencil with 4 samples gets TEXTURE2DMS; a shadow map gets TEXTURE2D
            // whatever its count.
            record.dsvDesc.ViewDimension = alwaysSingle || record.desc.SampleDesc.Count < 2
                                               ? D3D11_DSV_DIMENSION_TEXTURE2D
                                               : D3D11_DSV_DIMENSION_TEXTURE2DMS;
            if (FAILED(device->CreateDepthStencilView(record.texture.Get(), &record.dsvDesc, &record.depthStencilView)))
            {
                LogFail(L"深度ステンシルビューの作成に失敗しました。");
                return false;
            }
            return true;
        }

        void BuildDepthStencil(TextureData11& record, ID3D11Device* device, Size size, TextureFormat format,
                               uint32 sampleCount, uint32 sampleQuality)
        {
            record.desc = TextureDesc(size.width, size.height, 1, format, sampleCount, sampleQuality,
                                      D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL);
            // No shader view follows, so the depth view alone completes the record; the texture is
            // bound as depth-stencil only and cannot be sampled.
            record.initialized = BuildDepth(record, device, record.desc.Format, false);
        }

        void BuildShadowDepth(TextureData11& record, ID3D11Device* device, Size size, TextureFormat textureFormat,
                              TextureFormat depthViewFormat, TextureFormat shaderViewFormat)
        {
            // Three formats are needed because the same memory is seen as depth and as colour.
            // Direct3D asks for a typeless storage format here, for example R32_TYPELESS with
            // D32_FLOAT for the depth view and R32_FLOAT for the shader view.
            record.desc = TextureDesc(size.width, size.height, 1, textureFormat, 1, 0, D3D11_USAGE_DEFAULT,
                                      BindDepthAndShader);
            if (BuildDepth(record, device, static_cast<DXGI_FORMAT>(depthViewFormat), true))
            {
                FinishWithShaderView(device, record, static_cast<DXGI_FORMAT>(shaderViewFormat));
            }
        }

        // The pixel format a creation mode asks for.
        DXGI_FORMAT ModeFormat(TextureCreateMode mode)
        {
            // The bytes are uploaded unchanged in both cases; the sRGB format makes the sampler
            // convert colours to linear when a shader reads them.
            return mode == TextureCreateMode::UnormSRGB || mode == TextureCreateMode::MippedUnormSRGB
                       ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB
                       : DXGI_FORMAT_R8G8B8A8_UNORM;
        }

        bool ModeIsMipped(TextureCreateMode mode)
        {
            return mode == TextureCreateMode::MippedUnorm || mode == TextureCreateMode::MippedUnormSRGB;
        }

        // An immutable, sampled texture from RGBA8 levels.
        void BuildFromLevels(TextureData11& record, ID3D11Device* device, const std::vector<const Image*>& levels,
                             DXGI_FORMAT format)
        {
            // One entry per mip level, level 0 first, which is the order Direct3D expects. levels
            // must not be empty, and its images must live until CreateTexture2D has copied them.
            std::vector<D3D11_SUBRESOURCE_DATA> initial(levels.size());
            for (std::size_t i = 0; i < levels.size(); ++i)
            {
                initial[i].pSysMem = levels[i]->data();
                initial[i].SysMemPitch = levels[i]->width() * 4;
            }
            record.desc = TextureDesc(levels[0]->width(), levels[0]->height(), static_cast<uint32>(levels.size()),
                                      static_cast<TextureFormat>(format), 1, 0, D3D11_USAGE_IMMUTABLE,
                                      D3D11_BIND_SHADER_RESOURCE);
            if (FAILED(device->CreateTexture2D(&record.desc, initial.data(), &record.texture)))
            {
                LogFail(levels.size() == 1 ? L"failed: CreateTexture2D" : L"failed: mipped CreateTexture2D");
                return;
            }
            FinishWithShaderView(device, record, format);
        }

        TextureData11::Pointer Finished(TextureData11::Pointer record)
        {
            // Gives the creators one rule: a caller gets a complete record or null. A dropped
            // record releases whatever part was made.
            return record->initialized ? record : nullptr;
        }

        // The part of rect inside a width x height texture; false when nothing is left.
        struct Clipped
        {
            // Corner and size in texels. After a successful ClipRect() x0 + width and y0 + height
            // stay within the texture, which the row offsets further down rely on.
            uint32 x0 = 0, y0 = 0, width = 0, height = 0;
        };

        bool ClipRect(const Rect& rect, uint32 width, uint32 height, Clipped& out)
        {
            // Works in int64 so that rect.x + rect.w cannot overflow. For a 32 x 32 texture and a
            // rect at (-4, 10) sized 12 x 30, x0 is 0 and w is min(32, 8) - 0 = 8, while y0 is 10
            // and h is min(32, 40) - 10 = 22.
            const int64 x0 = std::max<int64>(0, rect.x);
            const int64 y0 = std::max<int64>(0, rect.y);
            const int64 w = std::min<int64>(width, int64(rect.x) + rect.w) - x0;
            const int64 h = std::min<int64>(height, int64(rect.y) + rect.h) - y0;
            // Either side at or below zero is empty, whatever the sign of the area.
            if (w <= 0 || h <= 0)
            {
                return false;
            }
            out = {uint32(x0), uint32(y0), uint32(w), uint32(h)};
            return true;
        }

        // With DO_NOT_WAIT a Map fails at once while the GPU still uses the staging texture. So a
        // false from the writing methods with wait unset can just mean busy, and the caller may
        // try again.
        UINT MapFlags(bool wait) { return wait ? 0 : D3D11_MAP_FLAG_DO_NOT_WAIT; }

        // Maps the staging copy for writing and hands writeRows its memory and row pitch; false when
        // the map fails or its rows are narrower than minimumPitch bytes.
        template <class WriteRows>
        bool WriteStaging(ID3D11DeviceContext* context, ID3D11Texture2D* staging, bool wait, std::size_t minimumPitch,
                          WriteRows&& writeRows)
        {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            // MAP_WRITE, unlike a discarding map, keeps what the staging texture held, so a region
            // write leaves the other texels as they were.
            if (FAILED(context->Map(staging, 0, D3D11_MAP_WRITE, MapFlags(wait), &mapped)))
            {
                return false;
            }
            // The driver chooses the row pitch; it may be wider than asked but must hold a whole
            // row. Past the successful Map every exit has to unmap, because a mapped texture
            // cannot be the source of a copy.
            if (mapped.RowPitch < minimumPitch)
            {
                context->Unmap(staging, 0);
                return false;
            }
            writeRows(static_cast<uint8*>(mapped.pData), std::size_t(mapped.RowPitch));
            context->Unmap(staging, 0);
            return true;
        }

        void CopyBox(ID3D11DeviceContext* context, const TextureData11& record, const Clipped& c)
        {
            // The right, bottom and back edges are exclusive, so a depth of one slice is 0 to 1.
            // With x0 2 and width 4 the box runs from 2 to 6. The same corner is used in source
            // and target, which keeps both textures aligned.
            const D3D11_BOX box{c.x0, c.y0, 0, c.x0 + c.width, c.y0 + c.height, 1};
            context->CopySubresourceRegion(record.texture.Get(), 0, c.x0, c.y0, 0, record.stagingTexture.Get(), 0,
                                           &box);
        }

        void FillTexels(uint8* row, uint32 count, const void* pixel, uint32 pixelSize)
        {
            for (uint32 i = 0; i < count; ++i, row += pixelSize)
            {
                std::memcpy(row, pixel, pixelSize);
            }
        }
    }

    // Halves both sides until one of them reaches 1: 8 x 4 goes to 4 x 2 and 2 x 1, which makes 3
    // levels. A 256 x 1 image has 1 level, so the chain can be shorter than the full one Direct3D
    // allows.
    uint32 MipLevelCount(int32 width, int32 height) noexcept
    {
        uint32 levels = 1;
        while (width > 1 && height > 1)
        {
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
            ++levels;
        }
        return levels;
    }

    ColorF GammaCorrected(const ColorF& color, double g) noexcept
    {
        if (g == 0.0)
        {
            return {0.0, 0.0, 0.0, color.a};
        }
        // Raises to 1/g, so 0.4545 gives an exponent of 2.2 and turns display gamma into linear:
        // 0.5 becomes about 0.218. A g above 1 brightens values between 0 and 1. Alpha passes
        // through unchanged.
        const double e = 1.0 / g;
        return {std::pow(color.r, e), std::pow(color.g, e), std::pow(color.b, e), color.a};
    }

    // Decides in clearRT() whether a colour is converted first; a format not listed takes the
    // colour as given.
    bool IsSRGBFormat(DXGI_FORMAT format) noexcept
    {
        switch (format)
        {
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_BC1_UNORM_SRGB:
        case DXGI_FORMAT_BC2_UNORM_SRGB:
        case DXGI_FORMAT_BC3_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        case DXGI_FORMAT_BC7_UNORM_SRGB:
            return true;
        default:
            return false;
        }
    }

    TextureData11::TextureData11(TextureData11&& other) noexcept { *this = std::move(other); }

    TextureData11& TextureData11::operator=(TextureData11&& other) noexcept
    {
        // Without this test a self-assignment would unload the very objects it is about to move.
        if (this != &other)
        {
            unload();
            texture = std::move(other.texture);
            stagingTexture = std::move(other.stagingTexture);
            renderTargetView = std::move(other.renderTargetView);
            depthStencilView = std::move(other.depthStencilView);
            shaderResourceView = std::move(other.shaderResourceView);
            desc = other.desc;
            rtvDesc = other.rtvDesc;
            dsvDesc = other.dsvDesc;
            srvDesc = other.srvDesc;
            initialized = other.initialized;
            // The descriptions and initialized are plain copies, so the source would still claim
            // to be a complete texture; unloading it leaves an empty record.
            other.unload();
        }
        return *this;
    }

    TextureData11::~TextureData11() { unload(); }

    void TextureData11::unload()
    {
        // Views before the textures they look at.
        shaderResourceView.Reset();
        depthStencilView.Reset();
        renderTargetView.Reset();
        stagingTexture.Reset();
        texture.Reset();
        desc = {};
        rtvDesc = {};
        dsvDesc = {};
        srvDesc = {};
        initialized = false;
    }

    TextureData11::Pointer TextureData11::CreateBackBuffer(ID3D11Device* device, IDXGISwapChain* swapChain)
    {
        // This and the next three creators follow one pattern: an empty record, the Build helper
        // that fills it and logs a failure, and Finished() to drop it if incomplete. The same
        // helpers serve the resize and reload methods below.
        auto record = std::make_shared<TextureData11>();
        BuildBackBuffer(*record, device, swapChain);
        return Finished(std::move(record));
    }

    TextureData11::Pointer TextureData11::CreateRenderTexture(ID3D11Device* device, Size size, TextureFormat format,
                                                              uint32 sampleCount, uint32 sampleQuality)
    {
        auto record = std::make_shared<TextureData11>();
        BuildRenderTexture(*record, device, size, format, sampleCount, sampleQuality);
        return Finished(std::move(record));
    }

    TextureData11::Pointer TextureData11::CreateDepthStencil(ID3D11Device* device, Size size, TextureFormat format,
                                                             uint32 sampleCount, uint32 sampleQuality)
    {
        auto record = std::make_shared<TextureData11>();
        BuildDepthStencil(*record, device, size, format, sampleCount, sampleQuality);
        return Finished(std::move(record));
    }

    TextureData11::Pointer TextureData11::CreateShadowDepth(ID3D11Device* device, Size size, TextureFormat textureFormat,
                                                            TextureFormat depthViewFormat,
                                                            TextureFormat shaderViewFormat)
    {
        auto record = std::make_shared<TextureData11>();
        BuildShadowDepth(*record, device, size, textureFormat, depthViewFormat, shaderViewFormat);
        return Finished(std::move(record));
    }

    TextureData11::Pointer TextureData11::CreateImmutable(ID3D11Device* device, uint32 width, uint32 height,
                                                          const void* data, std::size_t dataSize, uint32 rowPitch,
                                                          TextureFormat format)
    {
        auto record = NewFilledTexture(device, width, height, data, dataSize, rowPitch, format, D3D11_USAGE_IMMUTABLE);
        if (!record)
        {
            return nullptr;
        }
        FinishWithShaderView(device, *record, record->desc.Format);
        return Finished(std::move(record));
    }

    TextureData11::Pointer TextureData11::CreateFromLevels(ID3D11Device* device, const std::vector<Image>& levels,
                                                           TextureCreateMode mode)
    {
        if (levels.empty() || std::any_of(levels.begin(), levels.end(), [](const Image& i) { return i.isEmpty(); }))
        {
            return nullptr;
        }
        // An unmipped mode uses level 0 alone, however many are given. A mipped mode takes at most
        // MipLevelCount() levels: for 8 x 4, five levels are cut to 3, while two stay two.
        std::size_t count = 1;
        if (ModeIsMipped(mode))
        {
            count = std::min<std::size_t>(levels.size(), MipLevelCount(levels[0].width(), levels[0].height()));
        }
        std::vector<const Image*> used;
        for (std::size_t i = 0; i < count; ++i)
        {
            used.push_back(&levels[i]);
        }
        auto record = std::make_shared<TextureData11>();
        BuildFromLevels(*record, device, used, ModeFormat(mode));
        return Finished(std::move(record));
    }

    TextureData11::Pointer TextureData11::CreateFromImage(ID3D11Device* device, const Image& image,
                                                          TextureCreateMode mode)
    {
        if (image.isEmpty())
        {
            return nullptr;
        }
        std::vector<Image> halved;
        std::vector<const Image*> levels{&image};
        if (ModeIsMipped(mode))
        {
            const uint32 count = MipLevelCount(image.width(), image.height());
            halved.reserve(count - 1);
            for (uint32 i = 1; i < count; ++i)
            {
                // Each level is made from the one before it, not from the original. An 8 x 4 image
                // has 3 levels, so 2 are added here.
                halved.push_back((i == 1 ? image : halved.back()).halved());
            }
            // Pointers are gathered after the loop above has finished, since a vector that grows
            // may move its images and leave earlier pointers dangling.
            for (const Image& level : halved)
            {
                levels.push_back(&level);
            }
        }
        auto record = std::make_shared<TextureData11>();
        BuildFromLevels(*record, device, levels, ModeFormat(mode));
        return Finished(std::move(record));
    }

    TextureData11::Pointer TextureData11::CreateDynamic(ID3D11Device* device, uint32 width, uint32 height,
                                                        const void* data, std::size_t dataSize, uint32 rowPitch,
                                                        TextureFormat format)
    {
        auto record = NewFilledTexture(device, width, height, data, dataSize, rowPitch, format, D3D11_USAGE_DEFAULT);
        if (!record)
        {
            return nullptr;
        }
        // The staging copy through which the texture's regions are written.
        D3D11_TEXTURE2D_DESC stagingDesc = record->desc;
        // Size, format and level count are taken over unchanged, as CopyResource in fill() needs
        // matching textures. Staging usage allows no bind flags, so they are cleared.
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        stagingDesc.BindFlags = 0;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        const D3D11_SUBRESOURCE_DATA initial{data, rowPitch, 0};
        const HRESULT hr = device->CreateTexture2D(&stagingDesc, data ? &initial : nullptr, &record->stagingTexture);
        if (FAILED(hr))
        {
            LogFailWithCode(L"fail: CreateTexture2D D3D11_USAGE_STAGING. Error code: ", hr);
            return nullptr;
        }
        FinishWithShaderView(device, *record, record->desc.Format);
        return Finished(std::move(record));
    }

    bool TextureData11::reloadBackBuffer(ID3D11Device* device, IDXGISwapChain* swapChain)
    {
        // The record object stays where it is and only its contents change. The move also happens
        // after a failed build: the old texture is then gone and false is returned, so the record
        // must not be drawn to until a later reload succeeds.
        TextureData11 rebuilt;
        BuildBackBuffer(rebuilt, device, swapChain);
        *this = std::move(rebuilt);
        return initialized;
    }

    bool TextureData11::resizeRenderTexture(ID3D11Device* device, Size size, TextureFormat format, uint32 sampleCount,
                                            uint32 sampleQuality)
    {
        // Old and new texture exist side by side until the move, so a resize briefly needs memory
        // for both. The other resize methods work alike.
        TextureData11 rebuilt;
        BuildRenderTexture(rebuilt, device, size, format, sampleCount, sampleQuality);
        *this = std::move(rebuilt);
        return initialized;
    }

    bool TextureData11::resizeDepthStencil(ID3D11Device* device, Size size, TextureFormat format, uint32 sampleCount,
                                           uint32 sampleQuality)
    {
        TextureData11 rebuilt;
        BuildDepthStencil(rebuilt, device, size, format, sampleCount, sampleQuality);
        *this = std::move(rebuilt);
        return initialized;
    }

    bool TextureData11::resizeShadowDepth(ID3D11Device* device, Size size, TextureFormat textureFormat,
                                          TextureFormat depthViewFormat, TextureFormat shaderViewFormat)
    {
        TextureData11 rebuilt;
        BuildShadowDepth(rebuilt, device, size, textureFormat, depthViewFormat, shaderViewFormat);
        *this = std::move(rebuilt);
        return initialized;
    }

    void TextureData11::clearRT(ID3D11DeviceContext* context, const ColorF& color) const
    {
        // The view stores linear values into sRGB targets; the caller's colour is display gamma.
        const ColorF c = IsSRGBFormat(desc.Format) ? GammaCorrected(color, 0.45454545454545453) : color;
        // Direct3D takes four floats in red, green, blue, alpha order. For an sRGB target a grey
        // of 0.5 arrives here as about 0.218, and the view's encoding stores it as roughly 0.5
        // again.
        const float rgba[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
        context->ClearRenderTargetView(renderTargetView.Get(), rgba);
    }

    void TextureData11::clearDS(ID3D11DeviceContext* context, const Optional<float>& depth,
                                const Optional<uint8>& stencil) const
    {
        // A value that is absent leaves its part of the buffer untouched. With depth 1 and no
        // stencil just the depth flag is set, and the 0 passed for stencil is ignored.
        const UINT flags = (depth ? D3D11_CLEAR_DEPTH : 0) | (stencil ? D3D11_CLEAR_STENCIL : 0);
        if (flags == 0)
        {
            return;
        }
        context->ClearDepthStencilView(depthStencilView.Get(), flags, depth ? *depth : 0.0f, stencil ? *stencil : 0);
    }

    bool TextureData11::fill(ID3D11DeviceContext* context, const void* data, std::size_t dataSize, uint32 rowPitch,
                             TextureFormat format, bool wait)
    {
        // Of the creators only CreateDynamic() makes a staging texture, so the other kinds are
        // refused here. data has to cover the full height at the given pitch.
        if (!stagingTexture || !data || static_cast<DXGI_FORMAT>(format) != desc.Format ||
            dataSize < std::size_t(rowPitch) * desc.Height)
        {
            return false;
        }
        if (!WriteStaging(context, stagingTexture.Get(), wait, rowPitch, [&](uint8* dst, std::size_t pitch) {
            // Equal pitches allow a single copy. If the source pitch is 40 and the mapped one 64,
            // row 2 goes from byte 80 to byte 128.
            if (pitch == rowPitch)
            {
                std::memcpy(dst, data, std::size_t(rowPitch) * desc.Height);
            }
            else
            {
                const auto* src = static_cast<const uint8*>(data);
                for (uint32 y = 0; y < desc.Height; ++y)
                {
                    std::memcpy(dst + std::size_t(y) * pitch, src + std::size_t(y) * rowPitch, rowPitch);
                }
            }
        }))
        {
            return false;
        }
        // Runs after WriteStaging() has unmapped the texture. The GPU does the copy in command
        // order, so draws issued earlier still see the old content.
        context->CopyResource(texture.Get(), stagingTexture.Get());
        return true;
    }

    bool TextureData11::fillSolid(ID3D11DeviceContext* context, const void* pixel, uint32 pixelSize, bool wait)
    {
        if (!stagingTexture)
        {
            return false;
        }
        // Rows are written texel by texel over the width, leaving the padding alone. pixelSize has
        // to be the texel size of the texture's format, and pixel must point to that many bytes.
        if (!WriteStaging(context, stagingTexture.Get(), wait, pixelSize * desc.Width, [&](uint8* dst, std::size_t pitch) {
            for (uint32 y = 0; y < desc.Height; ++y)
            {
                FillTexels(dst + std::size_t(y) * pitch, desc.Width, pixel, pixelSize);
            }
        }))
        {
            return false;
        }
        context->CopyResource(texture.Get(), stagingTexture.Get());
        return true;
    }

    bool TextureData11::fillRegion(ID3D11DeviceContext* context, const void* data, std::size_t dataSize,
                                   uint32 pixelSize, uint32 rowPitch, const Rect& rect, bool wait)
    {
        if (!stagingTexture || !data)
        {
            return false;
        }
        // A region that starts beyond the right or bottom edge has nothing to write, which counts
        // as success. This comes before the layout check, so the sizes of data are not examined
        // then.
        if (rect.x > int64(desc.Width) || rect.y > int64(desc.Height))
        {
            return true;
        }
        // data must describe an image as large as the whole texture. The zero tests come first
        // because both values are divisors. Integer division lets a little padding through: at
        // width 10 and 4 bytes per texel, pitches 40 to 43 pass and 44 does not.
        if (pixelSize == 0 || rowPitch == 0 || rowPitch / pixelSize != desc.Width || dataSize / rowPitch != desc.Height)
        {
            return false;
        }
        Clipped c;
        if (!ClipRect(rect, desc.Width, desc.Height, c))
        {
            return true;
        }
        if (!WriteStaging(context, stagingTexture.Get(), wait, pixelSize * desc.Width, [&](uint8* dst, std::size_t pitch) {
            const auto* src = static_cast<const uint8*>(data);
            for (uint32 i = 0; i < c.height; ++i)
            {
                const uint32 y = c.y0 + i;
                // Source and target use the same texel position, each with its own pitch, since
                // data covers the whole texture and not just rect.
                std::memcpy(dst + pitch * y + std::size_t(pixelSize) * c.x0,
                            src + std::size_t(rowPitch) * y + std::size_t(pixelSize) * c.x0,
                            std::size_t(c.width) * pixelSize);
            }
        }))
        {
            return false;
        }
        CopyBox(context, *this, c);
        return true;
    }

    bool TextureData11::fillRegionSolid(ID3D11DeviceContext* context, const void* pixel, uint32 pixelSize,
                                        const Rect& rect, bool wait)
    {
        if (!stagingTexture)
        {
            return false;
        }
        if (rect.x > int64(desc.Width) || rect.y > int64(desc.Height))
        {
            return true;
        }
        Clipped c;
        if (!ClipRect(rect, desc.Width, desc.Height, c))
        {
            return true;
        }
        if (!WriteStaging(context, stagingTexture.Get(), wait, pixelSize * desc.Width, [&](uint8* dst, std::size_t pitch) {
            for (uint32 i = 0; i < c.height; ++i)
            {
                // Starts each row at the clipped left edge: for x0 3 and 4-byte texels that is 12
                // bytes in.
                FillTexels(dst + pitch * (c.y0 + i) + std::size_t(pixelSize) * c.x0, c.width, pixel, pixelSize);
            }
        }))
        {
            return false;
        }
        CopyBox(context, *this, c);
        return true;
    }

    // Here src starts with the top-left texel of rect, unlike the full-size image that
    // fillRegion() takes. Its length is not passed, so the caller must supply rows for the whole
    // rect, including the parts that are clipped away.
    bool TextureData11::writeRegion(ID3D11DeviceContext* context, const void* src, uint32 srcRowPitch,
                                    uint32 pixelSize, const Rect& rect, bool wait)
    {
        if (!stagingTexture || !src)
        {
            return false;
        }
        Clipped c;
        if (!ClipRect(rect, desc.Width, desc.Height, c))
        {
            return true;
        }
        if (!WriteStaging(context, stagingTexture.Get(), wait, pixelSize * desc.Width, [&](uint8* dst, std::size_t pitch) {
            // Skips the source rows and texels that clipping removed. For a rect at (-4, -2), c.x0
            // and c.y0 are 0, so reading starts 2 rows down and 4 texels in. The unsigned
            // subtraction gives these differences because c.x0 is never below rect.x, nor c.y0
            // below rect.y.
            const auto* from = static_cast<const uint8*>(src) + std::size_t(srcRowPitch) * (c.y0 - rect.y) +
                               std::size_t(pixelSize) * (c.x0 - rect.x);
            auto* to = dst + pitch * c.y0 + std::size_t(pixelSize) * c.x0;
            for (uint32 i = 0; i < c.height; ++i)
            {
                std::memcpy(to + pitch * i, from + std::size_t(srcRowPitch) * i,
                            std::size_t(c.width) * pixelSize);
            }
        }))
        {
            return false;
        }
        CopyBox(context, *this, c);
        return true;
    }

    namespace
    {
        // Bytes per texel of the formats a texture can be saved as DDS in; 0 for the others.
        uint32 SavedTexelSize(DXGI_FORMAT format) noexcept
        {
            // saveDDS() only tests for 0. A format added here needs its own case in the switch
            // there too, or it would be read as an RGBA8 image.
            switch (format)
            {
            case DXGI_FORMAT_R32G32B32A32_FLOAT: return 16;
            case DXGI_FORMAT_R16G16B16A16_FLOAT:
            case DXGI_FORMAT_R32G32_FLOAT: return 8;
            case DXGI_FORMAT_R8G8B8A8_UNORM:
            case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            case DXGI_FORMAT_R16G16_FLOAT:
            case DXGI_FORMAT_R32_FLOAT: return 4;
            case DXGI_FORMAT_R16_FLOAT: return 2;
            default: return 0;
            }
        }

        // The mapped rows, without their padding, as a grid of Element.
        template <class Element>
        bool EncodeMapped(const D3D11_MAPPED_SUBRESOURCE& mapped, uint32 width, uint32 height,
                          bool (*encode)(const ddsIO::Grid<Element>&, IWriter&), MemoryWriter& writer)
        {
            ddsIO::Grid<Element> grid;
            grid.width = width;
            grid.height = height;
            grid.elements.resize(std::size_t(width) * height);
            // Row size without padding: 10 texels of 2 bytes make 20, while the mapped pitch may
            // be 64. Element must have the size of a texel, which the choice of encoder fixes.
            const std::size_t row = std::size_t(width) * sizeof(Element);
            const uint8* src = static_cast<const uint8*>(mapped.pData);
            uint8* dst = reinterpret_cast<uint8*>(grid.elements.data());
            if (mapped.RowPitch == row)
            {
                std::memcpy(dst, src, row * height);
            }
            else
            {
                for (uint32 y = 0; y < height; ++y)
                {
                    std::memcpy(dst + row * y, src + std::size_t(mapped.RowPitch) * y, row);
                }
            }
            return encode(grid, writer);
        }

        bool EncodeMappedImage(const D3D11_MAPPED_SUBRESOURCE& mapped, uint32 width, uint32 height,
                               MemoryWriter& writer)
        {
            Image image(static_cast<int32>(width), static_cast<int32>(height));
            if (image.isEmpty())
            {
                return false;
            }
            const uint8* src = static_cast<const uint8*>(mapped.pData);
            for (uint32 y = 0; y < height; ++y)
            {
                std::memcpy(image[y], src + std::size_t(mapped.RowPitch) * y, image.stride());
            }
            return ddsIO::Encode(image, writer, DDSFormat::Uncompressed);
        }
    }

    bool TextureData11::saveDDS(ID3D11Device* device, ID3D11DeviceContext* context, const String& path) const
    {
        if (!texture || path.empty() || !device || !context)
        {
            return false;
        }
        if (SavedTexelSize(desc.Format) == 0)
        {
            LogFail(L"TextureData11::saveDDS() : 保存に対応していないフォーマットです。");
            return false;
        }
        // A multisampled texture cannot be copied into a one-sample staging texture.
        if (desc.SampleDesc.Count > 1)
        {
            LogFail(L"TextureData11::saveDDS() : マルチサンプルのテクスチャは保存できません。");
            return false;
        }
        // A temporary staging texture with read access is made for each save; the one of a dynamic
        // record is open for writing only, and the other creators make none.
        D3D11_TEXTURE2D_DESC stagingDesc{};
        stagingDesc.Width = desc.Width;
        stagingDesc.Height = desc.Height;
        stagingDesc.MipLevels = 1;
        stagingDesc.ArraySize = 1;
        stagingDesc.Format = desc.Format;
        stagingDesc.SampleDesc.Count = 1;
        stagingDesc.SampleDesc.Quality = 0;
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        stagingDesc.BindFlags = 0;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> staging;
        if (FAILED(device->CreateTexture2D(&stagingDesc, nullptr, &staging)))
        {
            LogFail(L"TextureData11::saveDDS() : device->CreateTexture2D() failed.");
            return false;
        }
        // Level 0 only: a chain or an array would not match the one-level staging texture.
        if (desc.MipLevels == 1 && desc.ArraySize == 1)
        {
            context->CopyResource(staging.Get(), texture.Get());
        }
        else
        {
            context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture.Get(), 0, nullptr);
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without the no-wait flag, Map blocks until the GPU has finished the copy just issued.
        if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
        {
            LogFail(L"TextureData11::saveDDS() : context->Map) failed.");
            return false;
        }
        MemoryWriter writer;
        bool encoded = false;
        const uint32 w = desc.Width;
        const uint32 h = desc.Height;
        // Building the grid or image may run out of memory. Catching that here lets Unmap() run
        // before the method returns.
        try
        {
            switch (desc.Format)
            {
            case DXGI_FORMAT_R32G32B32A32_FLOAT: encoded = EncodeMapped(mapped, w, h, &ddsIO::EncodeRGBA32F, writer); break;
            case DXGI_FORMAT_R16G16B16A16_FLOAT: encoded = EncodeMapped(mapped, w, h, &ddsIO::EncodeRGBA16F, writer); break;
            case DXGI_FORMAT_R32G32_FLOAT: encoded = EncodeMapped(mapped, w, h, &ddsIO::EncodeRG32F, writer); break;
            case DXGI_FORMAT_R16G16_FLOAT: encoded = EncodeMapped(mapped, w, h, &ddsIO::EncodeRG16F, writer); break;
            case DXGI_FORMAT_R32_FLOAT: encoded = EncodeMapped(mapped, w, h, &ddsIO::EncodeR32F, writer); break;
            case DXGI_FORMAT_R16_FLOAT: encoded = EncodeMapped(mapped, w, h, &ddsIO::EncodeR16F, writer); break;
            default: encoded = EncodeMappedImage(mapped, w, h, writer); break;
            }
        }
        catch (const std::bad_alloc&)
        {
            encoded = false;
        }
        context->Unmap(staging.Get(), 0);
        if (!encoded)
        {
            LogFail(L"TextureData11::saveDDS() : メモリを確保できませんでした。");
            return false;
        }
        const ByteArray bytes = writer.retrieve();
        // The file is written only after the whole DDS exists in memory, so a failed encoding
        // leaves an existing file alone.
        return WriteFileReplacing(path, bytes.data(), bytes.size());
    }
}
