// The forward renderer's recorder without a device: the reset list, lines merged into one draw,
// billboards clipped and turned towards the camera, the viewport, ambient colour and lights as
// commands, light indices past the four refused when recorded and when replayed, line batches.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "engine/render3d/CD3D11ForwardRenderer.hpp"
#include "engine/render3d/ForwardCommandList.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"
#include "tests/logic/render3d/LightRefusals.hpp"

using namespace zarn;
using Type = ForwardCommandType;

namespace
{
    // 0, 3, 6, 4, 5 x 4, 11-15, 17 x 8, 16 x 8, 19 x 8, 18 x 8, 20, 21, 8, 25, 1, 2.
    constexpr std::size_t ResetCommands = 4 + 4 + 5 + 16 + 16 + 2 + 1 + 1 + 2;

    // Each test gets a fresh fixture whose recorder already holds the 51 commands of one reset, so
    // a test's own commands start at index 51. The helpers below cut that prefix off, which ties
    // them to ResetCommands: a command added to the reset shifts what they return until the
    // constant follows.
    class ForwardRecorderTest : public ::testing::Test
    {
    protected:
        ForwardRecorderTest() { renderer.reset(); }

        const std::vector<Renderer3DCommand>& all() const { return renderer.commandList().commands(); }

        // The list must hold at least ResetCommands entries, since the start iterator is advanced
        // without a check. A later renderer.reset() begins the list again, so after it this counts
        // from that reset.
        std::vector<Renderer3DCommand> recorded() const { return { all().begin() + ResetCommands, all().end() }; }

        std::vector<Type> recordedTypes() const
        {
            std::vector<Type> types;
            for (const Renderer3DCommand& c : recorded())
                types.push_back(ForwardType(c));
            return types;
        }

        // Record i carries i both in x and in the red channel, so a test can tell from an
        // instance's matrix or its colour which record it came from.
        std::vector<BillboardData> billboards(int n) const
        {
            std::vector<BillboardData> records(n);
            for (int i = 0; i < n; ++i)
            {
                records[i].x = float32(i);
                records[i].color = { float32(i), 0, 0, 1 };
            }
            return records;
        }

        CD3D11ForwardRenderer renderer;
    };
}

// The first 14 commands are compared type by type, which reaches the first pixel shader sampler at
// index 13. From there the runs of eight are probed at their first entry: 13 + 8 = 21, then 29, 37
// and 45, where the single commands begin.
TEST_F(ForwardRecorderTest, ResetRecordsTheSceneThenTheStatesThenTheViewport)
{
    // This has to stop the test on a mismatch, because the checks below index the list up to 50
    // without looking at its size.
    ASSERT_EQ(all().size(), ResetCommands);
    const Type expected[] = { Type::Begin, Type::SetCamera, Type::SetSceneParameters, Type::SetAmbient,
                              Type::SetLight, Type::SetLight, Type::SetLight, Type::SetLight, Type::SetBlendState,
                              Type::SetRasterizerState, Type::SetDepthStencilState, Type::SetStencilValue,
                              Type::SetScissorRect, Type::SetPSSampler };
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(ForwardType(all()[i]), expected[i]) << "command " << i;
    EXPECT_EQ(ForwardType(all()[21]), Type::SetVSSampler);
    EXPECT_EQ(ForwardType(all()[29]), Type::SetPSTexture);
    EXPECT_EQ(ForwardType(all()[37]), Type::SetVSTexture);
    EXPECT_EQ(ForwardType(all()[45]), Type::SetVSMode);
    EXPECT_EQ(all()[45].w[0], 4u);
    EXPECT_EQ(ForwardType(all()[46]), Type::SetPSMode);
    EXPECT_EQ(all()[46].w[0], 4u);
    EXPECT_EQ(ForwardType(all()[47]), Type::SetMesh);
    EXPECT_EQ(ForwardType(all()[48]), Type::SetViewport);
    EXPECT_EQ(all()[48].read<Rect>(), Rect(0, 0, 640, 480));
    EXPECT_EQ(ForwardType(all()[49]), Type::UploadInstances);
    EXPECT_EQ(ForwardType(all()[50]), Type::UploadLines);

    EXPECT_EQ(all()[8].read<BlendState>(), BlendState{ 0x22082629 }) << "alpha blending";
    EXPECT_EQ(all()[10].read<DepthStencilState>(), DepthStencilState::Preset(1));
    const Float4 ambient = all()[3].read<Float4>();
    // 0.0063095735 is 0.1 raised to 2.2: the ambient colour is recorded already converted, with
    // its alpha left at 1.
    EXPECT_NEAR(ambient.x, 0.0063095735f, 1e-7);
    EXPECT_FLOAT_EQ(ambient.w, 1.0f);
    // A light command holds the light's index in w[0] and the place of its block in lightBlocks()
    // in w[1], so the block has to be looked up through the command and not by the light's index.
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_EQ(all()[4 + i].w[0], i);
    const ForwardLightBlock& light0 = renderer.commandList().lightBlocks()[all()[4].w[1]];
    // A directional light has type 0 and keeps its direction in the position field. It is not
    // normalised here: the length of (0.1, 0.5, -0.9) is about 1.034.
    EXPECT_EQ(light0.position, (Float3{ 0.1f, 0.5f, -0.9f }));
    EXPECT_EQ(light0.type, 0u);
    EXPECT_EQ(light0.diffuseColor, (Float4{ 1, 1, 1, 1 }));
    EXPECT_EQ(renderer.commandList().lightBlocks()[all()[5].w[1]], ForwardLightBlock{});
    // Fifty-one recorded commands still count as empty, because none of them draws.
    EXPECT_TRUE(renderer.isEmpty());
}

// A line draw that directly follows another adds its two vertices to the draw already recorded
// instead of recording states and a draw again. Ten lines therefore give three state commands and
// one draw of 20 vertices, the last line (i = 9) owning vertices 18 and 19.
TEST_F(ForwardRecorderTest, ConsecutiveLinesAreOneDrawUntilSomethingComesBetween)
{
    for (int i = 0; i < 10; ++i)
        renderer.drawLine({ 0, 0, 0 }, { 1, double(i), 0 }, Color(255, 0, 0, 255), Color(0, 255, 0, 255));
    EXPECT_EQ(recordedTypes(), (std::vector<Type>{ Type::SetLayout, Type::SetVSMode, Type::SetPSMode, Type::DrawLines }));
    EXPECT_EQ(recorded()[0].w[0], 2u) << "the line layout";
    EXPECT_EQ(recorded()[3].w[0], 20u);
    EXPECT_FALSE(renderer.isEmpty()) << "lines alone are work";
    const LineBuffer& lines = renderer.lines();
    EXPECT_EQ(lines.recordedVertices(), 20u);
    EXPECT_EQ(lines.indices()[18], 18u);
    EXPECT_EQ(lines.indices()[19], 19u);
    EXPECT_EQ(lines.vertices()[19].position, (Float3{ 1, 9, 0 }));
    EXPECT_EQ(lines.vertices()[19].color, Color(0, 255, 0, 255));

    // Billboards of the same (null) mesh between lines: layout and shader changes split the lines,
    // and the mesh is not recorded again, the replay rebinding it after each line draw.
    const std::vector<BillboardData> records = billboards(2);
    renderer.drawBillboards(Mesh(), records, 0, 2, {});
    renderer.drawLine({ 0, 0, 0 }, { 1, 1, 1 }, Color(255, 255, 255, 255), Color(255, 255, 255, 255));
    renderer.drawBillboards(Mesh(), records, 0, 2, {});
    const std::vector<Type> types = recordedTypes();
    // The first four commands belong to the ten merged lines checked above, so the comparison
    // starts at the first billboard call.
    const std::vector<Type> after(types.begin() + 4, types.end());
    EXPECT_EQ(after, (std::vector<Type>{ Type::SetLayout, Type::SetVSMode, Type::SetPSMode, Type::DrawInstances,
                                         Type::SetLayout, Type::SetVSMode, Type::SetPSMode, Type::DrawLines,
                                         Type::SetLayout, Type::SetVSMode, Type::SetPSMode, Type::DrawInstances }));
    // The count is the second call's own two records; a draw merged with the earlier billboards
    // would show 4.
    EXPECT_EQ(recorded().back().w[2], 2u) << "billboards never merge";
}

// start + count clipped to the records, also when the sum wraps in 32 bits; each instance faces
// the camera: rows scaled by the billboard's size, its centre in the fourth.
TEST_F(ForwardRecorderTest, BillboardsAreClippedAndFaceTheCamera)
{
    const Camera camera = Camera::Perspective({ 3, 2, -5 }, { 0, 0, 0 }, { 0, 1, 0 }, 45, 0.1, 100);
    renderer.setCamera(camera);
    std::vector<BillboardData> records = billboards(5);
    records[2].scaleX = 2.0f;
    records[2].scaleY = 3.0f;
    records[2].y = 7.0f;
    // There are five records, so start 2 leaves 3 whatever larger count is asked for. In 32 bits 2
    // + 0xFFFFFFFF wraps to 1 and 4 + 0xFFFFFFFE wraps to 2, both below 5, so clipping the plain
    // sum would give a wrong end. Start 5 is the first position with nothing left.
    const struct
    {
        uint32 start;
        uint32 count;
        uint32 drawn;
    } cases[] = { { 2, 10, 3 }, { 2, 0xFFFFFFFFu, 3 }, { 4, 0xFFFFFFFEu, 1 }, { 0, 5, 5 }, { 5, 1, 0 }, { 0, 0, 0 } };
    for (const auto& c : cases)
    {
        // The instances and the command list are both started again, so that recorded() counts
        // this case's billboards alone and the list holds no draw from the case before.
        renderer.instances().reset();
        renderer.reset();
        renderer.drawBillboards(Mesh(), records, c.start, c.count, {});
        EXPECT_EQ(renderer.instances().recorded(), c.drawn) << c.start << " + " << c.count;
        // A call clipped to nothing must not leave state commands behind either, so the whole list
        // after the reset is empty.
        if (c.drawn == 0)
        {
            EXPECT_TRUE(recorded().empty());
            continue;
        }
        const Renderer3DCommand& draw = recorded().back();
        ASSERT_EQ(ForwardType(draw), Type::DrawInstances);
        EXPECT_EQ(draw.w[0], 0u);
        EXPECT_EQ(draw.w[1], 6u);
        EXPECT_EQ(draw.w[2], c.drawn);
        EXPECT_EQ(renderer.instances().colors()[0].x, float32(c.start)) << "the first record drawn";
    }

    renderer.instances().reset();
    renderer.reset();
    renderer.drawBillboards(Mesh(), records, 2, 1, {});
    // The camera set at the top is still in force after the resets. Its world matrix supplies the
    // first three rows, scaled by 2, 3 and 1 for record 2, while the fourth row is the billboard's
    // own centre and not the camera's eye.
    const Mat4x4 facing = camera.worldMatrix();
    const Mat4x4& m = renderer.instances().matrices()[0];
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_FLOAT_EQ(m.at(0, c), 2.0f * facing.at(0, c));
        EXPECT_FLOAT_EQ(m.at(1, c), 3.0f * facing.at(1, c));
        EXPECT_FLOAT_EQ(m.at(2, c), facing.at(2, c));
    }
    EXPECT_EQ(m.r[3], (Float4{ 2, 7, 0, 1 }));
}

// One call with more records than the instance ring holds becomes one draw per ring's worth, each
// in a batch of its own that fits the ring when uploaded.
TEST_F(ForwardRecorderTest, BillboardsBeyondTheRingAreDrawnInRingSizedParts)
{
    // The expected draws are written in terms of the ring size, but the 70000 case also needs that
    // size to lie from 35000 to 69999; outside it the call would not split into two parts.
    constexpr uint32 Ring = InstanceBuffer::RingSize;
    const struct
    {
        uint32 start;
        uint32 count;
        std::vector<uint32> draws;
    } cases[] = {
        { 0, 70000, { Ring, 70000 - Ring } },
        { 0, Ring, { Ring } },
        { 0, Ring + 1, { Ring, 1 } },
        { 1000, 0xFFFFFFFFu, { Ring, 2 * Ring + 1 - 1000 - Ring } },
        { 0, 2 * Ring + 1, { Ring, Ring, 1 } },
    };
    // Two rings and one more is the smallest number of records that takes three draws. Starting at
    // 1000 leaves 2 * Ring - 999 of them, hence a full ring and then Ring - 999.
    const std::vector<BillboardData> records = billboards(2 * Ring + 1);
    for (const auto& c : cases)
    {
        renderer.instances().reset();
        renderer.reset();
        renderer.drawBillboards(Mesh(), records, c.start, c.count, {});
        std::vector<uint32> draws;
        // The reset's own instance upload lies in the prefix that recorded() cuts off. It
        // announces the first batch, so the uploads counted here are one fewer than the draws.
        uint32 uploads = 0;
        for (const Renderer3DCommand& command : recorded())
        {
            if (ForwardType(command) == Type::DrawInstances)
                draws.push_back(command.w[2]);
            uploads += ForwardType(command) == Type::UploadInstances ? 1 : 0;
        }
        EXPECT_EQ(draws, c.draws) << c.start << " + " << c.count;
        EXPECT_EQ(uploads, c.draws.size() - 1) << "a batch announced before each draw after the first";

        // Every batch fits the ring: upload them into CPU rings of exactly its size.
        InstanceBuffer& instances = renderer.instances();
        // Adding the total as a last entry makes batch b run from starts[b] to starts[b + 1], the
        // final batch included. For Ring + 1 records the list becomes 0, Ring, Ring + 1.
        std::vector<uint32> starts = instances.batchStarts();
        starts.push_back(instances.recorded());
        ASSERT_EQ(starts.size(), c.draws.size() + 1);
        for (std::size_t b = 0; b + 1 < starts.size(); ++b)
            ASSERT_LE(starts[b + 1] - starts[b], Ring) << "batch " << b;
        std::vector<Mat4x4> matrixRing(Ring);
        std::vector<Float4> colourRing(Ring);
        // upload() maps the matrix buffer first and the colour buffer second, and the flag turns
        // over on each map to tell them apart. The order and the two maps per upload matter: an
        // odd number would swap the rings for the next batch.
        bool matrixMap = true;
        instances.setMapFunction([&](ID3D11DeviceContext*, ID3D11Buffer*, D3D11_MAP, D3D11_MAPPED_SUBRESOURCE& mapped) {
            mapped.pData = matrixMap ? static_cast<void*>(matrixRing.data()) : static_cast<void*>(colourRing.data());
            matrixMap = !matrixMap;
            return S_OK;
        });
        // Each upload() takes the next batch in recording order, so first moves on by the
        // instances just drawn. Checking the first and last instance of a batch shows that no
        // record is lost or repeated where two batches meet.
        uint32 first = c.start;
        for (uint32 drawn : c.draws)
        {
            const InstanceUpload upload = instances.upload(nullptr);
            ASSERT_TRUE(upload.ok);
            EXPECT_EQ(colourRing[upload.startInstance].x, float32(first));
            EXPECT_EQ(colourRing[upload.startInstance + drawn - 1].x, float32(first + drawn - 1));
            EXPECT_EQ(matrixRing[upload.startInstance + drawn - 1].r[3].x, float32(first + drawn - 1));
            first += drawn;
        }
        // The map function refers to the rings and the flag of this pass of the loop, so it is
        // taken out before they are destroyed.
        instances.setMapFunction({});
    }
}

// Setters that compare with the current value record nothing for a repeat, as the viewport and the
// ambient colour do; scene parameters are recorded on each call. The command counts below depend
// on that difference.
TEST_F(ForwardRecorderTest, ViewportAmbientAndSceneAreRecordedWhereTheyAreSet)
{
    renderer.resize(800, 600);
    EXPECT_EQ(renderer.getViewport(), Rect(0, 0, 800, 600));
    ASSERT_EQ(recordedTypes(), (std::vector<Type>{ Type::SetViewport }));
    EXPECT_EQ(recorded()[0].read<Rect>(), Rect(0, 0, 800, 600));
    renderer.setViewport(Rect(0, 0, 800, 600));
    EXPECT_EQ(recorded().size(), 1u) << "the same rectangle again";
    EXPECT_EQ(renderer.getMatrices().viewProjection, renderer.getCamera().viewProjectionMatrix(800.0 / 600.0));
    renderer.resize(0, 0);
    EXPECT_EQ(renderer.getViewport(), Rect(0, 0, 800, 600)) << "a minimised window changes nothing";
    // Besides picking up the size, this reset drops the viewport command recorded above, so the
    // counts that follow start from zero.
    renderer.reset();
    EXPECT_EQ(all()[48].read<Rect>(), Rect(0, 0, 800, 600)) << "the reset takes the target's size";

    renderer.setAmbientColor({ 0.5, 0.5, 0.5, 1 });
    const ColorF back = renderer.getAmbientColor();
    EXPECT_NEAR(back.r, 0.5, 1e-6);
    EXPECT_NEAR(back.b, 0.5, 1e-6);
    EXPECT_EQ(recordedTypes(), (std::vector<Type>{ Type::SetAmbient }));
    // The command carries 0.5 raised to 2.2, about 0.2176, while the getter answers with the 0.5
    // that was set.
    EXPECT_NEAR(recorded()[0].read<Float4>().x, std::pow(0.5, 2.2), 1e-6);
    renderer.setAmbientColor({ 0.5, 0.5, 0.5, 1 });
    EXPECT_EQ(recorded().size(), 1u) << "the colour already set";

    SceneParameters fog;
    fog.fogType = 2;
    fog.fogParam[0] = 0.25;
    fog.fogColor = { 0.5, 1, 0, 0.5 };
    renderer.setSceneParameters(fog);
    renderer.setSceneParameters(fog);
    EXPECT_EQ(recorded().size(), 3u) << "scene parameters are not compared";
    EXPECT_EQ(recorded()[2].w[0], 2u);
    ForwardPSConstants constants;
    // The fog colour is converted when the constants are filled: red 0.5 becomes about 0.2176 and
    // green 1 stays 1, but alpha 0.5 is copied as it is.
    ApplyForwardScene(constants, renderer.getSceneParameters());
    EXPECT_EQ(constants.fogType, 2u);
    EXPECT_FLOAT_EQ(constants.fogParam.x, 0.25f);
    EXPECT_NEAR(constants.fogColor.x, std::pow(0.5, 2.2), 1e-6);
    EXPECT_FLOAT_EQ(constants.fogColor.y, 1.0f);
    EXPECT_FLOAT_EQ(constants.fogColor.w, 0.5f);
    // The two calls above added to the set stored by the previous reset. This one starts the list
    // again and stores the current parameters as its single entry, so the fog outlives the frame
    // while the list does not grow.
    renderer.reset();
    EXPECT_EQ(renderer.commandList().sceneParameters().size(), 1u);
    EXPECT_EQ(renderer.getSceneParameters().fogType, 2) << "carried into the next frame";
}

// Type 1 gives a directional block, type 0 an all-zero one, and the odd type 7 shows that other
// values are taken as point lights. The directional light is given an attenuation to show that it
// does not reach the block.
TEST(ForwardLights, BlocksByLightType)
{
    Light directional;
    directional.type = 1;
    directional.direction = { 0, 3, -4 };
    directional.color = { 2, 0.5, 0.25, 1 };
    directional.attenuation = { 1, 2, 3 };
    Light point;
    point.type = 7;
    point.position = { 1, 2, 3 };
    point.attenuation = { 0.5, 0.25, 0.125 };
    point.color = { 0.5, 0.5, 0.5, 1 };
    Light unattenuated = point;
    // With all three terms at zero the falloff would divide by zero, so the block is expected to
    // hold 1, 0, 0 instead.
    unattenuated.attenuation = { 0, 0, 0 };
    Light off = point;
    off.type = 0;
    // The block's type is an unsigned integer, yet a point light stores the bit pattern of the
    // float 1.0 there and not the integer 1.
    const float32 one = 1.0f;
    const struct
    {
        const char* name;
        Light light;
        ForwardLightBlock block;
    } cases[] = {
        { "directional, unnormalised, colour unconverted", directional,
          { { 0, 3, -4 }, 0, { 2, 0.5f, 0.25f, 1 }, {} } },
        { "type 7 is a point light", point,
          { { 1, 2, 3 }, std::bit_cast<uint32>(one), { 0.5f, 0.5f, 0.5f, 1 }, { 0.5f, 0.25f, 0.125f, 0 } } },
        { "no attenuation: 1 / (1 + 0 + 0)", unattenuated,
          { { 1, 2, 3 }, std::bit_cast<uint32>(one), { 0.5f, 0.5f, 0.5f, 1 }, { 1, 0, 0, 0 } } },
        { "off", off, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeForwardLightBlock(c.light), c.block) << c.name;
}

// Four lights fill the shader's table: a fifth index would write past the constants, when
// recorded and when a list holding one is replayed.
TEST(ForwardLights, IndicesPastTheFourAreRefused)
{
    CD3D11ForwardRenderer renderer;
    renderer.reset();
    const std::size_t before = renderer.commandList().commands().size();
    Light light = Light::Default();
    light.color = { 0.25, 0.5, 0.75, 1 };
    renderer.setLight(3, light);
    EXPECT_DOUBLE_EQ(renderer.getLight(3).color.g, 0.5);
    EXPECT_EQ(renderer.commandList().commands().size(), before + 1);
    {
        // The capture begins after the accepted write, and the block makes it end before the
        // replay checks. Within it fall four refused writes and two refused reads, the counts
        // handed to the check at its end.
        test::LogCapture log;
        for (uint32 index : { 4u, 5u, 128u, 0xFFFFFFFFu })
            renderer.setLight(index, light);
        EXPECT_EQ(renderer.commandList().commands().size(), before + 1) << "nothing recorded";
        EXPECT_EQ(renderer.getLight(4).type, 0);
        EXPECT_EQ(renderer.getLight(0xFFFFFFFFu).type, 0);
        EXPECT_DOUBLE_EQ(renderer.getLight(3).color.g, 0.5) << "index 3 is the last one kept";
        // Each refused call says so once, naming the call; the accepted read says nothing.
        test::ExpectLightRefusals(log, 4, L"ForwardRenderer: setLight() 光源の番号は 0 から 3 までです。", 2,
                                  L"ForwardRenderer: getLight() 光源の番号は 0 から 3 までです。");
    }

    // The zeroed bytes directly behind the constants show a write that runs past their end, which
    // the constants alone could not reveal.
    struct Guarded
    {
        ForwardVSConstants constants;
        uint8 after[64];
    } guarded{};
    // Two blocks make 1 the last valid block index and 2 the first one refused.
    const std::vector<ForwardLightBlock> blocks(2, MakeForwardLightBlock(light));
    // Commands are built by hand because setLight() refuses a bad index before anything is
    // recorded, so replay's own check could not be reached through it.
    const auto command = [](uint32 lightIndex, uint32 block) {
        Renderer3DCommand c;
        c.type = static_cast<Renderer3DCommandType>(ForwardCommandType::SetLight);
        c.w[0] = lightIndex;
        c.w[1] = block;
        return c;
    };
    EXPECT_TRUE(ApplyForwardLight(guarded.constants, command(3, 1), blocks));
    EXPECT_EQ(guarded.constants.lights[3], blocks[1]);
    // The first two pairs have a light index past the table with a valid block; the last has a
    // valid light but a block past the list. That one aims at light 0, which is why light 0 is
    // checked for an untouched block at the end.
    for (const auto& [lightIndex, block] : { std::pair{ 4u, 0u }, std::pair{ 0xFFFFFFFFu, 0u }, std::pair{ 0u, 2u } })
    {
        EXPECT_FALSE(ApplyForwardLight(guarded.constants, command(lightIndex, block), blocks)) << lightIndex << ", " << block;
    }
    for (uint8 b : guarded.after)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(guarded.constants.lights[0], ForwardLightBlock{});
}

// Lines past the vertex ring's 16,384 start a second batch, announced by an upload command, and
// their indices count from the batch's first vertex.
TEST(ForwardLines, BatchesFollowTheRingSizes)
{
    CD3D11ForwardRenderer renderer;
    renderer.reset();
    // 8192 lines fill the ring exactly with 16384 vertices, so the last line is the first that
    // needs a new batch.
    for (uint32 i = 0; i < 8193; ++i)
        renderer.drawLine({ 0, 0, 0 }, { 1, 1, 1 }, Color(255, 255, 255, 255), Color(255, 255, 255, 255));
    const std::vector<Renderer3DCommand>& all = renderer.commandList().commands();
    std::vector<Type> tail;
    for (std::size_t i = ResetCommands; i < all.size(); ++i)
        tail.push_back(ForwardType(all[i]));
    // The states stay in force across the upload, so the second draw follows it without recording
    // layout and shaders again.
    EXPECT_EQ(tail, (std::vector<Type>{ Type::SetLayout, Type::SetVSMode, Type::SetPSMode, Type::DrawLines,
                                        Type::UploadLines, Type::DrawLines }));
    EXPECT_EQ(all[ResetCommands + 3].w[0], 16384u);
    EXPECT_EQ(all.back().w[0], 2u) << "a new draw after the upload";
    const LineBuffer& lines = renderer.lines();
    EXPECT_EQ(lines.recordedVertices(), 16386u);
    // Vertex 16384 is the first of the second batch, so its index is 16384 - 16384 = 0.
    EXPECT_EQ(lines.indices()[16384], 0u) << "batch-relative";
    EXPECT_EQ(lines.indices()[16385], 1u);
    // The vertex storage may be larger than what was recorded; recordedVertices() gives the exact
    // number.
    EXPECT_GE(lines.vertices().size(), 16386u);
}
