// A model imported from an OBJ fixture, drawn through the deferred renderer with the texture its
// material names (registered as a texture asset by the model's references), the frame read back.
#include "tests/platform/render3d/SceneTest.hpp"

#include "engine/render3d/IZarnetModel.hpp"
#include "engine/runtime/assets/IZarnetAsset.hpp"
#include "engine/runtime/assets/TextureAsset.hpp"
#include "tests/logic/render3d/ObjFixtures.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    constexpr int32 Side = 128;

    Point Project(const Vec3& p) { return ProjectInto(Deferred().getMatrices().viewProjection, p, Size{ Side, Side }); }

    // The quad's texture: red, green / blue, white quadrants, top row first.
    const Color Quadrants[2][2] = { { Color(255, 0, 0, 255), Color(0, 255, 0, 255) },
                                    { Color(0, 0, 255, 255), Color(255, 255, 255, 255) } };

    Image QuadrantImage()
    {
        Image image(64, 64);
        for (uint32 y = 0; y < 64; ++y)
            for (uint32 x = 0; x < 64; ++x)
                image.at(x, y) = Quadrants[y / 32][x / 32];
        return image;
    }

    class ModelRenderTest : public SceneTest
    {
    };
}

// The textured quad shows its texture upright (the OBJ's v runs up, the image's rows down), and
// the texture asset goes with the model.
TEST_F(ModelRenderTest, ObjModelDrawsThroughTheDeferredRendererWithItsTexture)
{
    sceneAt(Side, [] {
        WriteObjFixtures();
        ASSERT_TRUE(QuadrantImage().save(HerePath("checker.png")));

        IZarnetModel& models = *GetModel();
        const uint32 model = models.create(HerePath("textured.obj"));
        ASSERT_NE(model, 0u);
        models.addTextureReferences(model);
        const String path = HerePath("checker.png");
        auto* asset = static_cast<TextureAssetData*>(GetAsset()->get(L"Texture", path));
        ASSERT_NE(asset, nullptr);
        ASSERT_FALSE(asset->texture.isEmpty());

        PlainDeferredScene({ 1, 1, 1, 1 }, Front);
        const Image frame = Frame([&] {
            for (const ModelNode& node : models.getNodes(model))
            {
                const bool textured = !node.material.diffuseTexture.empty();
                Deferred().drawMesh(node.mesh, 0, node.mesh.indexCount(),
                                    textured ? Optional<Texture>(asset->texture) : Optional<Texture>(),
                                    Mat4x4::Scaling(1, 1, 1), node.material.diffuse);
            }
        });
        ASSERT_FALSE(frame.isEmpty());

        const struct
        {
            double x, y;
            Color expected;
        } samples[] = { { -0.5, 0.5, Quadrants[0][0] }, { 0.5, 0.5, Quadrants[0][1] },
                        { -0.5, -0.5, Quadrants[1][0] }, { 0.5, -0.5, Quadrants[1][1] } };
        for (const auto& sample : samples)
        {
            const Point p = Project({ sample.x, sample.y, 0 });
            EXPECT_TRUE(PixelWithin(frame, p.x, p.y, sample.expected, 3)) << sample.x << ", " << sample.y;
        }
        const Point beside = Project({ 1.4, 0, 0 });
        EXPECT_TRUE(PixelWithin(frame, beside.x, beside.y, frame.at(2, 2), 0)) << "nothing beside the quad";

        models.release(model);
        EXPECT_FALSE(GetAsset()->isRegistered(L"Texture", path));
    }, [] { Deferred().setFilterMode(1); });
}
