// What the deferred renderer keeps without a device: lights by index, the camera it accepts and
// the matrices it derives, and the primitive component's answer to an index it does not have.
#include <gtest/gtest.h>

#include <climits>

#include "engine/render3d/CD3D11DeferredRenderer.hpp"
#include "engine/render3d/CPrimitive.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/render3d/LightRefusals.hpp"

using namespace zarn;

TEST(DeferredSettings, LightIndicesPastTheTableAreRefused)
{
    CD3D11DeferredRenderer renderer;
    Light light = Light::Default();
    light.color = { 0.25, 0.5, 0.75, 1 };
    renderer.setLight(127, light);
    EXPECT_DOUBLE_EQ(renderer.getLight(127).color.g, 0.5);
    // Slot 128 lies past the table: a write there would land on the settings stored after it.
    light.color = { 123.0, 456.0, 789.0, 1 };
    test::LogCapture log;
    for (uint32 index : { 128u, 129u, 1000u, 0xFFFFFFFFu })
        renderer.setLight(index, light);
    EXPECT_EQ(renderer.getFilterMode(), 1);
    EXPECT_EQ(renderer.getLight(128).type, 0);
    EXPECT_EQ(renderer.getLight(0xFFFFFFFFu).type, 0);
    EXPECT_DOUBLE_EQ(renderer.getLight(127).color.g, 0.5);

    // Each refused call says so once, naming the call; the accepted read says nothing.
    test::ExpectLightRefusals(log, 4, L"DeferredRenderer: setLight() 光源の番号は 0 から 127 までです。", 2,
                              L"DeferredRenderer: getLight() 光源の番号は 0 から 127 までです。");
}

TEST(DeferredSettings, CamerasThatGiveNoFiniteMatricesAreRefused)
{
    CD3D11DeferredRenderer renderer;
    renderer.reset();
    const Camera good = Camera::Perspective({ 0, 2, -6 }, { 0, 0, 0 }, { 0, 1, 0 }, 45, 0.1, 100);
    renderer.setCamera(good);
    EXPECT_EQ(renderer.getCamera().eye, good.eye);
    const CameraMatrices before = renderer.getMatrices();
    EXPECT_TRUE(IsFinite(before.inverseViewProjection));

    const Camera refused[] = {
        Camera::Perspective({ 1, 1, 1 }, { 1, 1, 1 }, { 0, 1, 0 }, 45, 0.1, 100),
        Camera::Perspective({ 0, 0, 0 }, { 0, 3, 0 }, { 0, 1, 0 }, 45, 0.1, 100),
        Camera::Orthographic({ 0, 0, -5 }, { 0, 0, 0 }, { 0, 1, 0 }, 1, 1, -1, 1, 0.1, 100),
    };
    for (const Camera& camera : refused)
    {
        renderer.setCamera(camera);
        EXPECT_EQ(renderer.getCamera().eye, good.eye);
        EXPECT_EQ(renderer.getMatrices().inverseViewProjection, before.inverseViewProjection);
    }
    EXPECT_EQ(renderer.commandList().cameras().size(), 2u) << "the reset's camera and the good one only";

    // A minimised window has no aspect ratio: the matrices stay.
    renderer.resize(0, 0);
    EXPECT_TRUE(IsFinite(renderer.getMatrices().viewProjection));
    renderer.resize(200, 100);
    EXPECT_EQ(renderer.getMatrices().viewProjection, good.viewProjectionMatrix(2.0));
}

// Fog types 0-4 each have a lighting shader; any other type would leave the lighting pass with
// the shader bound last, so it is refused with a log line and the scene keeps its parameters.
TEST(DeferredSettings, FogTypesOutsideTheFiveAreRefused)
{
    CD3D11DeferredRenderer renderer;
    test::LogCapture log;
    SceneParameters scene;
    for (int32 type = 0; type <= 4; ++type)
    {
        scene.fogType = type;
        scene.fogParam[0] = type;
        renderer.setSceneParameters(scene);
        EXPECT_EQ(renderer.getSceneParameters().fogType, type);
    }
    EXPECT_TRUE(log.entries.empty());
    for (int32 type : { 5, -1, INT_MAX, INT_MIN })
    {
        SceneParameters unknown;
        unknown.fogType = type;
        unknown.fogParam[0] = 99;
        renderer.setSceneParameters(unknown);
        EXPECT_EQ(renderer.getSceneParameters().fogType, 4) << type;
        EXPECT_EQ(renderer.getSceneParameters().fogParam[0], 4.0) << "nothing of it is kept";
    }
    ASSERT_EQ(log.entries.size(), 4u) << "one line per refusal";
    EXPECT_EQ(log.entries[0].level, LogLevel::Error);
    EXPECT_EQ(log.entries[0].text, String(L"DeferredRenderer: setSceneParameters() 霧の種類は 0 から 4 までです。"));
}

TEST(DeferredSettings, PrimitiveIndicesPastTheSevenGiveTheNullMesh)
{
    CPrimitive primitives;
    for (uint32 index : { 7u, 8u, 1000u, 0xFFFFFFFFu })
        EXPECT_EQ(primitives.getMesh(index).id(), 0u) << index;
    EXPECT_NE(&primitives.getMesh(7), &primitives.getMesh(6));
}
