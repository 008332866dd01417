// Textures saved as DDS: each savable format cleared on the device and read back from the file
// byte for byte, widths whose mapped rows are padded, the refusals and the component's path.
#include "tests/platform/graphics-objects/GpuTestSupport.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/CTextureD3D11.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/objects/TextureData11.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/TestFolder.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Renders or uploads small textures, saves them with saveDDS and checks the resulting file.
    // Most tests compare raw bytes: a 128-byte header followed by tightly packed rows, so that
    // padding in the mapped staging rows cannot slip through. The expected texels are built by
    // PutFloat and PutHalf from the clear colour, or read back from the device for the 8-bit
    // formats, whose files are also opened with Image. The last test goes through Texture and
    // RenderTexture instead of a bare record, and for that the engine's texture component must
    // first be given the fixture's device and context.
    class TextureSaveDDS : public GpuTest
    {
    protected:
        // A file in the test's own folder.
        String path(const wchar_t* name) const { return String(folder.path().generic_wstring()) + L"/" + name; }

        // Made anew with each test's fixture, so the fixed file names used here cannot meet files
        // from another test.
        TestFolder folder;
    };

    Bytes FileBytes(const String& path)
    {
        // Binary mode keeps line-end bytes unchanged. A file that cannot be opened gives an empty
        // vector, which the size checks then report.
        std::ifstream file(std::filesystem::path(static_cast<const std::wstring&>(path)), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    uint32_t At(const Bytes& bytes, std::size_t offset)
    {
        // Copies the bytes because the offset need not be aligned for a uint32_t. There is no
        // bounds check, so callers assert the file's size first.
        uint32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }

    void PutFloat(Bytes& out, float v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }

    void PutHalf(Bytes& out, uint16_t v)
    {
        // Low byte first, the order in which the file stores a 16-bit value.
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }

    // The clear colour (1.0, 0.25, 0.0, 0.75) as each float format stores it.
    const uint16_t HalfOne = 0x3C00, HalfQuarter = 0x3400, HalfZero = 0, HalfThreeQuarters = 0x3A00;
}

// R16_FLOAT 3 x 2: a 6-byte row that the device maps with a larger pitch.
TEST_F(TextureSaveDDS, ClearedR16FloatTextureIsWrittenByteForByte)
{
    auto record = TextureData11::CreateRenderTexture(device(), Size{3, 2}, TextureFormat(54), 1, 0);
    ASSERT_TRUE(record);
    record->clearRT(context(), ColorF(0.5, 0.0, 0.0, 1.0));
    const String file = path(L"r16f.dds");
    FailLog log;
    ASSERT_TRUE(record->saveDDS(device(), context(), file));
    EXPECT_TRUE(log.lines().empty());
    const Bytes bytes = FileBytes(file);
    // 3 x 2 texels of 2 bytes are 12 bytes after the header; a file written with the mapped pitch
    // would be longer.
    ASSERT_EQ(bytes.size(), 128u + 12u);
    Bytes header(128, 0);
    std::memcpy(header.data(), "DDS ", 4);
    // Pairs of byte offset and value, counted from the start of the file with the four magic bytes
    // included: height 2 is at 12 and width 3 at 16. All other header bytes must be zero, since
    // the whole 128 bytes are compared.
    const uint32_t words[][2] = {{4, 124}, {8, 0x1007}, {12, 2}, {16, 3}, {76, 32}, {80, 4}, {84, 111}, {108, 0x1000}};
    for (const auto& w : words)
        std::memcpy(header.data() + w[0], &w[1], 4);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 128), header);
    Bytes texels;
    // 0x3800 is 0.5 as a half float. The green, blue and alpha values of the clear are dropped by
    // the one-channel format.
    for (int i = 0; i < 6; ++i)
        PutHalf(texels, 0x3800);
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.end()), texels);
}

TEST_F(TextureSaveDDS, EverySavableFormatKeepsItsTexels)
{
    struct Case
    {
        uint32_t format;
        uint32_t fourCC;  // 0: 32-bit RGBA
        Bytes texel;
    };
    // Formats with fewer channels keep the leading ones of the clear colour, so the two-channel
    // texels hold 1.0 and 0.25 and the one-channel texels just 1.0.
    Bytes rgba32, rgba16, rg32, rg16, r32, r16;
    for (float v : {1.0f, 0.25f, 0.0f, 0.75f})
        PutFloat(rgba32, v);
    for (uint16_t v : {HalfOne, HalfQuarter, HalfZero, HalfThreeQuarters})
        PutHalf(rgba16, v);
    PutFloat(rg32, 1.0f);
    PutFloat(rg32, 0.25f);
    PutHalf(rg16, HalfOne);
    PutHalf(rg16, HalfQuarter);
    PutFloat(r32, 1.0f);
    PutHalf(r16, HalfOne);
    const Case cases[] = {
        {2, 116, rgba32}, {10, 113, rgba16}, {16, 115, rg32}, {34, 112, rg16}, {41, 114, r32}, {54, 111, r16},
        {28, 0, Bytes(4)}, {29, 0, Bytes(4)},
    };
    for (const Case& c : cases)
    {
        // Narrow odd widths make rows that the device is likely to pad, such as 3 * 2 = 6 bytes
        // for R16, while 64 gives long rows in each format.
        for (const int32 width : {3, 5, 64})
        {
            auto record = TextureData11::CreateRenderTexture(device(), Size{width, 3}, TextureFormat(c.format), 1, 0);
            ASSERT_TRUE(record) << c.format;
            record->clearRT(context(), ColorF(1.0, 0.25, 0.0, 0.75));
            const String file = path(L"format.dds");
            ASSERT_TRUE(record->saveDDS(device(), context(), file)) << c.format;
            const Bytes bytes = FileBytes(file);
            // For R16 at width 5 this is 128 + 2 * 5 * 3 = 158 bytes.
            ASSERT_EQ(bytes.size(), 128u + c.texel.size() * width * 3) << c.format << " " << width;
            EXPECT_EQ(At(bytes, 16), uint32_t(width));
            EXPECT_EQ(At(bytes, 84), c.fourCC) << c.format;
            EXPECT_EQ(At(bytes, 80), c.fourCC ? 4u : 0x41u) << c.format;
            // Float formats are identified by their code at offset 84 and leave the pitch field at
            // 0; the 8-bit formats have no code and state their row length, 3 * 4 = 12 for width
            // 3.
            EXPECT_EQ(At(bytes, 20), c.fourCC ? 0u : uint32_t(width) * 4) << c.format;
            if (c.fourCC)
            {
                for (std::size_t i = 128; i < bytes.size(); i += c.texel.size())
                {
                    const Bytes texel(bytes.begin() + i, bytes.begin() + i + c.texel.size());
                    ASSERT_EQ(texel, c.texel) << c.format << " at byte " << i;
                }
            }
            else
            {
                // 8-bit texels exactly as the device holds them (no sRGB conversion).
                const auto texels = ReadTexels(d, record->texture.Get());
                ASSERT_EQ(texels.size(), std::size_t(width) * 3);
                for (std::size_t t = 0; t < texels.size(); ++t)
                    ASSERT_EQ(At(bytes, 128 + t * 4), texels[t]) << c.format << " texel " << t;
                // Byte 129 is the green channel of the first texel. 0.25 * 255 is about 64 in the
                // plain format, while the sRGB one stores about 61 after the 2.2 power and the
                // encoding, so the tolerance covers both.
                EXPECT_NEAR(int(bytes[129]), 64, 4) << c.format;
            }
        }
    }
    // The 8-bit files read back through the image decoder.
    const Image image(path(L"format.dds"));
    // Each pass overwrites the same file name, so what is decoded here is the last one written, 64
    // x 3 in format 29.
    EXPECT_EQ(image.size(), (Size{64, 3}));
}

TEST_F(TextureSaveDDS, RefusalsLeaveNoFile)
{
    FailLog log;
    // A format without a DDS layout here.
    auto bgra = TextureData11::CreateRenderTexture(device(), Size{4, 4}, TextureFormat(87), 1, 0);
    ASSERT_TRUE(bgra);
    EXPECT_FALSE(bgra->saveDDS(device(), context(), path(L"bgra.dds")));
    EXPECT_EQ(log.count(L"TextureData11::saveDDS() : 保存に対応していないフォーマットです。"), 1u);
    EXPECT_FALSE(FileSystem::Exists(path(L"bgra.dds")));

    // A multisampled texture is refused by its description (Wine would copy it anyway).
    auto multi = TextureData11::CreateRenderTexture(device(), Size{8, 8}, TextureFormat::R8G8B8A8_Unorm, 4, 0);
    ASSERT_TRUE(multi);
    EXPECT_FALSE(multi->saveDDS(device(), context(), path(L"multi.dds")));
    EXPECT_EQ(log.count(L"TextureData11::saveDDS() : マルチサンプルのテクスチャは保存できません。"), 1u);
    EXPECT_FALSE(FileSystem::Exists(path(L"multi.dds")));

    // An empty path or an empty record: false, nothing logged.
    const std::size_t before = log.lines().size();
    auto plain = TextureData11::CreateRenderTexture(device(), Size{2, 2}, TextureFormat::R32_Float, 1, 0);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->saveDDS(device(), context(), String()));
    // A default-constructed record owns no texture, so there is nothing to save.
    TextureData11 empty;
    EXPECT_FALSE(empty.saveDDS(device(), context(), path(L"empty.dds")));
    EXPECT_EQ(log.lines().size(), before);

    // A folder that does not exist yet is made.
    const String nested = path(L"new/deeper/plain.dds");
    EXPECT_TRUE(plain->saveDDS(device(), context(), nested));
    EXPECT_EQ(FileBytes(nested).size(), 128u + 16u);
}

// A texture with a mip chain is saved as its first level.
TEST_F(TextureSaveDDS, MippedTexturesSaveTheirFirstLevel)
{
    Image image(8, 4, Color(10, 20, 30, 40));
    // The marked pixel is the last one, so reading it back proves that the rows were written in
    // order and to the end. The alpha values 40 and 25 show that alpha is kept.
    image.at(7, 3) = Color(200, 100, 50, 25);
    auto record = TextureData11::CreateFromImage(device(), image, TextureCreateMode::MippedUnorm);
    ASSERT_TRUE(record);
    // Guards the premise: with a single level the test would prove nothing about choosing the
    // first.
    ASSERT_GT(record->desc.MipLevels, 1u);
    const String file = path(L"mipped.dds");
    ASSERT_TRUE(record->saveDDS(device(), context(), file));
    const Image back(file);
    ASSERT_EQ(back.size(), (Size{8, 4}));
    EXPECT_EQ(back.at(0, 0), Color(10, 20, 30, 40));
    EXPECT_EQ(back.at(7, 3), Color(200, 100, 50, 25));
}

TEST_F(TextureSaveDDS, TexturesSaveThroughTheComponent)
{
    auto engine = std::make_unique<ZarnetEngine>();
    auto& textures = *static_cast<CTextureD3D11*>(engine->texture);
    // The component gets the fixture's device here because the engine was constructed without its
    // own start-up.
    ASSERT_TRUE(textures.initWith(device(), context()));
    {
        // The block makes the render texture's destructor run while the engine, and with it the
        // component it was created through, still exists; engine.reset() follows after it.
        const RenderTexture target(Size{5, 2}, TextureFormat::R32_Float);
        ASSERT_FALSE(target.isEmpty());
        textures.clearRT(target.id(), ColorF(0.5, 0.0, 0.0, 1.0));
        const String file = path(L"component.dds");
        ASSERT_TRUE(target.saveDDS(file));
        const Bytes bytes = FileBytes(file);
        ASSERT_EQ(bytes.size(), 128u + 40u);
        EXPECT_EQ(At(bytes, 84), 114u);
        float value = 0;
        // Byte 36 after the header is the last of the ten 4-byte texels.
        std::memcpy(&value, bytes.data() + 128 + 36, 4);
        EXPECT_EQ(value, 0.5f);
        // The null texture is the component's yellow stand-in.
        ASSERT_TRUE(Texture().saveDDS(path(L"null.dds")));
        const Image yellow(path(L"null.dds"));
        ASSERT_EQ(yellow.size(), (Size{16, 16}));
        EXPECT_EQ(yellow.at(15, 15), Color(255, 255, 0, 255));
    }
    engine.reset();
}
