// The limit of this stack: Direct3D 11 with no engine in it. One window, one swap chain, the
// engine's sprite vertex and pixel shaders and its 2D blend state; N moving 32 x 32 quads in one
// dynamic vertex buffer drawn with one call a frame, into a multisampled target resolved into
// the back buffer when more than one sample is asked for.
#include "bench/BenchShared.hpp"

#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <cstring>

using Microsoft::WRL::ComPtr;
using namespace zarn::bench;

namespace
{
    // The size of the window's client area, the back buffer, the multisampled target and the area
    // in which the sprites move; these have to agree.
    constexpr UINT Width = 640, Height = 480;

    // One corner of a quad, 20 bytes without padding. The input layout in createPipeline names the
    // offsets 0, 8 and 16 by hand, so a change here has to be made there too.
    struct Vertex
    {
        float x, y, u, v;
        uint32_t colour;
    };

    // The compiled shader carried as FILE resource number.
    bool ShaderBytes(int number, const void** data, SIZE_T* size)
    {
        // A null module means the program's own executable. When the resource is missing, data
        // becomes null and size 0, and the result is false.
        HRSRC info = ::FindResourceW(nullptr, MAKEINTRESOURCEW(number), L"FILE");
        // The bytes stay mapped as long as the program is loaded, so nothing is released and the
        // pointer can be used after the return.
        HGLOBAL handle = info ? ::LoadResource(nullptr, info) : nullptr;
        *data = handle ? ::LockResource(handle) : nullptr;
        *size = info ? ::SizeofResource(nullptr, info) : 0;
        return *data != nullptr;
    }

    LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        // Closing the window destroys it through the default handling, and this puts WM_QUIT in
        // the queue. The next frame() finds it and returns false, which ends the measurement.
        if (message == WM_DESTROY)
            ::PostQuitMessage(0);
        return ::DefWindowProcW(window, message, w, l);
    }

    // The device, its fixed pipeline and the buffers for one number of sprites. The calls go in
    // order: create once, reserve for a count, then frame as often as wanted; a new count needs a
    // new reserve first. A false from any of them means that the step failed, or for frame also
    // that the window was closed.
    class Limit
    {
    public:
        bool create(UINT samples)
        {
            const WNDCLASSEXW windowClass{ sizeof(WNDCLASSEXW), 0, WindowProc, 0, 0, ::GetModuleHandleW(nullptr),
                                           nullptr, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr,
                                           L"ZarnetLimit", nullptr };
            ::RegisterClassExW(&windowClass);
            // The rectangle is grown by the frame and title bar so that the client area, not the
            // window, is 640 x 480. The back buffer then fits it without scaling.
            RECT rect{ 0, 0, LONG(Width), LONG(Height) };
            ::AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
            m_window = ::CreateWindowExW(0, L"ZarnetLimit", L"ZarnetLimit", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                         CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                         nullptr, ::GetModuleHandleW(nullptr), nullptr);
            if (!m_window)
                return false;
            ::ShowWindow(m_window, SW_SHOW);

            DXGI_SWAP_CHAIN_DESC desc{};
            desc.BufferDesc.Width = Width;
            desc.BufferDesc.Height = Height;
            desc.BufferDesc.RefreshRate = { 0, 1 };
            desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            // The back buffer itself keeps one sample. Multisampling takes place in a target of
            // its own, which is resolved into this one.
            desc.SampleDesc = { 1, 0 };
            desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            desc.BufferCount = 1;
            desc.OutputWindow = m_window;
            desc.Windowed = TRUE;
            desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
            // The sole level asked for, and on a hardware device, so a machine without either
            // fails here and gets no slower substitute.
            const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
            if (FAILED(::D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                                                       D3D11_SDK_VERSION, &desc, &m_swapChain, &m_device, nullptr,
                                                       &m_context)))
                return false;
            ComPtr<ID3D11Texture2D> backBuffer;
            m_swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer));
            m_device->CreateRenderTargetView(backBuffer.Get(), nullptr, &m_backBufferView);
            // The texture is kept beside its view because the resolve in frame() takes the
            // texture.
            m_backBuffer = backBuffer;
            // Has to be set before createPipeline, which reads it for the rasteriser state.
            m_samples = samples;
            if (samples > 1)
            {
                // Size and format equal the back buffer's, as a resolve requires. A sample count
                // that the device does not support makes the creation fail.
                const D3D11_TEXTURE2D_DESC target{ Width, Height, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, { samples, 0 },
                                                   D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0 };
                if (FAILED(m_device->CreateTexture2D(&target, nullptr, &m_multisampled)))
                    return false;
                m_device->CreateRenderTargetView(m_multisampled.Get(), nullptr, &m_sceneView);
            }
            else
            {
                // With one sample the scene view is the back buffer's own view, so drawing goes
                // straight there and frame() needs no second path for its target.
                m_sceneView = m_backBufferView;
            }
            return createPipeline();
        }

        bool createPipeline()
        {
            const void* vs = nullptr;
            const void* ps = nullptr;
            SIZE_T vsSize = 0, psSize = 0;
            // The vertex shader's bytes serve twice: for the shader, and below for the input
            // layout, which Direct3D checks against the shader's inputs.
            if (!ShaderBytes(64700, &vs, &vsSize) || !ShaderBytes(64802, &ps, &psSize))
                return false;
            if (FAILED(m_device->CreateVertexShader(vs, vsSize, nullptr, &m_vs))
                || FAILED(m_device->CreatePixelShader(ps, psSize, nullptr, &m_ps)))
                return false;
            const D3D11_INPUT_ELEMENT_DESC layout[] = {
                { "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 },
                { "TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0 },
                { "COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0 },
            };
            if (FAILED(m_device->CreateInputLayout(layout, 3, vs, vsSize, &m_layout)))
                return false;

            // The engine's 2D blend: colour by source alpha over the target, the target's alpha kept.
            D3D11_BLEND_DESC blend{};
            // A source of 1.0 with alpha 0.5 over a target of 0.2 gives 0.5 * 1.0 + 0.5 * 0.2 =
            // 0.6. For alpha the factors are zero and one, so the target's value stays.
            blend.RenderTarget[0] = { TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                                      D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD,
                                      D3D11_COLOR_WRITE_ENABLE_ALL };
            D3D11_RASTERIZER_DESC raster{};
            raster.FillMode = D3D11_FILL_SOLID;
            // Without culling, the winding of the two triangles of a quad does not matter.
            raster.CullMode = D3D11_CULL_NONE;
            // Has to be set by hand, because the zeroed description would turn depth clipping off.
            raster.DepthClipEnable = TRUE;
            raster.MultisampleEnable = m_samples > 1;
            D3D11_SAMPLER_DESC sampler{};
            sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
            // Clamping keeps the linear filter from mixing in texels of the opposite edge at the
            // sprite's border.
            sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
            sampler.MaxLOD = D3D11_FLOAT32_MAX;
            if (FAILED(m_device->CreateBlendState(&blend, &m_blend))
                || FAILED(m_device->CreateRasterizerState(&raster, &m_raster))
                || FAILED(m_device->CreateSamplerState(&sampler, &m_sampler)))
                return false;

            const std::vector<uint32_t> texels = SpriteTexels();
            const D3D11_TEXTURE2D_DESC texture{ 32, 32, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, { 1, 0 },
                                                D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0 };
            // The data must come with the creation, since an immutable texture cannot be written
            // later. A row is 32 * 4 = 128 bytes.
            const D3D11_SUBRESOURCE_DATA initial{ texels.data(), 32 * 4, 0 };
            // A local reference is enough: the view made from the texture keeps it alive after the
            // return.
            ComPtr<ID3D11Texture2D> spriteTexture;
            if (FAILED(m_device->CreateTexture2D(&texture, &initial, &spriteTexture))
                || FAILED(m_device->CreateShaderResourceView(spriteTexture.Get(), nullptr, &m_texture)))
                return false;

            // Pixels to clip space, as the engine's frame projection: c0 = (2/w, 0, -1, 1), c1 = (0, -2/h, 0, 1).
            const float transform[8] = { 2.0f / Width, 0.0f, -1.0f, 1.0f, 0.0f, -2.0f / Height, 0.0f, 1.0f };
            // The eight floats make 32 bytes, which meets the rule that a constant buffer's size
            // is a multiple of 16.
            const D3D11_BUFFER_DESC constants{ sizeof(transform), D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER, 0,
                                               0, 0 };
            const D3D11_SUBRESOURCE_DATA constantData{ transform, 0, 0 };
            return SUCCEEDED(m_device->CreateBuffer(&constants, &constantData, &m_constants));
        }

        // Room for count quads: a dynamic vertex buffer and the quads' fixed indices.
        bool reserve(int count)
        {
            // The old buffers are let go before new ones are made, so those of two counts are not
            // held here together.
            m_vertices.Reset();
            m_indices.Reset();
            m_count = count;
            // A buffer of zero bytes cannot be created. The count of 0 makes frame() skip the
            // drawing, so the empty pointers are not used.
            if (count == 0)
                return true;
            // Four vertices of 20 bytes for each quad: 100000 sprites take 8000000 bytes. Dynamic
            // with write access, because frame() rewrites them all.
            const D3D11_BUFFER_DESC vertices{ UINT(sizeof(Vertex) * 4 * count), D3D11_USAGE_DYNAMIC,
                                              D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 };
            std::vector<uint32_t> indices(std::size_t(count) * 6);
            for (int i = 0; i < count; ++i)
            {
                const uint32_t v = uint32_t(i) * 4;
                // Two triangles that share the edge between corners 1 and 2. Quad 2 starts at
                // vertex 8 and gets 8, 9, 10 and 10, 9, 11. The corner order is the one in which
                // frame() writes them: top left, top right, bottom left, bottom right.
                const uint32_t quad[6] = { v, v + 1, v + 2, v + 2, v + 1, v + 3 };
                std::memcpy(&indices[std::size_t(i) * 6], quad, sizeof(quad));
            }
            // The indices depend on the count alone, so they are written once. They are 32 bits
            // wide because 100000 quads have 400000 vertices, more than 16 bits can number.
            const D3D11_BUFFER_DESC indexDesc{ UINT(indices.size() * 4), D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER,
                                               0, 0, 0 };
            const D3D11_SUBRESOURCE_DATA indexData{ indices.data(), 0, 0 };
            return SUCCEEDED(m_device->CreateBuffer(&vertices, nullptr, &m_vertices))
                   && SUCCEEDED(m_device->CreateBuffer(&indexDesc, &indexData, &m_indices));
        }

        // One frame: the quads written, cleared, drawn with one call, resolved, presented.
        bool frame(const MovingSprites* sprites)
        {
            MSG message;
            // The queue is emptied before each frame, so that the window keeps answering during a
            // long measurement.
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            {
                if (message.message == WM_QUIT)
                    return false;
                ::DispatchMessageW(&message);
            }
            const float background[4] = { 11 / 255.0f, 22 / 255.0f, 33 / 255.0f, 1.0f };
            m_context->ClearRenderTargetView(m_sceneView.Get(), background);
            m_context->OMSetRenderTargets(1, m_sceneView.GetAddressOf(), nullptr);
            const D3D11_VIEWPORT viewport{ 0, 0, float(Width), float(Height), 0, 1 };
            m_context->RSSetViewports(1, &viewport);
            // A null pointer asks for the empty frame: the target is still cleared, resolved when
            // multisampled, and presented, but no buffer is touched.
            if (sprites && m_count > 0)
            {
                D3D11_MAPPED_SUBRESOURCE mapped{};
                // Discarding the old contents lets the driver hand out other memory while the
                // graphics processor still reads the last frame's vertices, so the write need not
                // wait. All the vertices must then be written anew.
                if (FAILED(m_context->Map(m_vertices.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
                    return false;
                auto* v = static_cast<Vertex*>(mapped.pData);
                const float side = MovingSprites::Side;
                // Writes four vertices for each sprite with no check against the buffer, so the
                // sprites passed in must be no more than the count last given to reserve.
                for (const MovingSprites::Sprite& s : sprites->sprites())
                {
                    *v++ = { s.x, s.y, 0, 0, 0xFFFFFFFFu };
                    *v++ = { s.x + side, s.y, 1, 0, 0xFFFFFFFFu };
                    *v++ = { s.x, s.y + side, 0, 1, 0xFFFFFFFFu };
                    *v++ = { s.x + side, s.y + side, 1, 1, 0xFFFFFFFFu };
                }
                // Must come before the draw, as a mapped buffer cannot be read by the pipeline.
                m_context->Unmap(m_vertices.Get(), 0);
                const UINT stride = sizeof(Vertex), offset = 0;
                m_context->IASetVertexBuffers(0, 1, m_vertices.GetAddressOf(), &stride, &offset);
                m_context->IASetIndexBuffer(m_indices.Get(), DXGI_FORMAT_R32_UINT, 0);
                m_context->IASetInputLayout(m_layout.Get());
                m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
                m_context->VSSetShader(m_vs.Get(), nullptr, 0);
                m_context->VSSetConstantBuffers(0, 1, m_constants.GetAddressOf());
                m_context->PSSetShader(m_ps.Get(), nullptr, 0);
                m_context->PSSetShaderResources(0, 1, m_texture.GetAddressOf());
                m_context->PSSetSamplers(0, 1, m_sampler.GetAddressOf());
                m_context->OMSetBlendState(m_blend.Get(), nullptr, 0xFFFFFFFFu);
                m_context->RSSetState(m_raster.Get());
                // Six indices a quad, so 1000 sprites are one call of 6000.
                m_context->DrawIndexed(UINT(m_count) * 6, 0, 0);
            }
            // Averages the samples into the back buffer. It belongs after the draw and before the
            // present, which shows just the back buffer.
            if (m_samples > 1)
                m_context->ResolveSubresource(m_backBuffer.Get(), 0, m_multisampled.Get(), 0,
                                              DXGI_FORMAT_R8G8B8A8_UNORM);
            // A failed present returns false, and the figure being measured becomes 0. A hidden
            // window reports a success code and so does not end the run.
            return SUCCEEDED(m_swapChain->Present(1, 0));
        }

    private:
        HWND m_window = nullptr;
        UINT m_samples = 1;
        // The quads the buffers were made for, which is also the number drawn, whatever the size
        // of the list passed to frame().
        int m_count = 0;
        ComPtr<ID3D11Device> m_device;
        ComPtr<ID3D11DeviceContext> m_context;
        ComPtr<IDXGISwapChain> m_swapChain;
        ComPtr<ID3D11Texture2D> m_backBuffer;
        ComPtr<ID3D11RenderTargetView> m_backBufferView;
        ComPtr<ID3D11Texture2D> m_multisampled;
        // The target that is cleared and drawn into: the multisampled texture's view, or the back
        // buffer's when there is one sample.
        ComPtr<ID3D11RenderTargetView> m_sceneView;
        ComPtr<ID3D11VertexShader> m_vs;
        ComPtr<ID3D11PixelShader> m_ps;
        ComPtr<ID3D11InputLayout> m_layout;
        ComPtr<ID3D11BlendState> m_blend;
        ComPtr<ID3D11RasterizerState> m_raster;
        ComPtr<ID3D11SamplerState> m_sampler;
        ComPtr<ID3D11ShaderResourceView> m_texture;
        ComPtr<ID3D11Buffer> m_constants;
        ComPtr<ID3D11Buffer> m_vertices;
        ComPtr<ID3D11Buffer> m_indices;
    };
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const UINT samples = UINT(std::atoi(Setting("ZARNET_BENCH_LIMIT_SAMPLES", "1").c_str()));
    // The first frame draws one sprite, so that start-up includes the first use of the shaders
    // as the engine's first frame includes its resolve pass.
    Limit limit;
    const MovingSprites first(1, float(Width), float(Height));
    // The setting is held to 4, 2 or 1 samples. The conditions run from left to right, so the
    // first frame comes after the device and the room for its one sprite exist.
    if (!limit.create(samples == 4 ? 4 : samples == 2 ? 2 : 1) || !limit.reserve(1) || !limit.frame(&first))
    {
        // The value tells the stages apart: 1 for set-up or the first frame, 2 for the buffers of
        // a sprite count. Both end the program with exit code 1.
        Report("failed", 1);
        return 1;
    }
    // Read once the first present has returned, the same point at which the engine's benchmark
    // takes its startup_s.
    Report("startup_s", SinceProcessStart());
    Report("samples", samples);
    // The buffer from the first frame still exists here; the null pointer is what keeps the frame
    // empty.
    Report("empty_fps", FramesPerSecond([&] { return limit.frame(nullptr); }));
    for (const int count : SpriteCounts())
    {
        MovingSprites sprites(count, float(Width), float(Height));
        // The buffers are made before the timing starts, so their creation is not part of the
        // frame rate.
        if (!limit.reserve(count))
        {
            Report("failed", 2);
            return 1;
        }
        // Moving the sprites is timed together with drawing them, and a false from frame() ends
        // the measurement with 0.
        const double fps = FramesPerSecond([&] {
            sprites.step();
            return limit.frame(&sprites);
        });
        Report("sprites_per_s_" + std::to_string(count), fps * count);
        // Constant, because frame() puts all the quads into one indexed draw.
        Report("draw_calls_" + std::to_string(count), 1);
    }
    // Written last. The device and its buffers are released after this point, so their release
    // counts as part of the exit measured from it.
    Report("end_clock", WallClock());
    return 0;
}
