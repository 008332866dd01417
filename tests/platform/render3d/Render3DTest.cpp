// The deferred and shadow renderers inside the engine's frame, the presented frame read back.
// The expected colours follow from the lighting sums: albedo and light colours are raised to 2.2
// on the way in, and the compose into the scene raises the result to 1/2.2.
#include "tests/platform/render3d/SceneTest.hpp"

#include <cmath>
#include <filesystem>

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/graphics/renderer2d/ShapeDrawing.hpp"
#include "engine/render3d/CD3D11ShadowRenderer.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    constexpr int32 Side = 256;

    Optional<Texture> NoTexture() { return {}; }

    CD3D11ShadowRenderer& Shadow() { return *static_cast<CD3D11ShadowRenderer*>(GetShadowRenderer()); }
    const Mesh& Plane() { return GetPrimitive()->getMesh(0); }

    Color ShownColor(double r, double g, double b) { return Color(Shown(r), Shown(g), Shown(b), 255); }
    // A frame channel back to its linear value.
    double Linear(uint8 c) { return std::pow(c / 255.0, 2.2); }

    // Where a world point lands in the frame, through the deferred renderer's current camera.
    Point Project(const Vec3& p)
    {
        return ProjectInto(Deferred().getMatrices().viewProjection, p, GetGraphics()->getRenderTarget()->size());
    }

    Light DirectionalLight(const Vec3& towardsLight, const ColorF& colour)
    {
        Light light;
        light.type = 1;
        light.direction = towardsLight;
        light.color = colour;
        return light;
    }

    // The renderer's settings back to a plain scene: no lights, black ambient, no fog, point filter.
    void PlainScene(const Camera& camera) { PlainDeferredScene({ 0, 0, 0, 1 }, camera); }

    class Render3DTest : public SceneTest
    {
    protected:
        void scene(const std::function<void()>& steps)
        {
            sceneAt(Side, steps, [] {
                Deferred().setFilterMode(1);
                Deferred().setShadowSettings({});
                Shadow().setShadowSettings({});
                Deferred().instances().setMapFunction({});
            });
        }
    };
}

// A face straight towards the camera, lit along its normal by a white directional light, then
// with a red point light one unit in front of it, then with linear fog. The cube's colour has
// alpha 0, which the renderer replaces by 1: the finalize pass leaves out pixels of albedo alpha 0.
TEST_F(Render3DTest, LitCubeWithDirectionalAndPointLightAndFog)
{
    scene([this] {
        PlainScene(Front);
        const double albedo = std::pow(0.5, 2.2);
        const auto drawCube = [] {
            Deferred().drawMesh(Cube(), 0, 36, NoTexture(), Mat4x4::Scaling(2, 2, 2), ColorF(0.5, 0.5, 0.5, 0.0));
        };
        Deferred().setLight(0, DirectionalLight({ 0, 0, -1 }, { 1, 1, 1, 1 }));
        const Image directional = Frame(drawCube);
        ASSERT_FALSE(directional.isEmpty());
        const Point centre = Project({ 0, 0, -1 });
        EXPECT_TRUE(PixelWithin(directional, centre.x, centre.y, ShownColor(albedo, albedo, albedo), 3));
        EXPECT_TRUE(PixelWithin(directional, 5, 5, directional.at(5, 250), 0)) << "the background stays even";
        EXPECT_GT(std::abs(directional.at(centre.x, centre.y).r - directional.at(5, 5).r), 30);

        Light point;
        point.type = 2;
        point.position = { 0, 0, -2 };
        point.attenuation = { 1, 0, 0 };
        point.color = { 1, 0, 0, 1 };
        Deferred().setLight(5, point);
        const Image both = Frame(drawCube);
        EXPECT_TRUE(PixelWithin(both, centre.x, centre.y, ShownColor(2 * albedo, albedo, albedo), 3));

        // Linear fog: f = 1 - 0.125 d with the face 4 units from the eye, half way to blue.
        SceneParameters fog;
        fog.fogType = 1;
        fog.fogParam[0] = 1.0;
        fog.fogParam[1] = 0.125;
        fog.fogColor = { 0, 0, 1, 1 };
        Deferred().setSceneParameters(fog);
        Deferred().setLight(5, Light{});
        const Image fogged = Frame(drawCube);
        const Color foggedCentre = ShownColor(0.5 * albedo, 0.5 * albedo, 1 + 0.5 * (albedo - 1));
        EXPECT_TRUE(PixelWithin(fogged, centre.x, centre.y, foggedCentre, 3));

        // Fog types outside 0-4 have no lighting shader: they are refused and the linear fog stays.
        for (int32 type : { 5, -1 })
        {
            SceneParameters unknown = fog;
            unknown.fogType = type;
            unknown.fogColor = { 1, 0, 0, 1 };
            Deferred().setSceneParameters(unknown);
            EXPECT_EQ(Deferred().getSceneParameters().fogType, 1) << type;
            const Image refused = Frame(drawCube);
            EXPECT_TRUE(PixelWithin(refused, centre.x, centre.y, foggedCentre, 3)) << "fog type " << type;
        }
        EXPECT_TRUE(log.containsPart(L"setSceneParameters()"));
    });
}

// An orthographic camera's first double is its left bound, not a field of view: the lighting
// pass must rebuild each pixel's position from parallel rays, or the point light lands wrong.
TEST_F(Render3DTest, OrthographicCameraLightsThePointsItShows)
{
    scene([] {
        PlainScene(Camera::Orthographic({ 0, 0, -5 }, { 0, 0, 0 }, { 0, 1, 0 }, -2, 2, -2, 2, 0.1, 100));
        Light point;
        point.type = 2;
        point.position = { 0, 0, -2 };
        point.attenuation = { 1, 0, 0 };
        point.color = { 1, 1, 1, 1 };
        Deferred().setLight(0, point);
        const Image frame = Frame([] {
            Deferred().drawMesh(Cube(), 0, 36, NoTexture(), Mat4x4::Scaling(2, 2, 2), ColorF(1, 1, 1, 1));
        });
        ASSERT_FALSE(frame.isEmpty());
        // x = 0.8 on the face: the light one unit in front at x = 0 falls in at cos = 1 / |(0.8, 0, 1)|.
        const struct
        {
            double x;
            double light;
        } samples[] = { { 0.0, 1.0 }, { 0.8, 1.0 / std::sqrt(1.64) }, { -0.8, 1.0 / std::sqrt(1.64) } };
        for (const auto& sample : samples)
        {
            const Point p = Project({ sample.x, 0, -1 });
            EXPECT_TRUE(PixelWithin(frame, p.x, p.y, ShownColor(sample.light, sample.light, sample.light), 3))
                << "x = " << sample.x;
        }
    });
}

// A point light with the default attenuation (0, 0, 0), a zero-length directional light and an
// eye on its focus would put NaN or infinity into every lit pixel.
TEST_F(Render3DTest, DegenerateLightsAndCamerasLeaveTheImageFinite)
{
    scene([] {
        PlainScene(Front);
        Light point;
        point.type = 2;
        point.position = { 0, 0, -2 };
        point.color = { 0.5, 0.5, 0.5, 1 };
        Deferred().setLight(0, point);
        Deferred().setLight(1, DirectionalLight({ 0, 0, 0 }, { 1, 1, 1, 1 }));
        Deferred().setCamera(Camera::Perspective({ 1, 1, 1 }, { 1, 1, 1 }, { 0, 1, 0 }, 45, 0.1, 100));
        EXPECT_EQ(Deferred().getCamera().eye, Front.eye) << "the eye-on-focus camera is refused";
        Deferred().setLight(128, DirectionalLight({ 0, 1, 0 }, { 1, 1, 1, 1 }));
        EXPECT_EQ(Deferred().getLight(128).type, 0);
        const Image frame = Frame([] {
            Deferred().drawMesh(Cube(), 0, 36, NoTexture(), Mat4x4::Scaling(2, 2, 2), ColorF(1, 1, 1, 1));
        });
        ASSERT_FALSE(frame.isEmpty());
        const Point centre = Project({ 0, 0, -1 });
        // Attenuation (1, 0, 0) in place of zero: light 0.5^2.2 on a white face.
        EXPECT_TRUE(PixelWithin(frame, centre.x, centre.y, ShownColor(std::pow(0.5, 2.2), std::pow(0.5, 2.2),
                                                                          std::pow(0.5, 2.2)), 3));
        const Light& kept = Deferred().getLight(1);
        EXPECT_EQ(kept.type, 1) << "stored as given; left out of the lighting only";
    });
}

// The cube casts its shadow on the plane: a shadowed point keeps half the light of a lit one,
// as the four comparison taps and the 0.5 floor give.
TEST_F(Render3DTest, ShadowHalvesTheLightBehindTheCaster)
{
    scene([] {
        const Camera camera = Camera::Perspective({ 0, 6, -10 }, { 0, 0, 0 }, { 0, 1, 0 }, 50, 0.1, 100);
        PlainScene(camera);
        ShadowSettings settings;
        settings.eye = { 0, 20, -5 };
        settings.focus = { 0, 0, 0 };
        settings.fovDegrees = 30;
        Deferred().setShadowSettings(settings);
        Shadow().setShadowSettings(settings);
        Deferred().setLight(0, DirectionalLight({ 0, 20, -5 }, { 1, 1, 1, 1 }));
        const Mat4x4 cubeWorld = Mat4x4Multiply(Mat4x4::Scaling(1.5, 1.5, 1.5), Mat4x4::Translation(0, 2, 0));
        const Mat4x4 planeWorld = Mat4x4::Scaling(20, 1, 20);
        const Image frame = Frame([&] {
            Deferred().drawMesh(Plane(), 0, 12, NoTexture(), planeWorld, ColorF(0.8, 0.8, 0.8, 1));
            Deferred().drawMesh(Cube(), 0, 36, NoTexture(), cubeWorld, ColorF(0.8, 0.2, 0.2, 1));
            Shadow().drawMesh(Cube(), 0, 36, NoTexture(), cubeWorld);
        });
        ASSERT_FALSE(frame.isEmpty());
        // The light's ray through the cube's centre meets the plane at z = 5 * 20 / 18 - 5.
        const Point shadowed = Project({ 0, 0, 20.0 / 18.0 * 5.0 - 5.0 + 0.0 });
        const Point lit = Project({ 3.5, 0, -2 });
        const Color& s = frame.at(shadowed.x, shadowed.y);
        const Color& l = frame.at(lit.x, lit.y);
        ASSERT_GT(l.r, 100) << ColorText(l);
        EXPECT_NEAR(Linear(s.r) / Linear(l.r), 0.5, 0.03) << ColorText(s) << " against " << ColorText(l);
        EXPECT_NEAR(Linear(s.g) / Linear(l.g), 0.5, 0.03);

        // Without shadow draws the same scene is lit everywhere, although shadows are enabled.
        const Image unshadowed = Frame([&] {
            Deferred().drawMesh(Plane(), 0, 12, NoTexture(), planeWorld, ColorF(0.8, 0.8, 0.8, 1));
            Deferred().drawMesh(Cube(), 0, 36, NoTexture(), cubeWorld, ColorF(0.8, 0.2, 0.2, 1));
        });
        EXPECT_TRUE(PixelWithin(unshadowed, shadowed.x, shadowed.y, l, 3));
    });
}

TEST_F(Render3DTest, InstancedCubesAreOneDrawCall)
{
    scene([] {
        const Camera camera = Camera::Perspective({ 0, 0, -12 }, { 0, 0, 0 }, { 0, 1, 0 }, 60, 0.1, 100);
        PlainScene(camera);
        Deferred().setAmbientColor({ 1, 1, 1, 1 });
        constexpr int Count = 9;
        const Image frame = Frame([] {
            for (int i = 0; i < Count; ++i)
            {
                const double x = (i % 3 - 1) * 3.0, y = (i / 3 - 1) * 3.0;
                Deferred().drawMesh(Cube(), 0, 36, NoTexture(), Mat4x4::Translation(x, y, 0),
                                    ColorF(i % 2 ? 1.0 : 0.0, i % 2 ? 0.0 : 1.0, 0.0, 1));
            }
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(GetProfiler()->drawCallStats()[0], 1) << "one instanced draw for the nine cubes";
        for (int i = 0; i < Count; ++i)
        {
            const double x = (i % 3 - 1) * 3.0, y = (i / 3 - 1) * 3.0;
            const Point p = Project({ x, y, -0.5 });
            EXPECT_TRUE(PixelWithin(frame, p.x, p.y, i % 2 ? Color(255, 0, 0, 255) : Color(0, 255, 0, 255), 3))
                << "cube " << i;
        }
        // A start index past the mesh draws nothing; a count running past the end is clipped,
        // also when start + count wraps in 32 bits.
        const Image clipped = Frame([] {
            Deferred().drawMesh(Cube(), 36, 36, NoTexture(), Mat4x4::Translation(-3, 0, 0), ColorF(1, 1, 1, 1));
            Deferred().drawMesh(Cube(), 0, 0xFFFFFFFFu, NoTexture(), Mat4x4::Translation(0, 0, 0), ColorF(1, 1, 1, 1));
            Deferred().drawMesh(Cube(), 6, 0xFFFFFFFFu, NoTexture(), Mat4x4::Translation(3, 0, 0), ColorF(1, 1, 1, 1));
        });
        ASSERT_FALSE(clipped.isEmpty());
        EXPECT_EQ(GetProfiler()->drawCallStats()[0], 2);
        const Point left = Project({ -3, 0, -0.5 }), middle = Project({ 0, 0, -0.5 }), right = Project({ 3, 0, -0.5 });
        EXPECT_TRUE(PixelWithin(clipped, middle.x, middle.y, Color(255, 255, 255, 255), 3));
        EXPECT_TRUE(PixelWithin(clipped, left.x, left.y, clipped.at(2, 2), 0)) << "nothing drawn";
        EXPECT_TRUE(PixelWithin(clipped, right.x, right.y, clipped.at(2, 2), 0)) << "the front face is indices 0-5";
        const Point side = Project({ 2.5, 0, 0 });
        EXPECT_FALSE(PixelWithin(clipped, side.x, side.y, clipped.at(2, 2), 0)) << "its -x face is drawn";
    });
}

// The game drops its last handle of a texture in the frame that draws with it: the frame still
// shows the texture, not the null texture, although the draw named no texture change (the slot
// held it from the frame before).
TEST_F(Render3DTest, TextureDroppedDuringTheFrameIsStillDrawn)
{
    scene([] {
        PlainScene(Front);
        Deferred().setAmbientColor({ 1, 1, 1, 1 });
        Optional<Texture> red = Texture(Image(1, 1, Color(255, 0, 0, 255)));
        const auto drawCube = [&] {
            Deferred().drawMesh(Cube(), 0, 6, red, Mat4x4::Scaling(2, 2, 2), ColorF(1, 1, 1, 1));
        };
        const Image first = Frame(drawCube);
        const Image second = Frame([&] {
            drawCube();
            red.reset();
        });
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        EXPECT_TRUE(PixelWithin(first, Side / 2, Side / 2, Color(255, 0, 0, 255), 3));
        EXPECT_TRUE(PixelWithin(second, Side / 2, Side / 2, Color(255, 0, 0, 255), 3)) << "not the null texture";
    });
}

TEST_F(Render3DTest, ThreeDImageLiesUnderTheTwoDDrawing)
{
    scene([] {
        PlainScene(Front);
        Deferred().setAmbientColor({ 1, 1, 1, 1 });
        const Image frame = Frame([] {
            Deferred().drawMesh(Cube(), 0, 36, NoTexture(), Mat4x4::Scaling(3, 3, 3), ColorF(0, 0, 1, 1));
            Rect(0, 0, Side / 2, Side).draw(Color(255, 0, 0, 255));
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_TRUE(PixelWithin(frame, Side / 4, Side / 2, Color(255, 0, 0, 255), 2)) << "2D over 3D";
        EXPECT_TRUE(PixelWithin(frame, Side * 5 / 8, Side / 2, Color(0, 0, 255, 255), 3)) << "3D beside it";
    });
}

// Frames that together pass the ring's 65,536 slots: the second frame's batch discards the ring
// and starts at slot 0; its instances are still the right ones.
TEST_F(Render3DTest, InstanceRingDiscardsWhenABatchDoesNotFit)
{
    scene([] {
        PlainScene(Front);
        Deferred().setAmbientColor({ 1, 1, 1, 1 });
        const auto frame = [](const ColorF& colour) {
            return Frame([&] {
                // Collapsed instances cost little; the last one covers the centre.
                for (int i = 0; i < 40000; ++i)
                    Deferred().drawMesh(Cube(), 0, 6, NoTexture(), Mat4x4::Scaling(0, 0, 0), ColorF(1, 1, 1, 1));
                Deferred().drawMesh(Cube(), 0, 6, NoTexture(), Mat4x4::Scaling(2, 2, 2), colour);
            });
        };
        const Image first = frame({ 1, 0, 0, 1 });
        EXPECT_EQ(Deferred().instances().ringPosition(), 40001u);
        const Image second = frame({ 0, 1, 0, 1 });
        EXPECT_EQ(Deferred().instances().ringPosition(), 40001u) << "started again at slot 0";
        EXPECT_TRUE(PixelWithin(first, Side / 2, Side / 2, Color(255, 0, 0, 255), 3));
        EXPECT_TRUE(PixelWithin(second, Side / 2, Side / 2, Color(0, 255, 0, 255), 3));
    });
}

// The first batch's map fails: its draws are skipped, and the second batch draws its own
// instances (not the first batch's again).
TEST_F(Render3DTest, FailedUploadSkipsOnlyItsOwnBatch)
{
    scene([] {
        PlainScene(Front);
        Deferred().setAmbientColor({ 1, 1, 1, 1 });
        int maps = 0;
        Deferred().instances().setMapFunction(
            [&maps](ID3D11DeviceContext* c, ID3D11Buffer* buffer, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE& mapped) {
                if (maps++ == 0)
                    return E_OUTOFMEMORY;
                return c->Map(buffer, 0, type, 0, &mapped);
            });
        const Image frame = Frame([] {
            // Batch 1: a red quad on the left, then collapsed instances up to the ring size.
            Deferred().drawMesh(Cube(), 0, 6, NoTexture(), Mat4x4::Translation(-1, 0, 0),
                                ColorF(1, 0, 0, 1));
            for (int i = 1; i < 65536; ++i)
                Deferred().drawMesh(Cube(), 0, 6, NoTexture(), Mat4x4::Scaling(0, 0, 0), ColorF(1, 1, 1, 1));
            // Batch 2: a green quad on the right.
            Deferred().drawMesh(Cube(), 0, 6, NoTexture(), Mat4x4::Translation(1, 0, 0), ColorF(0, 1, 0, 1));
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(maps, 3) << "one failed map, then both rings for the second batch";
        const Point left = Project({ -1, 0, -0.5 }), right = Project({ 1, 0, -0.5 });
        EXPECT_TRUE(PixelWithin(frame, right.x, right.y, Color(0, 255, 0, 255), 3)) << "the second batch's own instance";
        EXPECT_TRUE(PixelWithin(frame, left.x, left.y, frame.at(2, 2), 0)) << "the failed batch is not drawn";
    });
}

TEST_F(Render3DTest, ResizeAndCursorRayFollowTheCamera)
{
    scene([] {
        const Camera camera = Camera::Perspective({ 2, 3, -8 }, { 0, 1, 0 }, { 0, 1, 0 }, 45, 0.1, 1000);
        PlainScene(camera);
        EXPECT_EQ(Deferred().getMatrices().viewProjection, camera.viewProjectionMatrix(1.0));
        Window::Resize(320, 160, true);
        ASSERT_TRUE(System::Update());
        EXPECT_EQ(Deferred().getMatrices().viewProjection, camera.viewProjectionMatrix(2.0)) << "after the resize";
        EXPECT_EQ(Deferred().getMatrices().inverseViewProjection, camera.inverseViewProjectionMatrix(2.0));

        ASSERT_TRUE(System::Update());
        const MouseState& mouse = GetInput()->mouse();
        const Ray ray = mouse.cursorRay;
        EXPECT_EQ(ray.origin, camera.eye);
        const double length = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y
                                        + ray.direction.z * ray.direction.z);
        EXPECT_NEAR(length, 1.0, 1e-9);
        // A point along the ray projects back onto the cursor.
        const Vec3 along{ ray.origin.x + 10 * ray.direction.x, ray.origin.y + 10 * ray.direction.y,
                          ray.origin.z + 10 * ray.direction.z };
        const Point p = Project(along);
        EXPECT_NEAR(p.x, mouse.clientPos.x, 1.5);
        EXPECT_NEAR(p.y, mouse.clientPos.y, 1.5);
    });
}

// Primitives in a lit, shadowed scene, saved as "render3d-scene.png" in the test's folder and in
// the build's artifacts folder for a person to look at.
TEST_F(Render3DTest, SceneIsKeptAsAPicture)
{
    scene([] {
        const Camera camera = Camera::Perspective({ 0, 5, -9 }, { 0, 0.5, 0 }, { 0, 1, 0 }, 50, 0.1, 100);
        PlainScene(camera);
        Deferred().setFilterMode(1);
        Deferred().setAmbientColor({ 0.15, 0.15, 0.2, 1 });
        Deferred().setLight(0, DirectionalLight({ 0.3, 1, -0.4 }, { 1, 0.95, 0.85, 1 }));
        Light point;
        point.type = 2;
        point.position = { -2, 1.5, -2 };
        point.attenuation = { 0.2, 0.2, 0.1 };
        point.color = { 0.3, 0.5, 1, 1 };
        Deferred().setLight(1, point);
        ShadowSettings settings;
        settings.eye = { 6, 20, -8 };
        settings.fovDegrees = 35;
        Deferred().setShadowSettings(settings);
        Shadow().setShadowSettings(settings);
        struct Item
        {
            uint32 mesh;
            Mat4x4 world;
            ColorF colour;
        };
        const Item items[] = {
            { 1, Mat4x4::Translation(-2.5, 0.5, 0), { 0.9, 0.3, 0.2, 1 } },
            { 2, Mat4x4Multiply(Mat4x4::Scaling(0.8, 0.8, 0.8), Mat4x4::Translation(0, 0.8, 0)), { 0.3, 0.8, 0.3, 1 } },
            { 4, Mat4x4Multiply(Mat4x4::Scaling(0.6, 1.5, 0.6), Mat4x4::Translation(2.5, 0.75, 0)), { 0.3, 0.4, 0.9, 1 } },
            { 5, Mat4x4Multiply(Mat4x4::Scaling(0.7, 1.4, 0.7), Mat4x4::Translation(-1, 0, -2.5)), { 0.9, 0.8, 0.2, 1 } },
        };
        const Image frame = Frame([&] {
            Deferred().drawMesh(Plane(), 0, 12, NoTexture(), Mat4x4::Scaling(12, 1, 12), ColorF(0.7, 0.7, 0.7, 1));
            for (const Item& item : items)
            {
                const Mesh& mesh = GetPrimitive()->getMesh(item.mesh);
                Deferred().drawMesh(mesh, 0, mesh.indexCount(), NoTexture(), item.world, item.colour);
                Shadow().drawMesh(mesh, 0, mesh.indexCount(), NoTexture(), item.world);
            }
        });
        ASSERT_FALSE(frame.isEmpty());
        const Point cube = Project({ -2.5, 0.5, -0.5 });
        EXPECT_GT(frame.at(cube.x, cube.y).r, frame.at(cube.x, cube.y).b + 40) << "the red cube";

        const std::filesystem::path folder = std::filesystem::current_path();
        const std::filesystem::path local = folder / "render3d-scene.png";
        ASSERT_TRUE(frame.save(String(local.wstring())));
        if (folder.parent_path().filename() == "test-work")
        {
            const std::filesystem::path artifacts = folder.parent_path().parent_path() / "artifacts";
            std::error_code error;
            std::filesystem::create_directories(artifacts, error);
            std::filesystem::remove(artifacts / "render3d-scene.png", error);
            std::filesystem::copy_file(local, artifacts / "render3d-scene.png", error);
            EXPECT_FALSE(error) << error.message();
        }
    });
}
