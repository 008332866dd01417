// The lighting pass's light table: directional lights first, then point lights, each in slot
// order, colours raised to 2.2, and no block that would divide by zero in the shader; the lights
// left out are logged once each, apart from the forward renderer's refused light commands.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render3d/ForwardCommandList.hpp"
#include "engine/render3d/Light.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

using namespace zarn;

namespace
{
    Light Directional(double x, double y, double z, const ColorF& colour = { 1, 1, 1, 1 })
    {
        Light light;
        light.type = 1;
        light.direction = { x, y, z };
        light.color = colour;
        return light;
    }

    Light PointLight(double x, double y, double z, const Vec3& attenuation)
    {
        Light light;
        light.type = 2;
        light.position = { x, y, z };
        light.attenuation = attenuation;
        light.color = { 0.5, 1, 0, 1 };
        return light;
    }
}

TEST(LightPacking, DefaultLightIsOneNormalisedDirectionalBlock)
{
    LightSlots slots{};
    slots[0] = Light::Default();
    LightBlocks blocks{};
    const PackedLights packed = PackLights(slots, blocks);
    EXPECT_EQ(packed.directional, 1u);
    EXPECT_EQ(packed.total, 1u);
    const double length = std::sqrt(0.01 + 0.25 + 0.81);
    EXPECT_NEAR(blocks[0].position.x, 0.1 / length, 1e-6);
    EXPECT_NEAR(blocks[0].position.y, 0.5 / length, 1e-6);
    EXPECT_NEAR(blocks[0].position.z, -0.9 / length, 1e-6);
    EXPECT_EQ(blocks[0].position.w, 0.0f);
    EXPECT_FLOAT_EQ(blocks[0].diffuseColor.x, 1.0f);
}

TEST(LightPacking, KindsAreSortedAndOtherTypesIgnored)
{
    LightSlots slots{};
    slots[0] = PointLight(1, 2, 3, { 1, 0.5, 0.25 });
    slots[3] = Directional(0, 2, 0, { 0.5, 0.5, 0.5, 1 });
    slots[5] = PointLight(4, 5, 6, { 2, 0, 0 });
    slots[7] = Directional(1, 0, 0);
    slots[7].type = 3;
    LightBlocks blocks{};
    const PackedLights packed = PackLights(slots, blocks);
    EXPECT_EQ(packed.directional, 1u);
    EXPECT_EQ(packed.total, 3u);
    EXPECT_FLOAT_EQ(blocks[0].position.y, 1.0f) << "slot 3 in block 0, normalised";
    EXPECT_NEAR(blocks[0].diffuseColor.x, std::pow(0.5, 2.2), 1e-6);
    EXPECT_FLOAT_EQ(blocks[1].position.x, 1.0f) << "slot 0 in block 1";
    EXPECT_FLOAT_EQ(blocks[1].attenuation.y, 0.5f);
    EXPECT_FLOAT_EQ(blocks[2].position.z, 6.0f) << "slot 5 in block 2";
    EXPECT_FLOAT_EQ(blocks[2].attenuation.x, 2.0f);
    EXPECT_NEAR(blocks[2].diffuseColor.x, std::pow(0.5, 2.2), 1e-6);
    EXPECT_EQ(blocks[2].diffuseColor.w, 0.0f);
}

// A zero-length direction would normalise to NaN and a zero attenuation divide by zero: the first
// is left out, the second lights without falloff.
TEST(LightPacking, LightsThatWouldGiveNaNAreMadeSafe)
{
    LightSlots slots{};
    slots[0] = Directional(0, 0, 0);
    slots[1] = Directional(std::numeric_limits<double>::infinity(), 0, 0);
    slots[2] = Directional(0, 0, -2);
    Light defaultPoint;
    defaultPoint.type = 2;
    defaultPoint.position = { 1, 1, 1 };
    slots[3] = defaultPoint; // a default Light has attenuation (0, 0, 0)
    slots[4] = PointLight(std::nan(""), 0, 0, { 1, 0, 0 });
    LightBlocks blocks{};
    const PackedLights packed = PackLights(slots, blocks);
    EXPECT_EQ(packed.directional, 1u);
    EXPECT_EQ(packed.total, 2u);
    EXPECT_FLOAT_EQ(blocks[0].position.z, -1.0f);
    EXPECT_FLOAT_EQ(blocks[1].attenuation.x, 1.0f);
    EXPECT_FLOAT_EQ(blocks[1].attenuation.y, 0.0f);
    for (uint32 i = 0; i < packed.total; ++i)
    {
        for (const Float4* f : { &blocks[i].position, &blocks[i].diffuseColor, &blocks[i].attenuation })
        {
            EXPECT_TRUE(std::isfinite(f->x) && std::isfinite(f->y) && std::isfinite(f->z)) << "block " << i;
        }
    }
}

class LightLog : public test::EngineTest
{
};

// Every once-logged refusal has a key of its own: the forward renderer's refused light command
// does not silence the deferred renderer's lines about the lights it leaves out.
TEST_F(LightLog, EachRefusalIsLoggedOnceOnItsOwn)
{
    ASSERT_TRUE(startLogger());
    test::LogCapture log;
    ForwardVSConstants constants{};
    Renderer3DCommand refused;
    refused.type = static_cast<Renderer3DCommandType>(ForwardCommandType::SetLight);
    refused.w[0] = ForwardLightCount;
    const std::vector<ForwardLightBlock> blocks(1);
    LightSlots slots{};
    slots[0] = Directional(0, 0, 0);
    slots[1] = PointLight(std::nan(""), 0, 0, { 1, 0, 0 });
    LightBlocks packed{};
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_FALSE(ApplyForwardLight(constants, refused, blocks));
        PackLights(slots, packed);
    }
    const auto count = [&](const wchar_t* text) {
        int n = 0;
        for (const test::LogCapture::Entry& entry : log.entries)
            n += entry.text == String(text) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(L"ForwardRenderer: 番号が 0 から 3 の外の光源を無視しました。"), 1);
    EXPECT_EQ(count(L"DeferredRenderer: 長さ 0 の方向を持つ平行光源は使用しません。"), 1);
    EXPECT_EQ(count(L"DeferredRenderer: 位置か減衰が有限でない点光源は使用しません。"), 1);
    EXPECT_EQ(log.entries.size(), 3u);
}
