// Shader records, constant buffers and input layouts on a real device, and the built-in shaders
// drawn through them into render-target records and read back.
#include "tests/platform/graphics-objects/GpuTestSupport.hpp"

#include <cmath>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/objects/TextureData11.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // The resource test walks these counts, so they stand for FILE resources 64700 to 64707 and
    // 64800 to 64826. A shader added to the executable is tested there only once its count is
    // raised.
    constexpr int VertexShaderCount = 8, PixelShaderCount = 27;

    // A number with no resource gives an empty array rather than an error. The shader's Create
    // then returns a null record, which the callers assert on.
    ByteArray Resource(int number)
    {
        auto bytes = FileResource(number);
        return ByteArray(std::move(bytes));
    }

    // With createNow false the record comes back without its device shader, which is made at the
    // first getShader call.
    D3D11VertexShader::Pointer BuiltinVS(ID3D11Device* device, int index, bool createNow = true)
    {
        ByteArray code = Resource(64700 + index);
        return D3D11VertexShader::Create(device, code, createNow);
    }

    D3D11PixelShader::Pointer BuiltinPS(ID3D11Device* device, int index, bool createNow = true)
    {
        ByteArray code = Resource(64800 + index);
        return D3D11PixelShader::Create(device, code, createNow);
    }

    // The 2D vertex: position, texture coordinate, colour (20 bytes).
    struct Vertex2D
    {
        // The order fixes the byte offsets that Vertex2DLayout names: position at 0, texture
        // coordinate at 8, colour at 16.
        float x, y, u, v;
        Color color;
    };
    // Guards the stride given to the input assembler and the hand-written offsets; padding in the
    // struct would shift each vertex after the first.
    static_assert(sizeof(Vertex2D) == 20);

    // COLOR is UNORM, so the four bytes of a Color reach the shader as floats from 0 to 1. The
    // offsets must follow Vertex2D.
    std::vector<InputElementDesc> Vertex2DLayout()
    {
        return {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
    }

    // Reads three buffers: slot 0 holds 32-byte vertices, slot 1 a matrix per instance and slot 2
    // a float colour per instance.
    std::vector<InputElementDesc> MeshLayout()
    {
        std::vector<InputElementDesc> elements = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        // A matrix is passed as four float4 inputs that share a semantic name and differ in index.
        // Row 3 starts at byte 48, so an instance takes 64 bytes. The step rate of 1 moves to the
        // next matrix with each instance.
        for (uint32 row = 0; row < 4; ++row)
            elements.push_back({"MATRIX", row, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, row * 16, D3D11_INPUT_PER_INSTANCE_DATA, 1});
        elements.push_back({"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 2, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1});
        return elements;
    }

    // A 16-byte vertex, with the colour right after three position floats. Unlike Vertex2DLayout
    // it has no TEXCOORD, and the layout test expects vertex shader 0 to refuse it.
    std::vector<InputElementDesc> LineLayout()
    {
        return {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
    }

    // Channel 0 is red and 3 is alpha, as red sits in the lowest byte. Word(10, 20, 30, 255) is
    // 0xFF1E140A; for i = 1 the shift by 8 leaves 0x14, which is 20.
    uint8_t Channel(uint32_t word, int i) { return uint8_t(word >> (8 * i)); }

    // Compares channel by channel, so that a difference of one in red cannot be hidden or
    // magnified by its place in the word. Passing 3 for channels leaves alpha out. The tolerance
    // takes up rounding differences between the GPU and the expected value computed here.
    void ExpectNearWord(uint32_t actual, uint32_t expected, int tolerance, int channels, const char* where)
    {
        for (int i = 0; i < channels; ++i)
            EXPECT_NEAR(Channel(actual, i), Channel(expected, i), tolerance)
                << where << " channel " << i << ": " << std::hex << actual << " vs " << expected;
    }

    // A render-target record with the pipeline around it: viewport, solid no-cull rasterizer,
    // point-clamp sampler, and the built-in shaders drawn through the records under test.
    class BuiltinShaders : public GpuTest
    {
    protected:
        void SetUp() override
        {
            GpuTest::SetUp();
            // A failed ASSERT in the base SetUp returns from that function alone, so without this
            // check the code below would use a null device.
            if (HasFatalFailure())
                return;
            // With culling off, the winding of the quads and of the full-screen triangle has no
            // effect on whether they are drawn.
            D3D11_RASTERIZER_DESC rs{};
            rs.FillMode = D3D11_FILL_SOLID;
            rs.CullMode = D3D11_CULL_NONE;
            rs.DepthClipEnable = TRUE;
            ASSERT_EQ(device()->CreateRasterizerState(&rs, &rasterizer), S_OK);
            // Point filtering gives each pixel the value of a single texel, which lets the tests
            // compare colours exactly when target and texture have the same size.
            D3D11_SAMPLER_DESC ss{};
            ss.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
            ss.AddressU = ss.AddressV = ss.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
            // The zeroed description would clamp sampling to the largest mip level; this lifts the
            // limit.
            ss.MaxLOD = D3D11_FLOAT32_MAX;
            ASSERT_EQ(device()->CreateSamplerState(&ss, &sampler), S_OK);
        }

        // A cleared target of w x h and the fixed states.
        void beginTarget(int w, int h, uint32_t clear = Word(0, 0, 255, 255),
                         TextureFormat format = TextureFormat::R8G8B8A8_Unorm)
        {
            // Replaces the target of an earlier call, so a test can call beginTarget once per
            // shader and start from fresh pixels.
            target = TextureData11::CreateRenderTexture(device(), Size{w, h}, format, 1, 0);
            ASSERT_TRUE(target);
            // The clear colour arrives as a packed word and is split into channels again, so tests
            // can compare untouched pixels with the same word.
            target->clearRT(context(), ColorF(Color(Channel(clear, 0), Channel(clear, 1), Channel(clear, 2),
                                                    Channel(clear, 3))));
            // No depth view is bound, so the depth given to draw2D does not hide one quad behind
            // another; later quads overwrite earlier ones.
            context()->OMSetRenderTargets(1, target->renderTargetView.GetAddressOf(), nullptr);
            const D3D11_VIEWPORT viewport{0, 0, float(w), float(h), 0, 1};
            context()->RSSetViewports(1, &viewport);
            context()->RSSetState(rasterizer.Get());
            context()->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            // Sets slot 0 back to point sampling on each call. A test that needs another sampler
            // must bind it after beginTarget.
            context()->PSSetSamplers(0, 1, sampler.GetAddressOf());
            // draw2D scales by this size and pixelAt uses the width as its row length, so both
            // need beginTarget to have run first.
            width = w;
            height = h;
        }

        // Quads in pixel coordinates through vertex shader 0 and pixel shader ps.
        void draw2D(const std::vector<Vertex2D>& quadCorners, int ps, ID3D11ShaderResourceView* texture = nullptr,
                    double depth = 0.0)
        {
            auto vs = BuiltinVS(device(), 0);
            auto pixel = BuiltinPS(device(), ps);
            ASSERT_TRUE(vs && pixel);
            // Direct3D checks the elements against the input signature in the vertex shader's
            // bytecode, so the layout is made from the bytecode of the shader it is drawn with.
            auto layout = D3D11InputLayout::Create(device(), Vertex2DLayout(), vs->bytecode());
            ASSERT_TRUE(layout);

            // Four corners per quad: top-left, top-right, bottom-left, bottom-right.
            std::vector<Vertex2D> vertices;
            // The triangles 0-1-2 and 2-1-3 share the diagonal from top-right to bottom-left, so
            // two quads (8 corners) become 12 vertices. The bound q + 3 drops an incomplete last
            // group instead of reading past the end.
            for (std::size_t q = 0; q + 3 < quadCorners.size(); q += 4)
                for (int i : {0, 1, 2, 2, 1, 3})
                    vertices.push_back(quadCorners[q + i]);
            D3D11_BUFFER_DESC bd{};
            bd.ByteWidth = UINT(vertices.size() * sizeof(Vertex2D));
            bd.Usage = D3D11_USAGE_DEFAULT;
            bd.BindFlags = D3D11_BIND_VERTEX_BUFFER;
            // The two pitches are zero because they have no meaning for a buffer.
            const D3D11_SUBRESOURCE_DATA data{vertices.data(), 0, 0};
            ComPtr<ID3D11Buffer> buffer;
            ASSERT_EQ(device()->CreateBuffer(&bd, &data, &buffer), S_OK);

            // vscbSprite for the identity transform: pixel (x, y) to clip (2x/W - 1, 1 - 2y/H).
            ConstantBufferBase constants;
            ASSERT_TRUE(constants.setSize(32));
            // On a 16 x 16 target the scales are 0.125 and -0.125. Pixel corner (4, 4) becomes x =
            // 4 * 0.125 - 1 = -0.5 and y = 1 - 4 * 0.125 = 0.5. The negative y scale turns
            // downward pixel rows into upward clip space.
            const float c[8] = {2.0f / width, 0.0f, -1.0f, 1.0f, 0.0f, -2.0f / height, float(depth), 1.0f};
            ASSERT_TRUE(constants.update(context(), c, 32));
            auto detail = constants.getBuffer(device());
            ASSERT_TRUE(detail);

            const UINT stride = sizeof(Vertex2D), offset = 0;
            context()->IASetVertexBuffers(0, 1, buffer.GetAddressOf(), &stride, &offset);
            layout->bind(context());
            context()->VSSetShader(vs->getShader(), nullptr, 0);
            context()->VSSetConstantBuffers(0, 1, detail->buffer.GetAddressOf());
            context()->PSSetShader(pixel->getShader(), nullptr, 0);
            // A null texture is bound too, which clears slot 0 of whatever an earlier draw left
            // there.
            context()->PSSetShaderResources(0, 1, &texture);
            // The shaders, layout and buffers are locals released on return. The context holds its
            // own references to what is bound, so the queued draw can still use them.
            context()->Draw(UINT(vertices.size()), 0);
        }

        // The full-screen triangle of vertex shader 1 with pixel shader ps sampling texture.
        void drawFullScreen(int ps, ID3D11ShaderResourceView* texture, ID3D11Buffer* psConstants = nullptr)
        {
            auto vs = BuiltinVS(device(), 1);
            auto pixel = BuiltinPS(device(), ps);
            ASSERT_TRUE(vs && pixel);
            // With no input layout the vertex shader gets no buffer data, so it has to place the
            // three vertices by their index. The vertex buffer of an earlier draw2D does not
            // matter.
            context()->IASetInputLayout(nullptr);
            context()->VSSetShader(vs->getShader(), nullptr, 0);
            context()->PSSetShader(pixel->getShader(), nullptr, 0);
            context()->PSSetShaderResources(0, 1, &texture);
            // Without constants slot 0 is left as it was, not cleared.
            if (psConstants)
                context()->PSSetConstantBuffers(0, 1, &psConstants);
            context()->Draw(3, 0);
        }

        // Waits for the GPU through the staging read-back, so it may follow a draw directly.
        // ReadTexels assumes four bytes per texel, which limits the target formats it can be used
        // with.
        std::vector<uint32_t> pixels() { return ReadTexels(d, target->texture.Get()); }

        // Rows are packed without padding: on a 24-wide target (20, 10) is element 10 * 24 + 20 =
        // 260. The array must come from the current target, since width is that of the last
        // beginTarget.
        uint32_t pixelAt(const std::vector<uint32_t>& p, int x, int y) const { return p[std::size_t(y) * width + x]; }

        // Returns the corners in the order draw2D expects. x1 and y1 are the far edges, so the
        // pixels x1 and y1 themselves are not covered.
        static std::vector<Vertex2D> Quad(float x0, float y0, float x1, float y1, Color c, float u0 = 0, float v0 = 0,
                                          float u1 = 1, float v1 = 1)
        {
            return {{x0, y0, u0, v0, c}, {x1, y0, u1, v0, c}, {x0, y1, u0, v1, c}, {x1, y1, u1, v1, c}};
        }

        ComPtr<ID3D11RasterizerState> rasterizer;
        ComPtr<ID3D11SamplerState> sampler;
        TextureData11::Pointer target;
        int width = 0, height = 0;
    };

    // The image is built while the archive and its reader are still in scope. The tests compare it
    // pixel for pixel with a 24 x 16 target, so the picture must have at least that size.
    Image PatternImage()
    {
        FileArchive archive(String(L"/30450"));
        ArchivedFileReader member = archive.load(String(L"pictures/pattern.png"));
        return Image(member);
    }

    // Gamma 2.2 to linear on the 0 to 255 scale, left unrounded: 128 gives about 55.98 and 64
    // about 12.18. Callers add 0.5 before converting, which makes 56 and 12.
    float Linear(uint8_t c) { return std::pow(c / 255.0f, 2.2f) * 255.0f; }
}

TEST(ShaderObjects, EveryBuiltinResourceIsBytecodeAndCreates)
{
    Device d;
    ASSERT_EQ(CreateDevice(d), S_OK);
    FailLog log;
    for (int i = 0; i < VertexShaderCount + PixelShaderCount; ++i)
    {
        const bool vertex = i < VertexShaderCount;
        // Maps one running index to two number ranges: 7 gives 64707, 8 gives 64800 and 34 gives
        // 64826.
        const int number = vertex ? 64700 + i : 64800 + i - VertexShaderCount;
        const auto bytes = FileResource(number);
        // Has to stop the test on a missing or tiny resource, as the comparison below reads four
        // bytes. DXBC is the tag at the start of a compiled shader container.
        ASSERT_GE(bytes.size(), 4u) << number;
        EXPECT_EQ(std::memcmp(bytes.data(), "DXBC", 4), 0) << number;

        // Preloaded: made at once. Lazy: made at the first request.
        for (bool preload : {true, false})
        {
            // Each pass gets its own array, so the lazy record does not depend on what the
            // preloaded one did with its reader.
            ByteArray code(bytes.data(), int64(bytes.size()));
            if (vertex)
            {
                auto shader = D3D11VertexShader::Create(d.device.Get(), code, preload);
                ASSERT_TRUE(shader) << number;
                // Must come before getShader, which makes the shader of a lazy record and would
                // hide the difference.
                EXPECT_EQ(shader->isCreated(), preload) << number;
                EXPECT_NE(shader->getShader(), nullptr) << number;
                // The vertex shader record has to keep its complete bytecode, because input
                // layouts are made from it later.
                EXPECT_EQ(shader->bytecode().size(), int64(bytes.size()));
            }
            else
            {
                auto shader = D3D11PixelShader::Create(d.device.Get(), code, preload);
                ASSERT_TRUE(shader) << number;
                EXPECT_EQ(shader->isCreated(), preload) << number;
                EXPECT_NE(shader->getShader(), nullptr) << number;
            }
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(ShaderObjects, ReadersThatAreNoShaders)
{
    Device d;
    ASSERT_EQ(CreateDevice(d), S_OK);
    FailLog log;
    // An array over zero bytes and a default-constructed one are separate cases. Both give no
    // record and log nothing.
    ByteArray empty(std::vector<uint8>{});
    EXPECT_FALSE(D3D11VertexShader::Create(d.device.Get(), empty, false));
    ByteArray closed;
    EXPECT_FALSE(D3D11PixelShader::Create(d.device.Get(), closed, false));
    EXPECT_TRUE(log.lines().empty());

    // Arbitrary bytes make a record whose shader never comes; preloading them fails the record.
    const char junk[] = "not a shader at all";
    // sizeof counts the terminating zero, so 20 bytes are passed.
    ByteArray lazy(junk, sizeof(junk));
    auto record = D3D11PixelShader::Create(d.device.Get(), lazy, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getShader(), nullptr);
    EXPECT_FALSE(record->create());
    // Both getShader and create were called on the broken record, so the check asks for at least
    // one line rather than an exact number.
    EXPECT_GE(log.count(L"ピクセルシェーダの作成に失敗しました。"), 1u);
    ByteArray eager(junk, sizeof(junk));
    EXPECT_FALSE(D3D11VertexShader::Create(d.device.Get(), eager, true));
    EXPECT_GE(log.count(L"頂点シェーダの作成に失敗しました。"), 1u);
}

TEST(ShaderObjects, ConstantBufferSizesAndWholeUpdates)
{
    Device d;
    ASSERT_EQ(CreateDevice(d), S_OK);
    ConstantBufferBase buffer;
    EXPECT_FALSE(buffer.getBuffer(d.device.Get())); // size 0: nothing to make
    // 65536 bytes is the Direct3D 11 limit of 4096 constants of 16 bytes. One byte more is
    // refused, and the size already set stays.
    EXPECT_TRUE(buffer.setSize(65536));
    EXPECT_FALSE(buffer.setSize(65537));
    EXPECT_EQ(buffer.getDetail()->size, 65536u);
    ASSERT_TRUE(buffer.setSize(32));

    // Copies share the detail, so the buffer made through one is the other's too.
    const ConstantBufferBase copy = buffer;
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // An update must cover the complete buffer: 16 of 32 bytes is refused, although the source
    // array is large enough.
    EXPECT_FALSE(copy.update(d.context.Get(), values, 16));
    EXPECT_TRUE(copy.update(d.context.Get(), values, 32));
    auto detail = buffer.getBuffer(d.device.Get());
    ASSERT_TRUE(detail);
    // Dynamic usage with CPU write access is what mapping the buffer for writing requires.
    D3D11_BUFFER_DESC desc{};
    detail->buffer->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, 32u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_CONSTANT_BUFFER));
    EXPECT_EQ(desc.CPUAccessFlags, UINT(D3D11_CPU_ACCESS_WRITE));
}

TEST(ShaderObjects, InputLayoutsMatchTheBuiltinVertexShaders)
{
    Device d;
    ASSERT_EQ(CreateDevice(d), S_OK);
    FailLog log;
    // Each case pairs a set of elements with a vertex shader index and says whether Direct3D
    // should accept the pair.
    struct Case { std::vector<InputElementDesc> elements; int vs; bool made; } cases[] = {
        {Vertex2DLayout(), 0, true},
        {MeshLayout(), 2, true}, {MeshLayout(), 3, true}, {MeshLayout(), 5, true}, {MeshLayout(), 6, true},
        {LineLayout(), 7, true},
        // Elements that do not give the shader's inputs.
        {Vertex2DLayout(), 2, false},
        {LineLayout(), 0, false},
    };
    for (const Case& c : cases)
    {
        auto vs = BuiltinVS(d.device.Get(), c.vs);
        ASSERT_TRUE(vs);
        auto layout = D3D11InputLayout::Create(d.device.Get(), c.elements, vs->bytecode());
        EXPECT_EQ(bool(layout), c.made) << "VS " << c.vs;
        if (layout)
        {
            EXPECT_TRUE(layout->isInitialized());
            EXPECT_NE(layout->layout(), nullptr);
        }
    }
    // The two mismatched cases log one line each. The total of two also shows that the accepted
    // pairs logged no failure.
    EXPECT_EQ(log.count(L"InputLayout の作成に失敗しました。"), 2u);
    EXPECT_EQ(log.lines().size(), 2u);

    // Nothing for an empty list or without bytecode, and nothing logged.
    auto vs0 = BuiltinVS(d.device.Get(), 0);
    EXPECT_FALSE(D3D11InputLayout::Create(d.device.Get(), {}, vs0->bytecode()));
    EXPECT_FALSE(D3D11InputLayout::Create(d.device.Get(), Vertex2DLayout(), ByteArray()));
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(BuiltinShaders, ShapesLandOnTheirPixels)
{
    beginTarget(16, 16);
    // Pixels are covered when their centres lie inside: the red quad holds x from 4 to 11 and y
    // from 4 to 7. Centre 11.5 is inside and 12.5 is outside, which is why (11, 7) is red and (12,
    // 7) stays blue.
    auto quads = Quad(4, 4, 12, 8, Color(255, 0, 0, 255));
    // No blend state is set, so the half-transparent green replaces the background and its alpha
    // of 128 can be read back unchanged.
    const auto second = Quad(0, 12, 16, 16, Color(0, 255, 0, 128));
    quads.insert(quads.end(), second.begin(), second.end());
    draw2D(quads, 0);
    const auto p = pixels();
    const uint32_t blue = Word(0, 0, 255, 255), red = Word(255, 0, 0, 255), green = Word(0, 255, 0, 128);
    struct Case { int x, y; uint32_t expected; } cases[] = {
        {4, 4, red}, {11, 7, red}, {8, 5, red}, {3, 4, blue}, {12, 7, blue}, {8, 8, blue}, {8, 3, blue},
        {0, 12, green}, {15, 15, green}, {15, 11, blue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelAt(p, c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
}

TEST_F(BuiltinShaders, StencilOnlyShadersWriteNoColour)
{
    for (int ps : {1, 3})
    {
        beginTarget(8, 8, Word(10, 20, 30, 255));
        // White texture and white vertices over a dark clear colour: anything these shaders wrote
        // to the target would show in the comparison of all 64 pixels.
        auto texture = TextureData11::CreateImmutable(device(), 1, 1, "\xff\xff\xff\xff", 4, 4,
                                                      TextureFormat::R8G8B8A8_Unorm);
        ASSERT_TRUE(texture);
        draw2D(Quad(0, 0, 8, 8, Color(255, 255, 255, 255)), ps, texture->shaderResourceView.Get());
        EXPECT_EQ(pixels(), std::vector<uint32_t>(64, Word(10, 20, 30, 255))) << "PS " << ps;
    }
}

TEST_F(BuiltinShaders, TexturesAreSampledTimesTheVertexColour)
{
    const Image image = PatternImage();
    ASSERT_FALSE(image.isEmpty());
    auto texture = TextureData11::CreateFromImage(device(), image, TextureCreateMode::Unorm);
    ASSERT_TRUE(texture);

    // The target matches the region compared, so each pixel centre falls on one texel centre.
    // White vertices multiply by 1, which makes an exact comparison possible.
    beginTarget(24, 16);
    draw2D(Quad(0, 0, 24, 16, Color(255, 255, 255, 255)), 2, texture->shaderResourceView.Get());
    auto p = pixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(pixelAt(p, x, y), image.at(x, y).asUint32()) << "at (" << x << ", " << y << ")";

    beginTarget(24, 16);
    draw2D(Quad(0, 0, 24, 16, Color(255, 128, 0, 255)), 2, texture->shaderResourceView.Get());
    p = pixels();
    const Color source = image.at(20, 10);
    // The tint is (255, 128, 0, 255): red and alpha pass through, blue becomes 0 and green is
    // scaled by 128/255. A green of 200 would give 100.39, rounded to 100.
    const uint32_t expected = Word(source.r, uint8_t(source.g * 128 / 255.0 + 0.5), 0, source.a);
    ExpectNearWord(pixelAt(p, 20, 10), expected, 1, 4, "tinted");
}

TEST_F(BuiltinShaders, SingleChannelTexturesScaleTheVertexAlpha)
{
    // An A8 dynamic texture: left column 255, right column 64.
    auto texture = TextureData11::CreateDynamic(device(), 2, 1, nullptr, 0, 2, TextureFormat::A8_Unorm);
    ASSERT_TRUE(texture);
    const uint8_t alpha[2] = {255, 64};
    ASSERT_TRUE(texture->fill(context(), alpha, 2, 2, TextureFormat::A8_Unorm, true));

    beginTarget(8, 4, Word(0, 0, 0, 0));
    draw2D(Quad(0, 0, 8, 4, Color(40, 80, 120, 200)), 4, texture->shaderResourceView.Get());
    const auto p = pixels();
    // The 8-pixel quad spreads over two texels, so columns 0 to 3 read the left one and 4 to 7 the
    // right one. Only alpha changes: 200 * 64 / 255 + 0.5 = 50.7, cut to 50.
    ExpectNearWord(pixelAt(p, 1, 1), Word(40, 80, 120, 200), 1, 4, "opaque texel");
    ExpectNearWord(pixelAt(p, 6, 2), Word(40, 80, 120, uint8_t(200 * 64 / 255.0 + 0.5)), 1, 4, "faint texel");
}

TEST_F(BuiltinShaders, FullScreenTriangleCopiesAndLinearizes)
{
    const Image image = PatternImage();
    auto texture = TextureData11::CreateFromImage(device(), image, TextureCreateMode::Unorm);
    ASSERT_TRUE(texture);

    // 5: a plain copy with alpha 1.
    beginTarget(24, 16);
    drawFullScreen(5, texture->shaderResourceView.Get());
    auto p = pixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
        {
            // The source alpha is replaced in the expected value because the shader writes 1
            // whatever the texture holds.
            Color c = image.at(x, y);
            c.a = 255;
            ASSERT_EQ(pixelAt(p, x, y), c.asUint32()) << "at (" << x << ", " << y << ")";
        }

    // 8: raised to 2.2; 23: raised to 1/2.2 (alpha left as the target had it is not checked).
    const Image grey(4, 4, Color(128, 64, 255, 10));
    auto flat = TextureData11::CreateFromImage(device(), grey, TextureCreateMode::Unorm);
    ASSERT_TRUE(flat);
    beginTarget(4, 4);
    drawFullScreen(8, flat->shaderResourceView.Get());
    p = pixels();
    ExpectNearWord(pixelAt(p, 2, 2), Word(uint8_t(Linear(128) + 0.5f), uint8_t(Linear(64) + 0.5f), 255, 255), 1, 4,
                   "PS 8");

    // Inputs near the linear values of 128 and 64; the inverse curve brings 56 back to 128 and 13
    // to 66.
    auto linear = TextureData11::CreateFromImage(device(), Image(4, 4, Color(56, 13, 0, 255)), TextureCreateMode::Unorm);
    ASSERT_TRUE(linear);
    beginTarget(4, 4);
    drawFullScreen(23, linear->shaderResourceView.Get());
    p = pixels();
    const auto display = [](uint8_t c) { return uint8_t(std::pow(c / 255.0, 0.454545) * 255.0 + 0.5); };
    // Three channels only, so the zero alpha in the expected word is never compared.
    ExpectNearWord(pixelAt(p, 1, 3), Word(display(56), display(13), 0, 0), 1, 3, "PS 23");
}

TEST_F(BuiltinShaders, MultisampledTargetsResolveToTheirMean)
{
    // Each pixel shader is written for one sample count, so the two must stay paired.
    struct Case { uint32 samples; int ps; bool linearize; } cases[] = {
        {2, 6, false}, {4, 7, false}, {2, 9, true}, {4, 10, true},
    };
    for (const Case& c : cases)
    {
        UINT levels = 0;
        // Zero quality levels means the device cannot render this format with that sample count,
        // and the case is skipped rather than failed.
        device()->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, c.samples, &levels);
        if (levels == 0)
            continue;
        auto scene = TextureData11::CreateRenderTexture(device(), Size{8, 8}, TextureFormat::R8G8B8A8_Unorm,
                                                        c.samples, 0);
        ASSERT_TRUE(scene);
        // A clear gives all samples of a pixel the same colour, so their mean is that colour.
        // Linearized, (200, 100, 50) becomes (149, 33, 7). The alpha of 7 shows that the resolve
        // writes 255 instead of copying it.
        scene->clearRT(context(), ColorF(Color(200, 100, 50, 7)));
        beginTarget(8, 8);
        drawFullScreen(c.ps, scene->shaderResourceView.Get());
        const auto p = pixels();
        const uint32_t expected = c.linearize ? Word(uint8_t(Linear(200) + 0.5f), uint8_t(Linear(100) + 0.5f),
                                                     uint8_t(Linear(50) + 0.5f), 255)
                                              : Word(200, 100, 50, 255);
        ExpectNearWord(pixelAt(p, 3, 5), expected, 1, 4, "resolve");
        ExpectNearWord(pixelAt(p, 7, 0), expected, 1, 4, "resolve corner");
    }
}

TEST_F(BuiltinShaders, EdgeFiltersLeaveFlatAreasAndSmoothEdges)
{
    // Left half black, right half white, with the luma in alpha as the finalize pass writes it.
    Image image(16, 8, Color(0, 0, 0, 0));
    // Columns 8 to 15 turn white, which puts the edge between columns 7 and 8, the two read back
    // below.
    for (uint32 y = 0; y < 8; ++y)
        for (uint32 x = 8; x < 16; ++x)
            image.at(x, y) = Color(255, 255, 255, 255);
    auto texture = TextureData11::CreateFromImage(device(), image, TextureCreateMode::Unorm);
    ASSERT_TRUE(texture);
    ConstantBufferBase screenInfo;
    ASSERT_TRUE(screenInfo.setSize(16));
    // The reciprocal of the texture size is the step from one texel to the next. Two zeros fill
    // the 16-byte constant.
    const float inverse[4] = {1.0f / 16, 1.0f / 8, 0, 0};
    ASSERT_TRUE(screenInfo.update(context(), inverse, 16));
    // Linear filtering lets a sample between two texels return a blend of both; the fixture's
    // point sampler would return just one of them.
    D3D11_SAMPLER_DESC ss{};
    ss.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    ss.AddressU = ss.AddressV = ss.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    ss.MaxLOD = D3D11_FLOAT32_MAX;
    ComPtr<ID3D11SamplerState> linear;
    ASSERT_EQ(device()->CreateSamplerState(&ss, &linear), S_OK);

    for (int ps : {24, 25, 26})
    {
        beginTarget(16, 8);
        // Has to follow beginTarget, which binds the point sampler to the same slot.
        context()->PSSetSamplers(0, 1, linear.GetAddressOf());
        drawFullScreen(ps, texture->shaderResourceView.Get(), screenInfo.getDetail()->buffer.Get());
        const auto p = pixels();
        // Far from the edge nothing changes; at the edge the two sides blend.
        ExpectNearWord(pixelAt(p, 2, 4), Word(0, 0, 0, 0), 1, 3, "dark side");
        ExpectNearWord(pixelAt(p, 13, 4), Word(255, 255, 255, 0), 1, 3, "light side");
        // One channel is enough, as the picture is grey. An unfiltered edge would read 0 and 255;
        // a change on either side passes, since the filters need not blend both columns.
        const int left = Channel(pixelAt(p, 7, 4), 0), right = Channel(pixelAt(p, 8, 4), 0);
        EXPECT_TRUE(left > 0 || right < 255) << "PS " << ps << ": " << left << ", " << right;
    }
}
