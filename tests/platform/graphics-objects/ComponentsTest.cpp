// The texture, shader and input-layout components and their handles, inside a registry, on a
// real device that the test hands them.
#include "tests/platform/graphics-objects/GpuTestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/CD3D11InputLayout.hpp"
#include "engine/graphics/objects/CD3D11Shader.hpp"
#include "engine/graphics/objects/CTextureD3D11.hpp"
#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/TestFolder.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // A registry whose three components run on the test's device.
    class Components : public GpuTest
    {
    protected:
        // The base fixture has to make the device first, since initWith() takes it. Just the
        // texture component is started here. Tests that need shaders or input layouts call
        // initWith() on those components themselves, because the preload flag and the log in place
        // at that moment are part of what they check.
        void SetUp() override
        {
            GpuTest::SetUp();
            // A fatal assertion in the base SetUp() returns from that function alone, so without
            // this check the code below would go on with a device that may not exist.
            if (HasFatalFailure())
                return;
            engine = std::make_unique<ZarnetEngine>();
            ASSERT_TRUE(textures().initWith(device(), context()));
        }

        // Runs after the test body has returned, so the texture, shader and layout handles local
        // to a test are destroyed while the registry still exists.
        void TearDown() override
        {
            engine.reset();
        }

        // The casts are unchecked and go through the current registry. A reference taken from
        // these accessors dies with engine.reset(), so a test that rebuilds the registry must call
        // them again.
        CTextureD3D11& textures() { return *static_cast<CTextureD3D11*>(engine->texture); }
        CD3D11Shader& shaders() { return *static_cast<CD3D11Shader*>(engine->shader); }
        CD3D11InputLayout& layouts() { return *static_cast<CD3D11InputLayout*>(engine->inputLayout); }

        std::unique_ptr<ZarnetEngine> engine;
    };

    // Describes a 20-byte vertex in slot 0: two floats of position at offset 0, two floats of
    // texture coordinate at 8, four colour bytes at 16. The offsets are written out, so a change
    // to one element's format means moving those after it.
    std::vector<InputElementDesc> Vertex2DLayout()
    {
        return {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
    }

    // Asks the context itself rather than the component, so a test can tell a real bind from a
    // remembered one. VSGetShader() adds a reference, which the ComPtr takes over and releases.
    // The result is null when no shader is bound.
    ComPtr<ID3D11VertexShader> BoundVS(ID3D11DeviceContext* context)
    {
        ComPtr<ID3D11VertexShader> shader;
        context->VSGetShader(&shader, nullptr, nullptr);
        return shader;
    }

    // The same for the input layout: the getter's added reference belongs to the returned ComPtr,
    // and null means that nothing is bound.
    ComPtr<ID3D11InputLayout> BoundLayout(ID3D11DeviceContext* context)
    {
        ComPtr<ID3D11InputLayout> layout;
        context->IAGetInputLayout(&layout);
        return layout;
    }
}

// Id 0 is what an empty handle holds, and it answers every query here with a real texture, so
// drawing with an empty handle needs no special case. The 256 expected texels are 16 x 16 of
// opaque yellow.
TEST_F(Components, NullTextureIsSixteenSquareYellow)
{
    const Texture empty;
    EXPECT_EQ(empty.id(), 0u);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), (Size{16, 16}));
    EXPECT_EQ(empty.format(), TextureFormat::R8G8B8A8_Unorm);
    EXPECT_FALSE(textures().hasMipMap(0));
    EXPECT_EQ(ReadTexels(d, textures().getTexture(0)), std::vector<uint32_t>(256, Word(255, 255, 0, 255)));
    EXPECT_NE(textures().getSRV(0), nullptr);
    // D3D11 bind calls take an array of view pointers, so the component also gives the address of
    // its stored view. It must lead to the same view that getSRV() returns.
    EXPECT_EQ(*textures().getSRVAddress(0), textures().getSRV(0));
}

// Goes through the ways to make a texture: an archived picture, an image with mipmaps, refused
// input, and a size alone. Refusals are checked by id 0 or an empty handle together with exactly
// one logged line.
TEST_F(Components, TexturesFromMembersImagesAndSizes)
{
    FileArchive archive(String(L"/30450"));
    ArchivedFileReader member = archive.load(String(L"pictures/pattern.png"));
    const Texture picture(member);
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(picture.size(), (Size{24, 16}));
    const auto texels = ReadTexels(d, textures().getTexture(picture.id()));
    ASSERT_EQ(texels.size(), 24u * 16u);
    // Column 7 of row 5 is index 5 * 24 + 7 = 127. The picture is not square, so swapped axes
    // would read index 7 * 24 + 5 = 173 instead.
    EXPECT_EQ(texels[5 * 24 + 7], Word(70, 75, 35, 255 - 12));

    const Texture mipped(Image(256, 64, Color(1, 2, 3, 4)), TextureCreateMode::MippedUnorm);
    EXPECT_TRUE(textures().hasMipMap(mipped.id()));
    D3D11_TEXTURE2D_DESC desc{};
    textures().getTexture(mipped.id())->GetDesc(&desc);
    // The chain ends when the shorter side reaches 1: 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1.
    // That makes 7 levels, where a full chain down to 1x1 would have 9.
    EXPECT_EQ(desc.MipLevels, 7u);

    FailLog log;
    const Texture none{Image()};
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(log.count(L"CTextureD3D11: 空の Image から Texture を作成することはできません。"), 1u);
    EXPECT_EQ(textures().createDynamic(4, 4, nullptr, 64, 16, TextureFormat::R8G8B8A8_Unorm), 0u);
    EXPECT_EQ(log.count(L"CTextureD3D11: 空の src から Texture を作成することはできません。"), 1u);
    // Four rows of 16 bytes need 64 bytes, so ten are too few. The pointer is valid, which is why
    // the general creation failure is expected and not the message for empty data.
    const uint8_t ten[10] = {};
    EXPECT_EQ(textures().createImmutable(4, 4, ten, 10, 16, TextureFormat::R8G8B8A8_Unorm), 0u);
    EXPECT_EQ(log.count(L"CTextureD3D11: Texture の作成に失敗しました。"), 1u);

    // A render texture cleared to a colour reads back that colour.
    const RenderTexture target(Size{8, 8}, TextureFormat::R8G8B8A8_Unorm);
    ASSERT_FALSE(target.isEmpty());
    textures().clearRT(target.id(), ColorF(Color(30, 60, 90, 255)));
    EXPECT_EQ(ReadTexels(d, textures().getTexture(target.id())), std::vector<uint32_t>(64, Word(30, 60, 90, 255)));
}

// Copies of a handle share one id, and the texture lives until the last of them lets go. The inner
// scope ends b, so the id can be looked at afterwards as a plain number.
TEST_F(Components, HandlesShareAnIdAndReleaseItOnce)
{
    uint32 id = 0;
    {
        Texture a(Image(4, 4, Color(9, 9, 9, 9)));
        ASSERT_FALSE(a.isEmpty());
        id = a.id();
        Texture b = a;
        EXPECT_EQ(b.id(), id);
        // Gives up a's share and empties a. The texture must survive, because b was copied from a
        // before this.
        a.release();
        EXPECT_TRUE(a.isEmpty());
        // b still holds the id.
        EXPECT_EQ(textures().getSize(id), (Size{4, 4}));
        // The size alone would not prove much about which object answers, so the texture is also
        // compared with the one behind id 0.
        EXPECT_NE(textures().getTexture(id), textures().getTexture(0));
    }
    // Gone with its last copy: the id now answers with the null texture.
    EXPECT_EQ(textures().getTexture(id), textures().getTexture(0));
    EXPECT_EQ(textures().getSize(id), (Size{16, 16}));
    textures().release(0); // ignored
    EXPECT_NE(textures().getTexture(0), nullptr);
}

// Runs each changing operation against two ids that must not be changed: one whose texture has
// been released and the null id. Each call must report failure, log its own name once and leave
// the null texture as it was.
TEST_F(Components, ChangesToAReleasedIdOrTheNullIdAreRefusedAndTheNullTextureStays)
{
    uint32 stale = 0;
    {
        // The handle is declared in an inner scope so that its release turns the saved number into
        // a stale id.
        const RenderTexture gone(Size{8, 8}, TextureFormat::R8G8B8A8_Unorm);
        ASSERT_FALSE(gone.isEmpty());
        stale = gone.id();
    }
    const uint32_t pixel = Word(1, 2, 3, 4);
    // The data has the null texture's exact shape: 16 x 16 texels, 64 bytes a row, 1024 bytes in
    // total. A refusal of fill() on id 0 therefore cannot come from a size mismatch and has to
    // come from the id.
    std::vector<uint32_t> data(16 * 16, pixel);
    const MSAASetting single{};
    struct Case
    {
        const wchar_t* operation;
        std::function<bool(uint32)> call;
    };
    // Operations without a result return false from their lambda, so one EXPECT_FALSE fits the
    // whole table. For those the log line and the state of the null texture are the real check.
    const Case cases[] = {
        {L"unload", [&](uint32 id) { textures().unload(id); return false; }},
        {L"reloadBackBuffer", [&](uint32 id) { return textures().reloadBackBuffer(id); }},
        {L"resizeRenderTexture",
         [&](uint32 id) { return textures().resizeRenderTexture(id, Size{32, 32}, TextureFormat::R8G8B8A8_Unorm, single); }},
        {L"resizeDepthStencil",
         [&](uint32 id) { return textures().resizeDepthStencil(id, Size{32, 32}, TextureFormat(20), single); }},
        {L"resizeShadowDepth",
         [&](uint32 id) {
             return textures().resizeShadowDepth(id, Size{32, 32}, TextureFormat(44), TextureFormat(45), TextureFormat(46));
         }},
        {L"fill",
         [&](uint32 id) { return textures().fill(id, data.data(), 1024, 64, TextureFormat::R8G8B8A8_Unorm, true); }},
        {L"fillSolid", [&](uint32 id) { return textures().fillSolid(id, &pixel, 4, true); }},
        {L"fillRegion", [&](uint32 id) { return textures().fillRegion(id, data.data(), 1024, 4, 64, Rect(0, 0, 4, 4), true); }},
        {L"fillRegionSolid", [&](uint32 id) { return textures().fillRegionSolid(id, &pixel, 4, Rect(0, 0, 4, 4), true); }},
        {L"clearRT", [&](uint32 id) { textures().clearRT(id, ColorF(0, 0, 1, 1)); return false; }},
    };
    const std::vector<uint32_t> yellow(256, Word(255, 255, 0, 255));
    for (const Case& c : cases)
    {
        for (const uint32 id : {stale, 0u})
        {
            SCOPED_TRACE(::testing::Message() << String(c.operation).narrow() << " on id " << id);
            if (id == 0 && String(c.operation) == L"clearRT")
                continue; // clearing the null texture is allowed: it has no target view, so nothing changes
            // A new log for each call keeps the counts apart, so the expected 1 belongs to this
            // operation and this id.
            FailLog log;
            EXPECT_FALSE(c.call(id));
            // The two ids have different texts: the null id is said to be unchangeable, and a
            // released id is said not to exist, with its number in the message.
            const String expected = id == 0
                ? String(L"CTextureD3D11::") + c.operation + L"() Null Texture は変更できません。"
                : String(L"CTextureD3D11::") + c.operation + L"() Texture ID " + ToString(static_cast<int32>(id)) + L" は存在しません。";
            EXPECT_EQ(log.count(expected.c_str()), 1u);
            // The yellow null texture everyone draws with is untouched.
            ASSERT_NE(textures().getTexture(0), nullptr);
            EXPECT_EQ(textures().getSize(0), (Size{16, 16}));
            EXPECT_EQ(textures().getFormat(0), TextureFormat::R8G8B8A8_Unorm);
            EXPECT_NE(textures().getSRV(0), nullptr);
            // The null texture has no target view. One appearing here would mean that a resize had
            // replaced it with a render texture.
            EXPECT_EQ(textures().getRTV(0), nullptr);
            EXPECT_EQ(ReadTexels(d, textures().getTexture(0)), yellow);
        }
    }
    // Drawing and queries still fall back to the null texture.
    EXPECT_EQ(textures().getSRV(stale), textures().getSRV(0));
}

// Regions store texture coordinates as fractions of the texture and keep the drawn size apart from
// them. On 64 x 64, the region at 16 with size 32 runs from 16 / 64 = 0.25 to 48 / 64 = 0.75.
TEST_F(Components, RegionArithmetic)
{
    const Texture t(Image(64, 64, Color(0, 0, 0, 255)));
    const TextureRegion r = t.region(16, 16, 32, 32);
    EXPECT_FLOAT_EQ(r.uvLeft, 0.25f);
    EXPECT_FLOAT_EQ(r.uvTop, 0.25f);
    EXPECT_FLOAT_EQ(r.uvRight, 0.75f);
    EXPECT_FLOAT_EQ(r.uvBottom, 0.75f);
    EXPECT_DOUBLE_EQ(r.width, 32.0);
    EXPECT_EQ(r.texture.id(), t.id());
    // Tiling counts repeats: 128 / 64 gives 2.0, so coordinates go past 1. The repeats show when
    // the sampler wraps.
    const TextureRegion tiled = t.tiled(128, 128);
    EXPECT_FLOAT_EQ(tiled.uvRight, 2.0f);
    EXPECT_FLOAT_EQ(tiled.uvBottom, 2.0f);
    // Scaling changes the drawn size alone: 64 * 0.5 = 32 wide and 64 * 2 = 128 high, while the
    // coordinates still cover the whole texture.
    const TextureRegion scaled = t.scale(0.5, 2.0);
    EXPECT_DOUBLE_EQ(scaled.width, 32.0);
    EXPECT_DOUBLE_EQ(scaled.height, 128.0);
    EXPECT_FLOAT_EQ(scaled.uvRight, 1.0f);
}

// Follows one 3 x 2 dynamic texture through good and refused fills. The texels are read back after
// the refusals, to show that a false result left the old pixels in place.
TEST_F(Components, DynamicTexturesFillAndRefuseMismatches)
{
    DynamicTexture dynamic;
    Image image(3, 2, Color(5, 6, 7, 8));
    ASSERT_TRUE(dynamic.fill(image)); // an empty handle is made from the image first
    ASSERT_FALSE(dynamic.isEmpty());
    EXPECT_EQ(ReadTexels(d, textures().getTexture(dynamic.id())), std::vector<uint32_t>(6, Word(5, 6, 7, 8)));

    // An image of another size has too little data for the texture's rows.
    EXPECT_FALSE(dynamic.fill(Image(3, 1, Color(1, 1, 1, 1))));
    // Data of another format is refused.
    std::vector<uint32_t> data(6, Word(1, 2, 3, 4));
    // The sizes are right, 12 bytes a row and 24 in total, so the sRGB format is the single
    // mismatch.
    EXPECT_FALSE(textures().fill(dynamic.id(), data.data(), 24, 12, TextureFormat::R8G8B8A8_Unorm_SRGB, true));
    EXPECT_EQ(ReadTexels(d, textures().getTexture(dynamic.id())), std::vector<uint32_t>(6, Word(5, 6, 7, 8)));

    const uint32_t p = Word(200, 0, 0, 255);
    // Rect is x, y, width, height, so this one ends at -2 and misses the texture entirely. That
    // counts as success with nothing written, which texel 0 confirms below.
    EXPECT_TRUE(textures().fillRegionSolid(dynamic.id(), &p, 4, Rect(-5, -5, 3, 3), true));
    // Clipped to the texture, this rectangle keeps the single pixel (2, 1), at index 1 * 3 + 2 =
    // 5.
    EXPECT_TRUE(textures().fillRegionSolid(dynamic.id(), &p, 4, Rect(2, 1, 9, 9), true));
    const auto texels = ReadTexels(d, textures().getTexture(dynamic.id()));
    EXPECT_EQ(texels[5], p);
    EXPECT_EQ(texels[0], Word(5, 6, 7, 8));

    // Images are immutable: fills fail on them.
    const Texture fixed(image);
    EXPECT_FALSE(textures().fillSolid(fixed.id(), &p, 4, true));
}

// Without preload a built-in shader holds its bytecode and makes the device object on first use;
// with preload the object exists straight after initWith(). Both modes must load the full set
// without logging anything.
TEST_F(Components, BuiltinShadersLoadLazilyOrPreloaded)
{
    for (bool preload : {false, true})
    {
        // Assigning the new registry directly would build it before destroying the old one. The
        // explicit reset keeps two from existing at once.
        engine.reset();
        engine = std::make_unique<ZarnetEngine>();
        FailLog log;
        ASSERT_TRUE(shaders().initWith(device(), context(), preload));
        EXPECT_TRUE(log.lines().empty());
        for (uint32 i = 0; i < CD3D11Shader::BuiltinVSCount; ++i)
        {
            const VertexShader& vs = shaders().getBuiltinVS(i);
            ASSERT_FALSE(vs.isEmpty()) << "VS " << i;
            EXPECT_EQ(shaders().vertexRecord(vs.id())->isCreated(), preload) << "VS " << i;
            // The bytecode must be there even when the object is not, since input layouts are made
            // from it. "DXBC" is the tag that opens a compiled shader container.
            EXPECT_EQ(std::memcmp(shaders().getVSBytecode(vs.id()).data(), "DXBC", 4), 0);
        }
        for (uint32 i = 0; i < CD3D11Shader::BuiltinPSCount; ++i)
        {
            const PixelShader& ps = shaders().getBuiltinPS(i);
            ASSERT_FALSE(ps.isEmpty()) << "PS " << i;
            EXPECT_EQ(shaders().pixelRecord(ps.id())->isCreated(), preload) << "PS " << i;
        }
        // Binding makes the object.
        shaders().setBuiltinPS(23);
        // This says something in the pass without preload, where the loop above has just found the
        // same record not yet created.
        EXPECT_TRUE(shaders().pixelRecord(shaders().getBuiltinPS(23).id())->isCreated());
    }
}

// The component remembers the id it bound last and skips a repeated bind. Code that sets shaders
// directly on the context leaves that memory out of date, and the test uses this to make the skip
// visible.
TEST_F(Components, ShaderBindsSkipTheShaderBoundLast)
{
    ASSERT_TRUE(shaders().initWith(device(), context(), false));
    shaders().setBuiltinVS(0);
    const auto vs0 = BoundVS(context());
    ASSERT_TRUE(vs0);
    // Changed behind the component's back: the remembered id is skipped.
    context()->VSSetShader(nullptr, nullptr, 0);
    // Id 0 is still remembered, so nothing reaches the context and the shader stays unbound.
    shaders().setBuiltinVS(0);
    EXPECT_FALSE(BoundVS(context()));
    shaders().setBuiltinVS(1);
    const auto vs1 = BoundVS(context());
    EXPECT_TRUE(vs1);
    EXPECT_NE(vs1.Get(), vs0.Get());
    // Binding another shader in between ended the skip. The same pointer as before shows that the
    // created object is kept and reused.
    shaders().setBuiltinVS(0);
    EXPECT_EQ(BoundVS(context()).Get(), vs0.Get());

    ConstantBufferBase constants;
    // D3D11 requires constant buffer sizes in multiples of 16 bytes, so this is the smallest one.
    ASSERT_TRUE(constants.setSize(16));
    shaders().setConstantBuffer(ShaderStage::PS, 2, constants);
    ComPtr<ID3D11Buffer> bound;
    context()->PSGetConstantBuffers(2, 1, &bound);
    EXPECT_EQ(bound.Get(), constants.getDetail()->buffer.Get());
    // The comparison above would also hold for two null pointers; this rules that out.
    EXPECT_TRUE(bound);
}

// Covers the paths that work without the optional compiler library: bytecode files load, while
// source files, missing files and unusable readers give empty handles or id 0.
TEST_F(Components, ShaderFilesAndTheOptionalCompiler)
{
    TestFolder folder;
    // A planted compiler library in the current directory is never loaded: only the one beside
    // the executable is looked for.
    std::filesystem::create_directories("engine/dll(x86)/D3D");
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // Any real library without "D3DCompileFromFile" would say so if it were loaded.
    std::filesystem::path planted = std::filesystem::path(system) / L"version.dll";
    // Either system library will do, since neither exports the compile function. If the copy were
    // loaded, the lookup for that function would fail and log the text checked below.
    if (!std::filesystem::exists(planted))
        planted = std::filesystem::path(system) / L"kernel32.dll";
    std::filesystem::copy_file(planted, "engine/dll(x86)/D3D/d3dcompiler_47.dll");
    // The test needs a machine with no compiler at the accepted path. With one there, compiling
    // the source file could succeed and the later expectations would not hold.
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(CD3D11Shader::CompilerPath().c_str())));

    // Opened before initWith(), because the message about the ignored library is written during
    // that call, and set to Info level for this test.
    FailLog log(LogLevel::Info);
    ASSERT_TRUE(shaders().initWith(device(), context(), false));
    EXPECT_EQ(log.count(L"engine/dll(x86)/D3D/d3dcompiler_47.dll は使用しません。"), 1u);
    EXPECT_EQ(log.countAny(L"D3DCompileFromFile() が見つかりませんでした。"), 0u);
    // GetModuleHandleW() looks among loaded modules without loading anything, so null shows that
    // no library of this name came into the process.
    EXPECT_EQ(GetModuleHandleW(L"d3dcompiler_47.dll"), nullptr);

    // Bytecode files are taken as they are; source files need the compiler.
    const auto code = FileResource(64700);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the shader constructor opens the file.
    std::ofstream("sprite.vso", std::ios::binary).write(reinterpret_cast<const char*>(code.data()), code.size());
    std::ofstream("shader.hlsl") << "float4 VS() : SV_POSITION { return 0; }\n";
    const VertexShader fromFile(String(L"sprite.vso"));
    EXPECT_FALSE(fromFile.isEmpty());
    EXPECT_EQ(fromFile.bytecode().size(), int64(code.size()));
    const VertexShader fromSource(String(L"shader.hlsl"));
    EXPECT_TRUE(fromSource.isEmpty());
    EXPECT_EQ(log.countAny(L"d3dcompiler_47.dll をロードしていないので、シェーダをコンパイルできません。"), 1u);
    const PixelShader missing(String(L"missing.pso"));
    EXPECT_TRUE(missing.isEmpty());

    // Readers that are not open, and bytes that are no shader with preload.
    ByteArray closed;
    EXPECT_EQ(shaders().createPS(closed, false), 0u);
    EXPECT_EQ(log.countAny(L"空の reader から PixelShader を作成することはできません。"), 1u);
    ByteArray junk("junk", 4);
    // With preload the device sees the bytes at once and rejects them. Without it the object would
    // be made later, and creation would not be the step that fails.
    EXPECT_EQ(shaders().createVS(junk, true), 0u);
    EXPECT_EQ(log.countAny(L"VertexShader の作成に失敗しました。"), 1u);
}

// D3D11 checks a layout against the input signature of a vertex shader, so the shader component
// has to be started before any layout is made. The second half repeats the skip check of the
// shader binds for layouts.
TEST_F(Components, InputLayoutsAreMadeAgainstTheirShaderAndBoundOnce)
{
    ASSERT_TRUE(shaders().initWith(device(), context(), false));
    ASSERT_TRUE(layouts().initWith(device(), context()));
    FailLog log;
    const InputLayout sprite(Vertex2DLayout(), shaders().getBuiltinVS(0));
    ASSERT_FALSE(sprite.isEmpty());
    EXPECT_TRUE(log.lines().empty());

    // The same three elements do not satisfy this shader's input signature, so the device refuses
    // the layout.
    EXPECT_TRUE(InputLayout(Vertex2DLayout(), shaders().getBuiltinVS(2)).isEmpty());
    EXPECT_EQ(log.count(L"InputLayout の作成に失敗しました。"), 1u);
    EXPECT_TRUE(InputLayout({}, shaders().getBuiltinVS(0)).isEmpty());
    EXPECT_EQ(log.count(L"空の InputElementDesc から InputLayout を作成することはできません。"), 1u);
    EXPECT_TRUE(InputLayout(Vertex2DLayout(), VertexShader()).isEmpty());
    EXPECT_EQ(log.count(L"空の VertexShader から InputLayout を作成することはできません。"), 1u);

    // A second layout against the same shader, with the colour read as floats.
    auto elements = Vertex2DLayout();
    // Both formats reach the shader as floats, so the same signature accepts them. This yields a
    // second valid layout with its own id for the comparisons and binds below.
    elements[2].format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    const InputLayout other(elements, shaders().getBuiltinVS(0));
    ASSERT_FALSE(other.isEmpty());
    const InputLayout copy = sprite;
    EXPECT_TRUE(copy == sprite);
    EXPECT_FALSE(copy == other);

    layouts().bind(sprite);
    const auto first = BoundLayout(context());
    ASSERT_TRUE(first);
    // Unbound directly on the context, so the next bind shows whether the component acts or trusts
    // its memory.
    context()->IASetInputLayout(nullptr);
    layouts().bind(copy); // same id: skipped
    EXPECT_FALSE(BoundLayout(context()));
    layouts().bind(other);
    const auto second = BoundLayout(context());
    EXPECT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    layouts().bind(sprite);
    EXPECT_EQ(BoundLayout(context()).Get(), first.Get());
    // An empty handle is a real request to unbind: it differs from the remembered id, so it is
    // passed on and clears the layout.
    layouts().bind(InputLayout());
    EXPECT_FALSE(BoundLayout(context()));
}

namespace
{
    // The texels of an A8 texture, one byte each.
    std::vector<uint8_t> ReadA8(const Device& d, ID3D11Texture2D* texture)
    {
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        // A texture in ordinary GPU memory cannot be mapped for reading, so the texels go through
        // a staging copy. Staging resources may not have bind flags, hence the cleared field.
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> copy;
        // On failure the result is empty, which cannot equal the expected texels, so the caller's
        // comparison fails instead of reading bad memory.
        if (FAILED(d.device->CreateTexture2D(&desc, nullptr, &copy)))
            return {};
        d.context->CopyResource(copy.Get(), texture);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(d.context->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
            return {};
        // The result is packed tightly, but a mapped row may be padded to RowPitch bytes. Rows are
        // therefore copied one at a time; for a width of 8 they start at 0, 8 and 16.
        std::vector<uint8_t> texels(std::size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&texels[y * desc.Width], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                        desc.Width);
        d.context->Unmap(copy.Get(), 0);
        return texels;
    }
}

// Glyph coverage is written into one-byte alpha textures, from packed bits or from grey levels,
// while outlined glyphs go into RGBA ones. Each function must refuse the other's format.
TEST_F(Components, GlyphsGoIntoDynamicSingleChannelTextures)
{
    const DynamicTexture glyphs(8, 3, TextureFormat::A8_Unorm);
    ASSERT_FALSE(glyphs.isEmpty());
    const uint32_t zero = 0;
    // Clears the texture first, because the comparison below covers texels that neither glyph
    // writes. The pixel size is 1 byte, as A8 requires.
    ASSERT_TRUE(textures().fillSolid(glyphs.id(), &zero, 1, true));

    // One bit per pixel, most significant first, rows of 2 bytes: the rectangle (0, 0, 8, 2).
    const uint8 bits[4] = {0b10100000, 0xFF, 0b00000001, 0x00};
    // In the first row 0b10100000 sets columns 0 and 2, and in the second 0b00000001 sets column
    // 7. The 0xFF is the first row's second byte, beyond the 8 pixels, and must not spill into the
    // texture.
    ASSERT_TRUE(textures().mapFont(glyphs, Rect(0, 0, 8, 2), bits, 2, 1));
    // Grey levels 0-4 into (5, 2, 3, 1).
    const uint8 grey[3] = {0, 2, 4};
    // Levels are scaled to a byte by level * 255 / 4, rounded down: 0 gives 0, 2 gives 127 and 4
    // gives 255. They land in columns 5 to 7 of the last row.
    ASSERT_TRUE(textures().mapFont(glyphs, Rect(5, 2, 3, 1), grey, 3, 4));
    const std::vector<uint8_t> expected = {
        255, 0, 255, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 255,
        0, 0, 0, 0, 0, 0, 127, 255,
    };
    EXPECT_EQ(ReadA8(d, textures().getTexture(glyphs.id())), expected);

    // The wrong kinds are refused with their texts and keep their pixels.
    FailLog log;
    const DynamicTexture colour(4, 4, TextureFormat::R8G8B8A8_Unorm);
    ASSERT_TRUE(textures().fillSolid(colour.id(), &zero, 4, true));
    EXPECT_FALSE(textures().mapFont(colour, Rect(0, 0, 8, 2), bits, 2, 1));
    EXPECT_EQ(log.count(L"failed: CTextureD3D11::mapFont() TextureFormat が A8_Unorm ではありません。"), 1u);
    EXPECT_EQ(ReadTexels(d, textures().getTexture(colour.id())), std::vector<uint32_t>(16, 0));
    // A texture made from an image is immutable, so it cannot be mapped for writing, and the usage
    // message is expected.
    const Texture fixed(Image(8, 2, Color(0, 0, 0, 0)));
    EXPECT_FALSE(textures().mapFont(fixed, Rect(0, 0, 8, 2), bits, 2, 1));
    EXPECT_EQ(log.count(L"failed: CTextureD3D11::mapFont() Texture usage が Dyanmic ではありません。"), 1u);

    // Outlined glyphs are RGBA images.
    Image outline(2, 2, Color(10, 20, 30, 40));
    // One pixel differs from the rest, so a flipped or shifted copy would show.
    outline.at(1, 1) = Color(1, 2, 3, 4);
    // The image's corner (0, 0) lands on (1, 2), index 2 * 4 + 1 = 9, and its (1, 1) on (2, 3),
    // index 3 * 4 + 2 = 14. Texel 0 lies outside the rectangle and keeps its zero.
    ASSERT_TRUE(textures().mapOutlineFont(colour, Rect(1, 2, 2, 2), outline));
    const auto texels = ReadTexels(d, textures().getTexture(colour.id()));
    EXPECT_EQ(texels[2 * 4 + 1], Word(10, 20, 30, 40));
    EXPECT_EQ(texels[3 * 4 + 2], Word(1, 2, 3, 4));
    EXPECT_EQ(texels[0], 0u);
    EXPECT_FALSE(textures().mapOutlineFont(glyphs, Rect(0, 0, 2, 2), outline));
    EXPECT_EQ(log.count(L"failed: CTextureD3D11::mapOutlineFont() TextureFormat が R8G8B8A8_Unorm ではありません。"), 1u);
}
