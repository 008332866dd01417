// Texture records on a real device: every kind is created and read back through a staging copy,
// dynamic textures are filled whole, solid and by (clipped) rectangles, targets are cleared.
#include "tests/platform/graphics-objects/GpuTestSupport.hpp"

#include "engine/foundation/FileArchive.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/TextureData11.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Drives the TextureData11 factories and fill, clear and resize calls, then compares the
    // record's descriptions and views, and in many tests the texels too, with values worked out on
    // the CPU. The first two tests cover the mip arithmetic that image chains rest on and need no
    // device. The others use the fixture's device and context and pass its member d to ReadTexels,
    // which hands back one 32-bit word per texel, row by row without padding, so texel (x, y) is
    // at y * width + x. Counting4x4 gives the partial fills a known starting picture, and a
    // FailLog placed before a refused call shows whether the refusal was silent.
    class TextureObjects : public GpuTest
    {
    };

    // The pixel the fixture's pattern.png has at (x, y) (make-objects-fixtures.py).
    uint32_t PatternPixel(uint32_t x, uint32_t y)
    {
        // Over the 24 x 16 picture the first two channels stay below 256 (at most 230 and 225),
        // but x * y reaches 23 * 15 = 345, hence the modulo: that corner holds 89. Alpha runs from
        // 255 down to 217, so a lost or forced alpha channel shows up too.
        return Word(uint8_t(x * 10), uint8_t(y * 15), uint8_t((x * y) % 256), uint8_t(255 - x - y));
    }

    std::vector<uint32_t> Words(const Image& image)
    {
        // Keeps the image's own iteration order, so the result can be compared directly with the
        // vector from ReadTexels.
        std::vector<uint32_t> words;
        for (const Color& c : image)
            words.push_back(c.asUint32());
        return words;
    }

    // A 4 x 4 dynamic RGBA texture whose texel i is 0x01010101 * i.
    TextureData11::Pointer Counting4x4(ID3D11Device* device)
    {
        // Each texel has a value of its own and four equal bytes (texel 5 is 0x05050505), so a
        // misplaced write can be traced to its index whatever the channel order. The sizes passed
        // below are 4 texels * 4 bytes = 16 per row and 4 rows * 16 = 64 in all.
        std::vector<uint32_t> data(16);
        for (uint32_t i = 0; i < 16; ++i)
            data[i] = 0x01010101u * i;
        return TextureData11::CreateDynamic(device, 4, 4, data.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm);
    }
}

TEST(TextureMipChain, LevelCountStopsAtTheShorterSide)
{
    // The count is the number of halvings that bring the shorter side to 1, plus one. For 256 x 64
    // the short side goes 64, 32, 16, 8, 4, 2, 1, which makes 7 levels, the last of them 4 x 1. A
    // side of 1 gives a single level however long the other is, and a side of 0 still gives 1.
    struct Case { int32 w, h; uint32 levels; } cases[] = {
        {256, 64, 7}, {256, 256, 9}, {1, 100, 1}, {64, 64, 7}, {3, 2, 2}, {1, 1, 1}, {0, 5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MipLevelCount(c.w, c.h), c.levels) << c.w << " x " << c.h;
}

TEST(TextureMipChain, GammaRaisesColourChannelsOnly)
{
    // The exponent is the reciprocal of the argument: 1 / 0.4545... = 2.2, so 0.5 becomes 0.5^2.2
    // = 0.2176 and 0.25 becomes 0.0474. A channel at 1.0 is a fixed point of any power, and alpha
    // passes through as it is.
    const ColorF c = GammaCorrected(ColorF(0.5, 0.25, 1.0, 0.5), 0.45454545454545453);
    EXPECT_NEAR(c.r, 0.21764, 1e-4);
    EXPECT_NEAR(c.g, 0.04736, 1e-4);
    EXPECT_DOUBLE_EQ(c.b, 1.0);
    EXPECT_DOUBLE_EQ(c.a, 0.5);
    // A gamma of 0 has no reciprocal; the colour channels then come out as exactly 0 while alpha
    // is kept.
    EXPECT_EQ(GammaCorrected(ColorF(0.5, 0.5, 0.5, 0.7), 0.0), ColorF(0.0, 0.0, 0.0, 0.7));
}

TEST_F(TextureObjects, PngArchiveMemberReadsBackWithItsPixels)
{
    const auto bytes = FileResource(30450);
    // Checked before the archive is opened, so a missing resource is reported here and not as an
    // archive error. The same number is used as the archive's path below.
    ASSERT_FALSE(bytes.empty());
    FileArchive archive(String(L"/30450"));
    ASSERT_TRUE(archive.isOpened());
    ArchivedFileReader member = archive.load(String(L"pictures/pattern.png"));
    const Image image(member);
    // The loops below index 24 columns and 16 rows, so any other size must stop the test here.
    ASSERT_EQ(image.size(), (Size{24, 16}));

    // Both modes must keep the full-size level unchanged; the mipped one only adds smaller levels
    // behind it.
    for (TextureCreateMode mode : {TextureCreateMode::Unorm, TextureCreateMode::MippedUnorm})
    {
        auto record = TextureData11::CreateFromImage(device(), image, mode);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->initialized);
        EXPECT_EQ(record->desc.Usage, D3D11_USAGE_IMMUTABLE);
        EXPECT_EQ(record->desc.BindFlags, UINT(D3D11_BIND_SHADER_RESOURCE));
        EXPECT_EQ(record->desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        // The view has to span as many levels as the texture owns, or a shader could not sample
        // the whole chain. Comparing the two descriptions holds for the single-level and the
        // mipped mode alike.
        EXPECT_EQ(record->srvDesc.Texture2D.MipLevels, record->desc.MipLevels);
        const auto texels = ReadTexels(d, record->texture.Get());
        ASSERT_EQ(texels.size(), 24u * 16u);
        // ASSERT ends the test at the first wrong pixel and names its position, where EXPECT could
        // print up to 384 failures.
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 24; ++x)
                ASSERT_EQ(texels[y * 24 + x], PatternPixel(x, y)) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(TextureObjects, ImageChainHalvesLevelByLevel)
{
    Image image(256, 64, Color(10, 20, 30, 255));
    // One white pixel in a flat picture makes the top-left texel of the smaller levels depend on
    // the averaging. With a single colour, a level built wrongly from the right colour would still
    // match.
    image.at(0, 0) = Color(255, 255, 255, 255);
    auto record = TextureData11::CreateFromImage(device(), image, TextureCreateMode::MippedUnormSRGB);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->desc.MipLevels, 7u);
    EXPECT_EQ(record->desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // Level 1 is the image halved, level 6 the 4 x 1 end of the chain.
    EXPECT_EQ(ReadTexels(d, record->texture.Get(), 1), Words(image.halved()));
    // Repeats the halving on the CPU from the full image: after six steps 256 x 64 has become 256
    // / 64 = 4 by 64 / 64 = 1. The comparison is on stored bytes, so the sRGB format must not
    // change what halved() produced.
    Image level = image;
    for (int i = 0; i < 6; ++i)
        level = level.halved();
    ASSERT_EQ(level.size(), (Size{4, 1}));
    EXPECT_EQ(ReadTexels(d, record->texture.Get(), 6), Words(level));

    // The mode decides whether a chain is built: the same image gets one level here and seven
    // above.
    auto single = TextureData11::CreateFromImage(device(), image, TextureCreateMode::UnormSRGB);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->desc.MipLevels, 1u);
}

TEST_F(TextureObjects, CallerLevelsAreCappedByTheChainLength)
{
    std::vector<Image> levels;
    // The sides run 64, 32, 16, 8, 4, 2, 1 and then stay at 1, because std::max stops the halving
    // from reaching 0. That makes ten images for a chain of seven. The red value i * 20 tells the
    // levels apart.
    for (int32 side = 64, i = 0; i < 10; ++i, side = std::max(1, side / 2))
        levels.emplace_back(side, side, Color(uint8(i * 20), 0, 0, 255));

    // Stays in place to the end of the test, so the final check on the log covers the successful
    // calls as well as the two refused ones.
    FailLog log;
    // A list shorter than the full chain is taken as it is: three images give three levels, not
    // seven. Level 2 is then the 16 x 16 image with red 40.
    auto three = TextureData11::CreateFromLevels(device(), {levels.begin(), levels.begin() + 3},
                                                 TextureCreateMode::MippedUnorm);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->desc.MipLevels, 3u);
    EXPECT_EQ(ReadTexels(d, three->texture.Get(), 2), Words(levels[2]));

    auto capped = TextureData11::CreateFromLevels(device(), levels, TextureCreateMode::MippedUnorm);
    ASSERT_TRUE(capped);
    // Ten images were offered, but a 64 x 64 texture has room for 7 levels, so the three surplus 1
    // x 1 images are left out.
    EXPECT_EQ(capped->desc.MipLevels, 7u);

    auto one = TextureData11::CreateFromLevels(device(), levels, TextureCreateMode::Unorm);
    ASSERT_TRUE(one);
    // A mode without mips uses one level even when the caller supplies ten.
    EXPECT_EQ(one->desc.MipLevels, 1u);

    // Nothing, and nothing logged, for an empty list or an empty level.
    EXPECT_FALSE(TextureData11::CreateFromLevels(device(), {}, TextureCreateMode::MippedUnorm));
    // Index 1 lies within the seven levels that would be used, so the empty image cannot be
    // dropped by the cap and the whole call has to be refused.
    levels[1] = Image();
    EXPECT_FALSE(TextureData11::CreateFromLevels(device(), levels, TextureCreateMode::MippedUnorm));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextureObjects, YellowNullPictureReadsBackYellow)
{
    const Image yellow(16, 16, Color(255, 255, 0, 255));
    // The size argument is the full 16 rows of 64 bytes, 1024 in all, which is the least the call
    // accepts for this texture.
    auto record = TextureData11::CreateImmutable(device(), 16, 16, yellow.data(), 16 * 16 * 4, 64,
                                                 TextureFormat::R8G8B8A8_Unorm);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->shaderResourceView);
    EXPECT_FALSE(record->renderTargetView);
    const auto texels = ReadTexels(d, record->texture.Get());
    ASSERT_EQ(texels.size(), 256u);
    for (uint32_t t : texels)
        ASSERT_EQ(t, Word(255, 255, 0, 255));

    FailLog log;
    // 16 * 15 * 4 = 960 bytes is one row short of the 1024 needed. The call must refuse it before
    // the device reads past the given data, and it does so without a log line.
    EXPECT_FALSE(TextureData11::CreateImmutable(device(), 16, 16, yellow.data(), 16 * 15 * 4, 64,
                                                TextureFormat::R8G8B8A8_Unorm));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextureObjects, DynamicTextureRefusesShortDataSilently)
{
    const uint8_t ten[10] = {};
    FailLog log;
    // Four rows of 16 bytes need 64, and ten are given. Too little data is refused, whereas no
    // data at all, as in the next creation, is a valid request for a texture to be filled later.
    EXPECT_FALSE(TextureData11::CreateDynamic(device(), 4, 4, ten, 10, 16, TextureFormat::R8G8B8A8_Unorm));
    EXPECT_TRUE(log.lines().empty());

    auto empty = TextureData11::CreateDynamic(device(), 4, 4, nullptr, 0, 16, TextureFormat::R8G8B8A8_Unorm);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->stagingTexture);
    // The texture itself is not mappable by the CPU. Writes go to the staging copy, which is
    // created for CPU writing alone, and are then copied across on the device; that is why a
    // dynamic record must own both.
    EXPECT_EQ(empty->desc.Usage, D3D11_USAGE_DEFAULT);
    D3D11_TEXTURE2D_DESC staging{};
    empty->stagingTexture->GetDesc(&staging);
    EXPECT_EQ(staging.Usage, D3D11_USAGE_STAGING);
    EXPECT_EQ(staging.CPUAccessFlags, UINT(D3D11_CPU_ACCESS_WRITE));
}

TEST_F(TextureObjects, WholeFillsCheckFormatSizeAndPitch)
{
    auto record = Counting4x4(device());
    ASSERT_TRUE(record);
    // Differs from the counting picture, so a refused fill that wrote anything would be noticed in
    // texel 5 below.
    std::vector<uint32_t> data(16, Word(1, 2, 3, 4));

    // Refused before anything is mapped: wrong format, too little data, no data.
    EXPECT_FALSE(record->fill(context(), data.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm_SRGB, true));
    // One byte less than 4 rows * 16: the limit is exact.
    EXPECT_FALSE(record->fill(context(), data.data(), 63, 16, TextureFormat::R8G8B8A8_Unorm, true));
    EXPECT_FALSE(record->fill(context(), nullptr, 64, 16, TextureFormat::R8G8B8A8_Unorm, true));
    // Read after all three refusals, so a single look at the texture covers them together.
    auto before = ReadTexels(d, record->texture.Get());
    EXPECT_EQ(before[5], 0x05050505u);

    ASSERT_TRUE(record->fill(context(), data.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm, true));
    EXPECT_EQ(ReadTexels(d, record->texture.Get()), data);

    // A narrower source row than the staging copy's is copied row by row.
    std::vector<uint8_t> narrow(4 * 8 + 8, 0);
    // Rows of 8 bytes hold two texels each, so the data covers just the left half of the texture;
    // the 8 extra bytes at the end are never a fifth row. The value tested is written separately
    // into the last row.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            std::memcpy(&narrow[y * 8 + x * 4], &data[0], 4);
    const uint32_t value = Word(9, 8, 7, 6);
    // Byte 3 * 8 + 4 = 28 is row 3, x 1 when rows are 8 bytes long, which is texel 3 * 4 + 1 = 13
    // of the texture. If the block were copied as one piece into 16-byte rows, byte 28 would land
    // in row 1 at x 3, so the check below fails unless the source pitch is honoured.
    std::memcpy(&narrow[3 * 8 + 4], &value, 4);
    ASSERT_TRUE(record->fill(context(), narrow.data(), narrow.size(), 8, TextureFormat::R8G8B8A8_Unorm, true));
    EXPECT_EQ(ReadTexels(d, record->texture.Get())[3 * 4 + 1], value);

    // Immutable records have no staging copy.
    auto immutable = TextureData11::CreateImmutable(device(), 4, 4, data.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm);
    ASSERT_TRUE(immutable);
    EXPECT_FALSE(immutable->fill(context(), data.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm, true));
    EXPECT_FALSE(immutable->fillSolid(context(), data.data(), 4, true));
}

TEST_F(TextureObjects, SolidFillReachesEveryTexel)
{
    // An odd size, 5 x 3, whose 20-byte rows the device may pad when mapping. A fill that ignored
    // the mapped pitch could miss texels in the later rows, so all 15 are compared.
    auto record = TextureData11::CreateDynamic(device(), 5, 3, nullptr, 0, 20, TextureFormat::R8G8B8A8_Unorm);
    ASSERT_TRUE(record);
    const uint32_t pixel = Word(200, 100, 50, 255);
    ASSERT_TRUE(record->fillSolid(context(), &pixel, 4, true));
    EXPECT_EQ(ReadTexels(d, record->texture.Get()), std::vector<uint32_t>(15, pixel));
}

TEST_F(TextureObjects, SolidRectanglesAreClippedToTheTexture)
{
    // Written texels are numbered y * 4 + x after clipping. Rect(-2, -2, 4, 4) keeps columns 0 to
    // 1 and rows 0 to 1, giving 0, 1, 4 and 5; Rect(2, 3, 100, 100) keeps columns 2 to 3 of row 3,
    // giving 14 and 15. For Rect(-10, -10, 4, 4) both clipped sides are -6, whose product is
    // positive, so each side has to be tested by itself.
    const uint32_t p = Word(255, 0, 255, 255);
    // The texels set to p by each rectangle; every other texel keeps its counting value.
    struct Case { Rect rect; std::vector<uint32_t> written; } cases[] = {
        {Rect(5, 0, 5, 5), {}},                 // x beyond the width
        {Rect(0, 5, 2, 2), {}},                 // y beyond the height
        {Rect(4, 0, 2, 2), {}},                 // x at the width: nothing left
        {Rect(-2, -2, 4, 4), {0, 1, 4, 5}},     // 2 x 2 at the origin
        {Rect(-10, -10, 4, 4), {}},             // wholly above-left: both sides negative
        {Rect(-10, 1, 4, 2), {}},               // wholly left
        {Rect(1, 1, 0, 3), {}},                 // zero width
        {Rect(2, 3, 100, 100), {14, 15}},       // clipped at the bottom-right
        {Rect(1, 1, 2, 1), {5, 6}},
    };
    for (const Case& c : cases)
    {
        // A new texture for each rectangle, so that texels written by an earlier case cannot hide
        // a wrong or missing write in a later one.
        auto record = Counting4x4(device());
        ASSERT_TRUE(record);
        // A rectangle with nothing left after clipping counts as success, so callers need not clip
        // beforehand; true therefore does not mean that texels were changed.
        EXPECT_TRUE(record->fillRegionSolid(context(), &p, 4, c.rect, true));
        std::vector<uint32_t> expected(16);
        for (uint32_t i = 0; i < 16; ++i)
            expected[i] = 0x01010101u * i;
        for (uint32_t i : c.written)
            expected[i] = p;
        EXPECT_EQ(ReadTexels(d, record->texture.Get()), expected)
            << "rect " << c.rect.x << ", " << c.rect.y << ", " << c.rect.w << ", " << c.rect.h;
    }
}

TEST_F(TextureObjects, RegionFillCopiesOnlyTheRectangleOfWholeTextureData)
{
    std::vector<uint32_t> data(16);
    // Values 100 to 115 in red are unique and differ from the counting picture, so each copied
    // texel reveals which source texel it came from.
    for (uint32_t i = 0; i < 16; ++i)
        data[i] = Word(uint8_t(100 + i), 0, 0, 255);

    auto record = Counting4x4(device());
    ASSERT_TRUE(record);
    // The data must describe exactly the texture: width from the pitch, height from the size.
    EXPECT_FALSE(record->fillRegion(context(), data.data(), 64, 4, 20, Rect(0, 0, 2, 2), true));
    // 48 bytes at a pitch of 16 describe 3 rows, not 4. The call above fails on the width instead:
    // a pitch of 20 means 5 texels of 4 bytes. Both are refused although the 2 x 2 rectangle
    // itself would lie inside the data.
    EXPECT_FALSE(record->fillRegion(context(), data.data(), 48, 4, 16, Rect(0, 0, 2, 2), true));
    EXPECT_FALSE(record->fillRegion(context(), nullptr, 64, 4, 16, Rect(0, 0, 2, 2), true));
    // Outside or empty after clipping: true, nothing written.
    EXPECT_TRUE(record->fillRegion(context(), data.data(), 64, 4, 16, Rect(5, 0, 2, 2), true));
    EXPECT_TRUE(record->fillRegion(context(), data.data(), 64, 4, 16, Rect(-6, -6, 3, 3), true));

    // Width 9 from x 1 is clipped to the three columns 1 to 3, and row 2 starts at texel 8, so
    // texels 9, 10 and 11 change.
    ASSERT_TRUE(record->fillRegion(context(), data.data(), 64, 4, 16, Rect(1, 2, 9, 1), true));
    std::vector<uint32_t> expected(16);
    for (uint32_t i = 0; i < 16; ++i)
        expected[i] = 0x01010101u * i;
    // The source is read at the same position as the destination: data[9] goes to texel 9. The
    // data is laid out as the whole texture, not as the rectangle packed from its first byte.
    for (uint32_t i : {9u, 10u, 11u})
        expected[i] = data[i];
    EXPECT_EQ(ReadTexels(d, record->texture.Get()), expected);
}

TEST_F(TextureObjects, RenderTargetClearsReadBack)
{
    struct Case { TextureFormat format; ColorF colour; uint32_t expected; } cases[] = {
        {TextureFormat::R8G8B8A8_Unorm, ColorF(0.0, 0.5, 1.0, 1.0), Word(0, 128, 255, 255)},
        // sRGB targets get the colour raised to 2.2 first, so the stored value is the one given
        // (without that step 0.5 would be stored as 188).
        {TextureFormat::R8G8B8A8_Unorm_SRGB, ColorF(0.5, 1.0, 0.0, 0.5), Word(128, 255, 0, 128)},
    };
    // The expected words are compared channel by channel with a tolerance of 1, as 0.5 * 255 =
    // 127.5 may round either way. In the sRGB case 0.5^2.2 = 0.2176 is what the device receives,
    // and its sRGB encoding brings that back to about 128; alpha is not encoded and stays at 128.
    for (const Case& c : cases)
    {
        auto record = TextureData11::CreateRenderTexture(device(), Size{8, 4}, c.format, 1, 0);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->renderTargetView);
        EXPECT_TRUE(record->shaderResourceView);
        EXPECT_EQ(record->rtvDesc.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2D);
        record->clearRT(context(), c.colour);
        const auto texels = ReadTexels(d, record->texture.Get());
        ASSERT_EQ(texels.size(), 32u);
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t t = texels[i];
            EXPECT_NEAR(int(t & 0xFF), int(c.expected & 0xFF), 1) << std::hex << t;
            EXPECT_NEAR(int((t >> 8) & 0xFF), int((c.expected >> 8) & 0xFF), 1) << std::hex << t;
            EXPECT_NEAR(int((t >> 16) & 0xFF), int((c.expected >> 16) & 0xFF), 1) << std::hex << t;
            EXPECT_NEAR(int(t >> 24), int(c.expected >> 24), 1) << std::hex << t;
        }
    }
}

TEST_F(TextureObjects, ResizeAndUnloadKeepTheRecord)
{
    auto record = TextureData11::CreateRenderTexture(device(), Size{8, 4}, TextureFormat::R8G8B8A8_Unorm, 1, 0);
    ASSERT_TRUE(record);
    // Size and format both change, and the old views cannot describe the new texture, so the
    // rebuild has to replace the views along with it.
    ASSERT_TRUE(record->resizeRenderTexture(device(), Size{32, 16}, TextureFormat::R16G16B16A16_Float, 1, 0));
    EXPECT_EQ(record->desc.Width, 32u);
    EXPECT_EQ(record->desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_TRUE(record->renderTargetView);

    // Releases the device objects and zeroes the description but leaves the record itself usable,
    // so whoever holds it can rebuild it in place.
    record->unload();
    EXPECT_FALSE(record->initialized);
    EXPECT_FALSE(record->texture);
    EXPECT_FALSE(record->renderTargetView);
    EXPECT_EQ(record->desc.Width, 0u);

    // A failed rebuild leaves the record uninitialised, with the failure logged.
    FailLog log;
    // A texture of 0 x 0 cannot be created. The record was unloaded just before, so it must stay
    // in that state, and the failure is logged exactly once.
    EXPECT_FALSE(record->resizeRenderTexture(device(), Size{0, 0}, TextureFormat::R8G8B8A8_Unorm, 1, 0));
    EXPECT_FALSE(record->initialized);
    EXPECT_EQ(log.count(L"レンダーテクスチャの作成に失敗しました。"), 1u);
}

TEST_F(TextureObjects, DepthTargetsClearWhatIsGiven)
{
    auto depth = TextureData11::CreateDepthStencil(device(), Size{4, 4}, TextureFormat::D24_Unorm_S8_Uint, 1, 0);
    ASSERT_TRUE(depth);
    EXPECT_TRUE(depth->depthStencilView);
    EXPECT_FALSE(depth->shaderResourceView);
    EXPECT_EQ(depth->dsvDesc.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2D);

    // Depth in the low 24 bits and stencil in the high 8, or (Wine's copies) the other way round.
    depth->clearDS(context(), 1.0f, uint8(0x55));
    const uint32_t first = ReadTexels(d, depth->texture.Get())[0];
    ASSERT_TRUE(first == 0x55FFFFFFu || first == 0xFFFFFF55u) << std::hex << first;
    const bool stencilHigh = first == 0x55FFFFFFu;
    const auto stencilOf = [&](uint32_t t) { return stencilHigh ? t >> 24 : t & 0xFF; };
    const auto depthOf = [&](uint32_t t) { return stencilHigh ? t & 0xFFFFFF : t >> 8; };

    // Passing none leaves that part alone: the stencil turns to 7 while the depth keeps its
    // 0xFFFFFF, and the next clear does the reverse.
    depth->clearDS(context(), none, uint8(7));
    uint32_t t = ReadTexels(d, depth->texture.Get())[0];
    EXPECT_EQ(stencilOf(t), 7u);
    EXPECT_EQ(depthOf(t), 0xFFFFFFu);
    depth->clearDS(context(), 0.0f, none);
    t = ReadTexels(d, depth->texture.Get())[0];
    EXPECT_EQ(stencilOf(t), 7u);
    EXPECT_EQ(depthOf(t), 0u);
    // With both parts absent nothing may change, so the whole word is compared with the previous
    // read.
    depth->clearDS(context(), none, none);
    EXPECT_EQ(ReadTexels(d, depth->texture.Get())[0], t);

    // The texture is typeless because two views read the same memory differently: the
    // depth-stencil view writes it as D24S8 and the shader view reads its 24 depth bits. The
    // formats are passed in that order: texture, depth view, shader view.
    auto shadow = TextureData11::CreateShadowDepth(device(), Size{16, 16}, TextureFormat::R24G8_Typeless,
                                                   TextureFormat::D24_Unorm_S8_Uint,
                                                   TextureFormat::R24_Unorm_X8_Typeless);
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(shadow->depthStencilView);
    EXPECT_TRUE(shadow->shaderResourceView);
    EXPECT_EQ(shadow->desc.BindFlags, UINT(D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE));
    EXPECT_EQ(shadow->srvDesc.Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
}

TEST_F(TextureObjects, MultisampledTargetsUseMultisampledViews)
{
    UINT levels = 0;
    ASSERT_EQ(device()->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels), S_OK);
    // Zero quality levels means the device cannot do 4 samples with this format, so the test is
    // skipped, not failed. With at least one level, quality 0, as passed below, is valid.
    if (levels == 0)
        GTEST_SKIP() << "no 4-sample support";
    auto target = TextureData11::CreateRenderTexture(device(), Size{8, 8}, TextureFormat::R8G8B8A8_Unorm, 4, 0);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->rtvDesc.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
    EXPECT_EQ(target->srvDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2DMS);
    auto depth = TextureData11::CreateDepthStencil(device(), Size{8, 8}, TextureFormat::D24_Unorm_S8_Uint, 4, 0);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->dsvDesc.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2DMS);
}

TEST_F(TextureObjects, BackBufferViewsOnTheSwapChainsBuffer)
{
    // The swap chain needs a window to present to; the system's STATIC class spares registering
    // one, and the window is never shown.
    const HWND window = CreateWindowExW(0, L"STATIC", L"swap chain", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory> factory;
    // Goes from the device to its adapter and on to the factory that owns it, because a swap chain
    // has to be created by the factory its device came from.
    ASSERT_EQ(d.device.As(&dxgiDevice), S_OK);
    ASSERT_EQ(dxgiDevice->GetAdapter(&adapter), S_OK);
    ASSERT_EQ(adapter->GetParent(__uuidof(IDXGIFactory), &factory), S_OK);
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = 40;
    desc.BufferDesc.Height = 24;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    // Shader input is requested beside render target output, since the record also creates a
    // shader view on the back buffer and that needs the buffer to allow it.
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    ComPtr<IDXGISwapChain> swapChain;
    ASSERT_EQ(factory->CreateSwapChain(device(), &desc, &swapChain), S_OK);

    auto record = TextureData11::CreateBackBuffer(device(), swapChain.Get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->desc.Width, 40u);
    EXPECT_EQ(record->desc.Height, 24u);
    EXPECT_TRUE(record->renderTargetView);
    EXPECT_TRUE(record->shaderResourceView);
    EXPECT_EQ(record->srvDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    record->clearRT(context(), ColorF(1.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(ReadTexels(d, record->texture.Get())[40 * 24 - 1], Word(255, 0, 0, 255));

    // After a resize of the buffers the same record is rebuilt on the new buffer 0.
    record->unload();
    ASSERT_EQ(swapChain->ResizeBuffers(1, 20, 10, DXGI_FORMAT_R8G8B8A8_UNORM, 0), S_OK);
    ASSERT_TRUE(record->reloadBackBuffer(device(), swapChain.Get()));
    EXPECT_EQ(record->desc.Width, 20u);

    FailLog log;
    EXPECT_FALSE(TextureData11::CreateBackBuffer(device(), nullptr));
    EXPECT_EQ(log.count(L"スワップチェーンからのバックバッファ取得に失敗しました。"), 1u);
    // The record holds the buffer, so it goes first, then the swap chain, and last the window the
    // swap chain was made for.
    record.reset();
    swapChain.Reset();
    DestroyWindow(window);
}
