// Proves the platform chain the engine stands on: FILE resources of the executable, a Direct3D 11
// device drawing with the project's compiled shaders and read back, and XAudio2 2.8 pulling samples.
#include <windows.h>
#include <d3d11.h>
#include <xaudio2.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace
{
    // The bytes of FILE resource `number` of this executable; empty when there is none.
    std::vector<uint8_t> FileResource(int number)
    {
        // A null module means the running executable. The type is the string "FILE", and the
        // number is passed in place of a name.
        HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(number), L"FILE");
        if (!info)
            return {};
        // The loaded bytes belong to the module and need no freeing. The vector returned is a copy
        // that the caller owns.
        HGLOBAL handle = LoadResource(nullptr, info);
        const auto* data = static_cast<const uint8_t*>(LockResource(handle));
        const DWORD size = SizeofResource(nullptr, info);
        return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
    }

    // An entry point of a library loaded by name.
    template <class Function>
    Function EntryPoint(HMODULE module, const char* name)
    {
        // GetProcAddress gives null for an unknown name and the casts keep it, so callers check
        // the result. Nothing checks Function against the export: its signature and calling
        // convention must match.
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    struct Device
    {
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11DeviceContext> context;
    };

    // A hardware device through d3d11.dll loaded by name, as the engine loads it.
    HRESULT CreateDevice(Device& out)
    {
        // The library is not freed here, because the device and its context run code from it after
        // this function returns.
        HMODULE module = LoadLibraryW(L"d3d11.dll");
        if (!module)
            return HRESULT_FROM_WIN32(GetLastError());
        auto create = EntryPoint<PFN_D3D11_CREATE_DEVICE>(module, "D3D11CreateDevice");
        if (!create)
            return E_NOINTERFACE;
        // The order is the preference: the runtime takes the first level the hardware supports.
        // The count of 3 in the call below must match this array.
        const D3D_FEATURE_LEVEL levels[] = { D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0 };
        D3D_FEATURE_LEVEL level{};
        return create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, D3D11_SDK_VERSION,
                      &out.device, &level, &out.context);
    }

    // Reads one 4-byte pixel. Rows may be padded, so the row offset uses RowPitch and not width *
    // 4: (4, 48) is at 48 * RowPitch + 16. On a little-endian machine red ends up in the lowest
    // byte.
    uint32_t PixelAt(const D3D11_MAPPED_SUBRESOURCE& mapped, int x, int y)
    {
        uint32_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 4, 4);
        return value;
    }
}

TEST(Smoke, CatalogueIsEmbeddedAsUtf16)
{
    const auto catalogue = FileResource(64000);
    // 8158 bytes are the 2-byte mark and 4078 UTF-16 units. A wrong size ends the test before the
    // reads below.
    ASSERT_EQ(catalogue.size(), 8158u);
    // FF FE is the byte order mark of little-endian UTF-16, the form wchar_t has on Windows, so
    // the text after it can be read in place.
    EXPECT_EQ(catalogue[0], 0xFF);
    EXPECT_EQ(catalogue[1], 0xFE);
    // First line "TEST{2}_{1}_{0}" then CR LF.
    const wchar_t* text = reinterpret_cast<const wchar_t*>(catalogue.data() + 2);
    EXPECT_EQ(std::wstring(text, 15), L"TEST{2}_{1}_{0}");
    EXPECT_EQ(text[15], L'\r');
    EXPECT_EQ(text[16], L'\n');
    // A number without a resource has to come back as an empty vector, not as an error.
    EXPECT_TRUE(FileResource(64999).empty());
}

TEST(Smoke, TriangleDrawnWithCompiledShadersReadsBack)
{
    const auto vsCode = FileResource(30000);
    const auto psCode = FileResource(30001);
    ASSERT_GE(vsCode.size(), 4u);
    ASSERT_GE(psCode.size(), 4u);
    // Compiled Direct3D shader bytecode starts with the tag "DXBC"; shader source embedded by
    // mistake fails here.
    EXPECT_EQ(std::memcmp(vsCode.data(), "DXBC", 4), 0);
    EXPECT_EQ(std::memcmp(psCode.data(), "DXBC", 4), 0);

    Device d;
    ASSERT_EQ(CreateDevice(d), S_OK);
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    ASSERT_EQ(d.device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK);
    ASSERT_EQ(d.device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps), S_OK);

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = desc.Height = 64;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> target;
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &target), S_OK);
    ComPtr<ID3D11RenderTargetView> rtv;
    ASSERT_EQ(d.device->CreateRenderTargetView(target.Get(), nullptr, &rtv), S_OK);

    const float colour[4] = { 1.0f, 0.5f, 0.0f, 1.0f };
    D3D11_BUFFER_DESC cbDesc{};
    // Constant buffer sizes must be multiples of 16; the four floats of the colour fill exactly
    // one such block.
    cbDesc.ByteWidth = 16;
    cbDesc.Usage = D3D11_USAGE_DEFAULT;
    cbDesc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA cbData{ colour, 0, 0 };
    ComPtr<ID3D11Buffer> cb;
    ASSERT_EQ(d.device->CreateBuffer(&cbDesc, &cbData, &cb), S_OK);

    D3D11_RASTERIZER_DESC rs{};
    rs.FillMode = D3D11_FILL_SOLID;
    // Without culling the triangle shows whichever way its vertices wind.
    rs.CullMode = D3D11_CULL_NONE;
    rs.DepthClipEnable = TRUE;
    ComPtr<ID3D11RasterizerState> rasterizer;
    ASSERT_EQ(d.device->CreateRasterizerState(&rs, &rasterizer), S_OK);

    const float background[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
    d.context->ClearRenderTargetView(rtv.Get(), background);
    d.context->OMSetRenderTargets(1, rtv.GetAddressOf(), nullptr);
    D3D11_VIEWPORT viewport{ 0, 0, 64, 64, 0, 1 };
    // A new context has no viewport and would draw nothing; this one covers the whole 64 x 64
    // target.
    d.context->RSSetViewports(1, &viewport);
    d.context->RSSetState(rasterizer.Get());
    d.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    d.context->VSSetShader(vs.Get(), nullptr, 0);
    d.context->PSSetShader(ps.Get(), nullptr, 0);
    d.context->PSSetConstantBuffers(0, 1, cb.GetAddressOf());
    // No input layout or vertex buffer is bound, so the vertex shader has to make its three
    // positions from the vertex index.
    d.context->Draw(3, 0);

    // The CPU cannot map the render target itself. The rest of desc is kept, because CopyResource
    // needs the same size and format on both sides, and a staging texture may have no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(d.device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    d.context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping for reading waits until the GPU has finished the draw and the copy.
    ASSERT_EQ(d.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);

    // RGBA8 in memory order R, G, B, A: orange inside the triangle, blue outside.
    const uint32_t orange = 0xFF0080FFu, blue = 0xFFFF0000u;
    // The comparison is exact: the green of 0.5 is stored as 0x80, 127.5 rounded up. The orange
    // points lie towards the left and bottom, the blue ones towards the top and right.
    struct Case { int x, y; uint32_t expected; } cases[] = {
        { 4, 48, orange }, { 1, 10, orange }, { 20, 60, orange },
        { 60, 32, blue }, { 40, 8, blue }, { 63, 63, blue },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(mapped, c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
    d.context->Unmap(staging.Get(), 0);
}

namespace
{
    // Signals when the voice has consumed its buffer.
    class BufferEndSignal : public IXAudio2VoiceCallback
    {
    public:
        // Manual reset and not set at first: once the buffer has ended the event stays set, even
        // if the wait starts later.
        HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~BufferEndSignal() { CloseHandle(ended); }
        void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32) override {}
        void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
        void STDMETHODCALLTYPE OnStreamEnd() override {}
        void STDMETHODCALLTYPE OnBufferStart(void*) override {}
        // Runs on XAudio2's own thread, which must not be held up, so it does no more than set the
        // event.
        void STDMETHODCALLTYPE OnBufferEnd(void*) override { SetEvent(ended); }
        void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
        void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}
    };
}

TEST(Smoke, XAudio2VoiceConsumesItsBuffer)
{
    HMODULE module = LoadLibraryW(L"xaudio2_8.dll");
    ASSERT_NE(module, nullptr);
    using Create = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
    auto create = EntryPoint<Create>(module, "XAudio2Create");
    ASSERT_NE(create, nullptr);

    // Accepts S_FALSE too, which means COM was already initialised on this thread and still needs
    // the matching CoUninitialize.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0, true);
    {
        // The inner scope releases the engine before CoUninitialize runs.
        ComPtr<IXAudio2> engine;
        ASSERT_EQ(create(&engine, 0, XAUDIO2_DEFAULT_PROCESSOR), S_OK);
        IXAudio2MasteringVoice* master = nullptr;
        ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);

        // 0.1 s of a 440 Hz tone, stereo 16-bit.
        const int rate = 44100, frames = rate / 10;
        // Two values for each frame, left and right: 4410 frames make 8820 values, or 17640 bytes.
        std::vector<int16_t> samples(frames * 2);
        for (int i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] = int16_t(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        // One frame is 2 channels of 2 bytes, hence the block size of 4 and rate * 4 bytes a
        // second.
        WAVEFORMATEX format{ WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0 };
        BufferEndSignal callback;
        IXAudio2SourceVoice* voice = nullptr;
        ASSERT_EQ(engine->CreateSourceVoice(&voice, &format, 0, 2.0f, &callback), S_OK);
        // No end-of-stream flag: the voice's sample count is reset when a stream ends.
        XAUDIO2_BUFFER buffer{};
        buffer.AudioBytes = UINT32(samples.size() * 2);
        // XAudio2 reads from this memory while it plays and makes no copy, so the vector has to
        // outlive the playback.
        buffer.pAudioData = reinterpret_cast<const BYTE*>(samples.data());
        ASSERT_EQ(voice->SubmitSourceBuffer(&buffer), S_OK);
        ASSERT_EQ(voice->Start(0), S_OK);

        // Ten seconds for 0.1 s of sound: the limit just keeps a stalled audio engine from hanging
        // the test.
        EXPECT_EQ(WaitForSingleObject(callback.ended, 10000), WAIT_OBJECT_0);
        XAUDIO2_VOICE_STATE state{};
        voice->GetState(&state);
        // SamplesPlayed counts a stereo pair as one, so it is compared with 4410 and not 8820.
        EXPECT_GE(state.SamplesPlayed, UINT64(frames));
        // The source voice goes first, since a mastering voice cannot be destroyed while another
        // voice sends to it. Both go before the engine, and the callback outlives the voice that
        // calls it.
        voice->DestroyVoice();
        master->DestroyVoice();
    }
    CoUninitialize();
}
