// The forward renderer inside the engine's frame, the presented frame read back: lines,
// billboards and alpha-blended meshes over the deferred image, lighting per vertex, the draw
// calls it counts, its viewport after a window resize and draws clipped to the mesh.
// Colours as the frame shows them: forward colours are raised to 2.2 on the way in (the line
// and billboard shaders, the mesh colour), blended linearly and raised to 1/2.2 by the compose.
#include "tests/platform/render3d/SceneTest.hpp"

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/render3d/CD3D11ForwardRenderer.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    constexpr int32 Side = 128;

    CD3D11ForwardRenderer& Forward() { return *static_cast<CD3D11ForwardRenderer*>(GetForwardRenderer()); }

    // Where a world point lands in the frame, through the forward renderer's current camera.
    Point Project(const Vec3& p)
    {
        return ProjectInto(Forward().getMatrices().viewProjection, p, GetGraphics()->getRenderTarget()->size());
    }

    // Both renderers on the same camera; no lights, full ambient: colours come out as given.
    void PlainScene()
    {
        PlainDeferredScene({ 1, 1, 1, 1 }, Front);
        for (uint32 i = 0; i < 4; ++i)
            Forward().setLight(i, Light{});
        Forward().setAmbientColor({ 1, 1, 1, 1 });
        Forward().setSceneParameters({});
        Forward().setCamera(Front);
    }

    BillboardData Billboard(float32 x, float32 y, float32 z, float32 size, const Float4& colour)
    {
        BillboardData b;
        b.x = x;
        b.y = y;
        b.z = z;
        b.scaleX = size;
        b.scaleY = size;
        b.color = colour;
        return b;
    }

    // Whether any pixel of rows y - 1 to y + 1 at column x has the colour: a one-pixel line may
    // fall on either row next to its exact position.
    bool LineNear(const Image& frame, int32 x, int32 y, const Color& colour)
    {
        for (int32 dy = -1; dy <= 1; ++dy)
            if (PixelWithin(frame, x, y + dy, colour, 3))
                return true;
        return false;
    }

    class ForwardRenderTest : public SceneTest
    {
    protected:
        void scene(const std::function<void()>& steps)
        {
            sceneAt(Side, steps, [] {
                Deferred().setFilterMode(1);
                Forward().setLight(0, Light::Default());
                Forward().setAmbientColor({ 0.1, 0.1, 0.1, 1 });
            });
        }
    };
}

// One frame: a blue deferred cube, then forward a red line, a green billboard and a white cube
// face at half alpha in front of it.
TEST_F(ForwardRenderTest, LinesBillboardsAndBlendedMeshesLieOverTheDeferredImage)
{
    scene([] {
        PlainScene();
        const std::vector<BillboardData> billboards{ Billboard(-1.2f, -1.0f, -2.0f, 0.8f, { 0, 1, 0, 1 }) };
        const Image frame = Frame([&] {
            Deferred().drawMesh(Cube(), 0, 36, {}, Mat4x4::Scaling(3, 3, 3), ColorF(0, 0, 1, 1));
            Forward().drawLine({ -3, 1, -2 }, { 3, 1, -2 }, Color(255, 0, 0, 255), Color(255, 0, 0, 255));
            Forward().drawLine({ -3, 1.2, -2 }, { 3, 1.2, -2 }, Color(255, 0, 0, 255), Color(255, 0, 0, 255));
            Forward().drawBillboards(Cube(), billboards, 0, 1, {});
            Forward().drawMesh(Cube(), 0, 6, {}, Mat4x4::Translation(1, -1, -1.5), ColorF(1, 1, 1, 0.5));
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(GetProfiler()->drawCallStats()[1], 3) << "the two lines are one draw, then billboard and mesh";
        EXPECT_EQ(GetProfiler()->drawCallStats()[0], 1) << "the deferred cube";

        const Point blue = Project({ 1, 0.3, -2 });
        EXPECT_TRUE(PixelWithin(frame, blue.x, blue.y, Color(0, 0, 255, 255), 3)) << "the deferred image";
        const Point line = Project({ 0, 1, -2 });
        EXPECT_TRUE(LineNear(frame, line.x, line.y, Color(255, 0, 0, 255))) << "the line at " << line.y;
        const Point billboard = Project({ -1.2, -1.0, -2.0 });
        EXPECT_TRUE(PixelWithin(frame, billboard.x, billboard.y, Color(0, 255, 0, 255), 3)) << "the billboard";
        const Point outside = Project({ -1.2 + 0.6, -1.0, -2.0 });
        EXPECT_TRUE(PixelWithin(frame, outside.x, outside.y, Color(0, 0, 255, 255), 3)) << "the billboard is 0.8 wide";
        const Point blended = Project({ 1, -1, -2 });
        EXPECT_TRUE(PixelWithin(frame, blended.x, blended.y, Color(Shown(0.5), Shown(0.5), 255, 255), 3))
            << "half white over blue";
    });
}

// A directional light along the face's normal with colour 0.5, no ambient: the forward light
// colour goes in unconverted, so the face shows 0.5 raised to 1/2.2.
TEST_F(ForwardRenderTest, MeshesAreLitPerVertexByTheFourLights)
{
    scene([] {
        PlainScene();
        Forward().setAmbientColor({ 0, 0, 0, 1 });
        Light light;
        light.type = 1;
        light.direction = { 0, 0, -1 };
        light.color = { 0.5, 0.5, 0.5, 1 };
        Forward().setLight(2, light);
        Light point;
        point.type = 2;
        point.position = { 0, 0, -1.5 };
        point.attenuation = { 4, 0, 0 };
        point.color = { 1, 0, 0, 1 };
        const Image frame = Frame([] {
            Forward().drawMesh(Cube(), 0, 6, {}, Mat4x4::Scaling(2, 2, 2), ColorF(1, 1, 1, 1));
        });
        ASSERT_FALSE(frame.isEmpty());
        const Point centre = Project({ 0, 0, -1 });
        EXPECT_TRUE(PixelWithin(frame, centre.x, centre.y, Color(Shown(0.5), Shown(0.5), Shown(0.5), 255), 3));

        // A red point light half a unit in front of the face's centre. Lit per vertex: each corner
        // (1, 1) off the centre gets cos 0.5 / 1.5 times attenuation 1 / 4, and so does the centre.
        Forward().setLight(3, point);
        const Image both = Frame([] {
            Forward().drawMesh(Cube(), 0, 6, {}, Mat4x4::Scaling(2, 2, 2), ColorF(1, 1, 1, 1));
        });
        ASSERT_FALSE(both.isEmpty());
        EXPECT_TRUE(PixelWithin(both, centre.x, centre.y,
                                Color(Shown(0.5 + 0.25 / 3), Shown(0.5), Shown(0.5), 255), 3));
        Forward().setLight(2, Light{});
        Forward().setLight(3, Light{});
    });
}

// After the window's resize the forward renderer's viewport and matrices follow its size: a
// square billboard stays square on a 2:1 frame.
TEST_F(ForwardRenderTest, WindowResizeRecordsTheViewport)
{
    scene([] {
        PlainScene();
        Window::Resize(2 * Side, Side, true);
        ASSERT_TRUE(System::Update());
        ASSERT_EQ(GetGraphics()->getRenderTarget()->size(), (Size{ 2 * Side, Side }));
        EXPECT_EQ(Forward().getViewport(), Rect(0, 0, 2 * Side, Side));
        EXPECT_EQ(Forward().getMatrices().viewProjection, Front.viewProjectionMatrix(2.0));
        const std::vector<BillboardData> billboards{ Billboard(0, 0, 0, 2.0f, { 1, 1, 0, 1 }) };
        const Image frame = Frame([&] { Forward().drawBillboards(Cube(), billboards, 0, 1, {}); });
        ASSERT_FALSE(frame.isEmpty());
        ASSERT_EQ(frame.width(), uint32(2 * Side));
        const Color yellow(255, 255, 0, 255);
        const int32 y = Side / 2;
        int32 left = -1, right = -1, top = -1, bottom = -1;
        for (int32 x = 0; x < 2 * Side; ++x)
            if (PixelWithin(frame, x, y, yellow, 3))
            {
                if (left < 0)
                    left = x;
                right = x;
            }
        for (int32 row = 0; row < Side; ++row)
            if (PixelWithin(frame, Side, row, yellow, 3))
            {
                if (top < 0)
                    top = row;
                bottom = row;
            }
        ASSERT_GE(left, 0) << "the billboard is drawn";
        EXPECT_NEAR((left + right) / 2.0, Side, 1.5) << "centred on the wide frame";
        EXPECT_NEAR(right - left, bottom - top, 2) << "square, not stretched to the window's shape";
        Window::Resize(Side, Side, true);
        ASSERT_TRUE(System::Update());
        EXPECT_EQ(Forward().getViewport(), Rect(0, 0, Side, Side));
    });
}

// A start past the mesh draws nothing; a count running past the end is cut to it, also when
// start + count wraps in 32 bits.
TEST_F(ForwardRenderTest, MeshDrawsAreClippedToTheMesh)
{
    scene([] {
        PlainScene();
        const Image frame = Frame([] {
            Forward().drawMesh(Cube(), 36, 36, {}, Mat4x4::Translation(-1.5, 0, 0), ColorF(1, 1, 1, 1));
            Forward().drawMesh(Cube(), 0, 0xFFFFFFFFu, {}, Mat4x4::Translation(0, 0, 0), ColorF(1, 1, 1, 1));
            Forward().drawMesh(Cube(), 6, 0xFFFFFFFFu, {}, Mat4x4::Translation(1.5, 0, 0), ColorF(1, 1, 1, 1));
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(GetProfiler()->drawCallStats()[1], 2);
        const Point left = Project({ -1.5, 0, -0.5 }), middle = Project({ 0, 0, -0.5 }), right = Project({ 1.5, 0, -0.5 });
        EXPECT_TRUE(PixelWithin(frame, middle.x, middle.y, Color(255, 255, 255, 255), 3));
        EXPECT_TRUE(PixelWithin(frame, left.x, left.y, frame.at(2, 2), 0)) << "nothing drawn";
        EXPECT_TRUE(PixelWithin(frame, right.x, right.y, frame.at(2, 2), 0)) << "the front face is indices 0-5";
        const Point side = Project({ 1.0, 0, 0 });
        EXPECT_TRUE(PixelWithin(frame, side.x, side.y, Color(255, 255, 255, 255), 3)) << "its -x face is drawn";
    });
}

// Mesh, line, the same mesh again: the second mesh draw records no mesh change, so the replay of
// the line draw must put the mesh and the instance rings back for it.
TEST_F(ForwardRenderTest, MeshAfterALineDrawsWithItsOwnBuffers)
{
    scene([] {
        PlainScene();
        const Image frame = Frame([] {
            Forward().drawMesh(Cube(), 0, 6, {}, Mat4x4::Translation(-1.2, 0, 0), ColorF(1, 0, 0, 1));
            Forward().drawLine({ -3, 1.5, -1 }, { 3, 1.5, -1 }, Color(0, 255, 0, 255), Color(0, 255, 0, 255));
            Forward().drawMesh(Cube(), 0, 6, {}, Mat4x4::Translation(1.2, 0, 0), ColorF(0, 0, 1, 1));
        });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(GetProfiler()->drawCallStats()[1], 3);
        const Point left = Project({ -1.2, 0, -0.5 }), right = Project({ 1.2, 0, -0.5 }), line = Project({ 0, 1.5, -1 });
        EXPECT_TRUE(PixelWithin(frame, left.x, left.y, Color(255, 0, 0, 255), 3));
        EXPECT_TRUE(PixelWithin(frame, right.x, right.y, Color(0, 0, 255, 255), 3)) << "the mesh after the line";
        EXPECT_TRUE(LineNear(frame, line.x, line.y, Color(0, 255, 0, 255)));
    });
}

// 70,000 billboards in one call pass the instance ring's 65,536 slots: they are drawn as two
// draws, and the records on both sides of the split and at the end all show.
TEST_F(ForwardRenderTest, BillboardsBeyondTheInstanceRingAreAllDrawn)
{
    scene([] {
        PlainScene();
        std::vector<BillboardData> billboards(70000, Billboard(0, 0, 0, 0, { 1, 1, 1, 1 }));
        const struct
        {
            uint32 index;
            Vec3 at;
            Color colour;
        } shown[] = {
            { 0, { -1.2, 0, -2 }, Color(255, 0, 0, 255) },
            { 65535, { 0, 0.8, -2 }, Color(0, 255, 0, 255) },
            { 65536, { 0, -0.8, -2 }, Color(0, 0, 255, 255) },
            { 69999, { 1.2, 0, -2 }, Color(255, 255, 0, 255) },
        };
        for (const auto& s : shown)
            billboards[s.index] = Billboard(float32(s.at.x), float32(s.at.y), float32(s.at.z), 0.5f,
                                            { s.colour.r / 255.0f, s.colour.g / 255.0f, s.colour.b / 255.0f, 1 });
        const Image frame = Frame([&] { Forward().drawBillboards(Cube(), billboards, 0, 70000, {}); });
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_EQ(GetProfiler()->drawCallStats()[1], 2) << "one draw per ring's worth";
        for (const auto& s : shown)
        {
            const Point p = Project(s.at);
            EXPECT_TRUE(PixelWithin(frame, p.x, p.y, s.colour, 3)) << "billboard " << s.index;
        }
    });
}
