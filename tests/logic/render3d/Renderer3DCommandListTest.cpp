// The 3D recorder without a device: the reset list, skipped and recorded state changes, merged
// draws, the instance batches at 65,536 and their upload into the ring.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render3d/CD3D11ShadowRenderer.hpp"
#include "engine/render3d/InstanceBuffer.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

using namespace zarn;
using Type = Renderer3DCommandType;

namespace
{
    // In order: vertex mode with a custom shader, vertex mode when unset, then the same two for
    // the pixel stage. After a reset the list therefore reports 2 and 3.
    const Renderer3DModes Deferred{ 1, 2, 2, 3 };

    // Commands 0, 2, 5-9, 8 + 8 samplers, 8 + 8 textures, 14, 15, 3, 1.
    constexpr std::size_t ResetCommands = 1 + 1 + 5 + 16 + 16 + 2 + 1 + 1;

    class Recorder3DTest : public ::testing::Test
    {
    protected:
        // Every test on this fixture starts from a freshly reset list, which is what lets
        // recorded() skip a constant number of commands.
        Recorder3DTest() { list.reset(); }

        // Returns a copy of what was recorded after the reset commands. It holds only while the
        // list still begins with exactly ResetCommands entries.
        std::vector<Renderer3DCommand> recorded() const
        {
            const auto& all = list.commands();
            return { all.begin() + ResetCommands, all.end() };
        }

        std::vector<Type> recordedTypes() const
        {
            std::vector<Type> types;
            for (const Renderer3DCommand& c : recorded())
                types.push_back(c.type);
            return types;
        }

        Renderer3DCommandList list{ Deferred, DepthStencilState::Preset(1) };
    };

    // One draw as the deferred renderer records it: one instance, then the draw push.
    void Draw(Renderer3DCommandList& list, InstanceBuffer& instances, uint32 start, uint32 count, float red = 1.0f)
    {
        Mat4x4* m = nullptr;
        Float4* c = nullptr;
        // Reserving comes before the draw because it may record an UploadInstances command, which
        // has to precede the draw that uses the new batch. On failure ASSERT leaves only this
        // helper, before the null pointers are written through.
        ASSERT_TRUE(instances.reserve(1, list, m, c));
        *m = Mat4x4::Translation(red, 0, 0);
        *c = { red, 0, 0, 1 };
        // The value of red went into both the matrix and the colour, so a test can later tell from
        // the ring which instance landed in a slot.
        list.pushDraw(start, count, 0, 0);
    }
}

TEST_F(Recorder3DTest, ResetRecordsTheFrameStartAndTheDefaultCamera)
{
    // The fixed positions used below follow from the group sizes: five states at 2 to 6, samplers
    // at 7 to 22, textures at 23 to 38, then the two modes, the mesh and the first upload at 42.
    const auto& all = list.commands();
    ASSERT_EQ(all.size(), ResetCommands);
    EXPECT_EQ(all.front().type, Type::Begin);
    EXPECT_EQ(all[1].type, Type::SetCamera);
    EXPECT_EQ(all[2].read<BlendState>(), BlendState{ 0x22082628 });
    EXPECT_EQ(all[3].read<RasterizerState>(), (RasterizerState{ 0x0F, 0 }));
    EXPECT_EQ(all[4].read<DepthStencilState>(), DepthStencilState::Preset(1));
    EXPECT_EQ(all[7].type, Type::SetPSSampler);
    EXPECT_EQ(all[7].read<SamplerState>(), (SamplerState{ 0x10550111, 0 }));
    // Pixel samplers start at command 7, so command 14 is the eighth of them and carries slot 7.
    EXPECT_EQ(all[14].w[2], 7u) << "pixel sampler slots 0-7, then vertex";
    EXPECT_EQ(all[15].type, Type::SetVSSampler);
    EXPECT_EQ(all[23].type, Type::SetPSTexture);
    EXPECT_EQ(all[31].type, Type::SetVSTexture);
    EXPECT_EQ(all[39].type, Type::SetVSMode);
    EXPECT_EQ(all[39].w[0], 2u);
    EXPECT_EQ(all[40].w[0], 3u) << "the deferred pixel mode is unset";
    EXPECT_EQ(all[41].type, Type::SetMesh);
    EXPECT_EQ(all.back().type, Type::UploadInstances);
    ASSERT_EQ(list.cameras().size(), 1u);
    EXPECT_EQ(list.currentCamera().eye, (Vec3{ 0, 4, -16 }));
    EXPECT_EQ(list.currentCamera().focus, (Vec3{ 0, 1, 0 }));
    EXPECT_DOUBLE_EQ(list.currentCamera().farZ, 1000000.0);

    // The last camera and the states carry over a reset; the modes do not.
    Camera camera;
    camera.eye = { 1, 2, 3 };
    list.pushCamera(camera);
    list.setBlendState(BlendState::Additive);
    // The draw moves the modes away from their unset values; without it the mode checks after the
    // reset would prove nothing.
    list.pushDraw(0, 36, 0, 1);
    list.reset();
    // Two cameras were recorded, but only the last one is kept, as the first entry of the new
    // frame.
    ASSERT_EQ(list.cameras().size(), 1u);
    EXPECT_EQ(list.currentCamera().eye, (Vec3{ 1, 2, 3 }));
    EXPECT_EQ(list.commands()[2].read<BlendState>(), BlendState::Additive);
    EXPECT_EQ(list.vsMode(), 2);
    EXPECT_EQ(list.psMode(), 3);
    // Carried-over states are written into the usual reset commands and add none of their own.
    EXPECT_EQ(list.commands().size(), ResetCommands);
}

TEST_F(Recorder3DTest, EqualStatesAreSkippedAndChangesBackAreRecorded)
{
    list.setBlendState(BlendState::Additive);
    list.setBlendState(BlendState::Additive);
    // Going back to the default must be recorded, since the comparison is with the state last set
    // and not with the one at reset.
    list.setBlendState(BlendState{ 0x22082628 });
    // Stencil 0 and the empty rectangle are already current after a reset, so neither call records
    // anything.
    list.setStencilValue(0);
    list.setScissorRect(Rect(0, 0, 0, 0));
    list.setScissorRect(Rect(1, 2, 3, 4));
    list.setSamplerState(1, 3, SamplerState::ClampPoint);
    list.setSamplerState(1, 3, SamplerState::ClampPoint);
    // Slots run from 0 to 7 and stages are 0 and 1, so slot 8 and stage 2 are ignored instead of
    // reaching a neighbouring entry.
    list.setSamplerState(0, 8, SamplerState::ClampPoint);
    list.setSamplerState(2, 0, SamplerState::ClampPoint);
    list.setTexture(1, 9, Texture());
    list.setMesh(Mesh());
    const std::vector<Type> expected = { Type::SetBlendState, Type::SetBlendState, Type::SetScissorRect,
                                         Type::SetPSSampler };
    EXPECT_EQ(recordedTypes(), expected);
    EXPECT_EQ(recorded()[2].read<Rect>(), Rect(1, 2, 3, 4));
    EXPECT_EQ(recorded()[3].w[2], 3u);
    // The same slot number is kept separately for each stage: slot 3 changed for pixels and still
    // has its default for vertices.
    EXPECT_EQ(list.getSamplerStates(1)[3], SamplerState::ClampPoint);
    EXPECT_EQ(list.getSamplerStates(0)[3], (SamplerState{ 0x10550111, 0 }));
}

TEST_F(Recorder3DTest, IdenticalDrawsMergeAndAnythingBetweenSplitsThem)
{
    InstanceBuffer instances;
    Draw(list, instances, 0, 36);
    Draw(list, instances, 0, 36);
    Draw(list, instances, 0, 36);
    Draw(list, instances, 6, 6);
    // The draws on either side use the same range, so the state change alone keeps them apart.
    list.setBlendState(BlendState::Additive);
    Draw(list, instances, 6, 6);
    std::vector<Renderer3DCommand> draws;
    for (const Renderer3DCommand& c : recorded())
        if (c.type == Type::DrawInstances)
            draws.push_back(c);
    ASSERT_EQ(draws.size(), 3u);
    // The third word of a draw command is its instance count, which grows when an equal draw is
    // merged into it.
    EXPECT_EQ(draws[0].w[2], 3u) << "three instances of one range, one draw";
    EXPECT_EQ(draws[1].w[0], 6u);
    EXPECT_EQ(draws[1].w[2], 1u);
    EXPECT_EQ(draws[2].w[2], 1u) << "a state change in between";
    // The first draw also set both modes, which the later ones keep.
    const std::vector<Type> expected = { Type::SetVSMode, Type::SetPSMode, Type::DrawInstances, Type::DrawInstances,
                                         Type::SetBlendState, Type::DrawInstances };
    EXPECT_EQ(recordedTypes(), expected);
    // Merging shortens the command list only; each of the five draws still has its own instance.
    EXPECT_EQ(instances.recorded(), 5u);
}

TEST_F(Recorder3DTest, ShaderModesAndCustomShaders)
{
    EXPECT_TRUE(list.setCustomVertexShader(VertexShader()));
    // The refused call must also leave no command behind: the expected list below has a single
    // SetCustomVS.
    EXPECT_FALSE(list.setCustomVertexShader(VertexShader())) << "one custom shader at a time";
    list.pushDraw(0, 3, 0, 1);
    EXPECT_EQ(list.vsMode(), 1) << "a custom shader stays through draws";
    list.resetVertexShader();
    // The second reset finds the mode already unset and records nothing.
    list.resetVertexShader();
    EXPECT_TRUE(list.setCustomPixelShader(PixelShader()));
    list.pushDraw(0, 3, 0, 0);
    list.resetPixelShader();
    // The first draw changes only the pixel mode, as the custom vertex shader holds the vertex
    // mode at 1. The second changes only the vertex mode, as the custom pixel shader holds the
    // other. Each reset then records its stage's unset mode.
    const std::vector<Type> expected = { Type::SetCustomVS, Type::SetPSMode, Type::DrawInstances, Type::SetVSMode,
                                         Type::SetCustomPS, Type::SetVSMode, Type::DrawInstances, Type::SetPSMode };
    EXPECT_EQ(recordedTypes(), expected);
    EXPECT_EQ(recorded()[3].w[0], 2u);
    EXPECT_EQ(recorded()[7].w[0], 3u);

    // The shadow renderer's list: custom pixel value 1, unset 2, depth less-or-equal.
    Renderer3DCommandList shadow({ 1, 2, 1, 2 }, CD3D11ShadowRenderer::DefaultDepthStencil());
    // Modes and default depth state come from the constructor, so the same reset gives this list
    // other values than the deferred one.
    shadow.reset();
    EXPECT_EQ(shadow.psMode(), 2);
    EXPECT_EQ(shadow.getDepthStencilState().depthFunc(), 4u);
    EXPECT_EQ(list.getDepthStencilState().depthFunc(), DepthStencilState::Preset(1).depthFunc());
    EXPECT_TRUE(shadow.setCustomPixelShader(PixelShader()));
    EXPECT_EQ(shadow.psMode(), 1);
}

// Stages other than 0 (vertex) and 1 (pixel) are ignored too: the replay would bind them to the
// pixel stage over the renderer's own slot-0 buffer.
TEST_F(Recorder3DTest, ConstantsMustBeAlignedBoundedAndForAStage)
{
    // The explicit alignment makes the first call valid for certain and the pointer 4 bytes
    // further on misaligned for certain.
    alignas(16) float data[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    const ConstantBufferBase buffer;
    list.setConstants(1, 2, buffer, data, 2);
    list.setConstants(1, 2, buffer, reinterpret_cast<const char*>(data) + 4, 1);
    // One unit above 4096, the most constants a Direct3D 11 shader can see in one buffer: 4097 *
    // 16 bytes is 65,552, just over 64 KiB.
    std::vector<ConstantUnit> big(4097);
    list.setConstants(0, 0, buffer, big.data(), 4097);
    // The first stage past the valid pair, a negative one and both ends of the 32-bit range.
    for (int32 stage : { 2, -1, 0x7FFFFFFF, int32(0x80000000u) })
        list.setConstants(stage, 0, buffer, data, 1);
    list.setConstants(0, 1, buffer, data, 1);
    const auto commands = recorded();
    // Of the calls above only the first and the last are accepted. Their words are stage, slot,
    // offset and count, both in units.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].w[0], 1u);
    EXPECT_EQ(commands[0].w[1], 2u);
    EXPECT_EQ(commands[0].w[2], 0u);
    EXPECT_EQ(commands[0].w[3], 2u);
    EXPECT_EQ(commands[1].w[0], 0u);
    EXPECT_EQ(commands[1].w[2], 2u) << "offset in 16-byte units";
    // Two units from the first call and one from the last; refused calls add no data. Unit 1 is
    // the second half of the array, so its last value is 8.
    ASSERT_EQ(list.constantData().size(), 3u);
    EXPECT_EQ(list.constantData()[1].v[3], 8.0f);
    EXPECT_EQ(list.constantBuffers().size(), 2u);
}

TEST(ClipIndexRange, StartAndCountAgainstTheMesh)
{
    struct Case
    {
        uint32 n, start, count;
        bool draws;
        uint32 clipped;
    };
    // The clipped count is n - start when the request reaches past the end: 36 - 30 = 6. In 32
    // bits 6 + 0xFFFFFFFF wraps to 5, which a plain start + count <= n test would accept
    // unclipped.
    const Case cases[] = {
        { 36, 0, 36, true, 36 },
        { 36, 6, 12, true, 12 },
        { 36, 30, 100, true, 6 },
        { 36, 36, 1, false, 0 },
        { 36, 40, 1, false, 0 },
        { 0, 0, 3, false, 0 },
        // start + count wraps to a small number in 32 bits; the count must still be clipped.
        { 36, 6, 0xFFFFFFFFu, true, 30 },
        { 36, 1, 0xFFFFFFFEu, true, 35 },
    };
    for (const Case& c : cases)
    {
        // ClipIndexRange changes the count it is given, so it works on a copy and the row stays
        // intact for the messages.
        uint32 count = c.count;
        EXPECT_EQ(ClipIndexRange(c.n, c.start, count), c.draws) << c.n << " " << c.start << " " << c.count;
        // The count is compared only for rows that draw; the 0 in the other rows is not checked.
        if (c.draws)
        {
            EXPECT_EQ(count, c.clipped) << c.n << " " << c.start << " " << c.count;
        }
    }
}

namespace
{
    // Rings on the CPU: the test's map function hands these out in place of GPU buffers.
    struct FakeRings
    {
        // Each ring has its full size, so a whole batch of 65,536 instances can be copied in.
        std::vector<uint8> matrices = std::vector<uint8>(InstanceBuffer::RingSize * sizeof(Mat4x4));
        std::vector<uint8> colours = std::vector<uint8>(InstanceBuffer::RingSize * sizeof(Float4));
        std::vector<D3D11_MAP> types;
        // How many of the first batches should fail at their matrix map.
        int failFirst = 0;
        int maps = 0;

        InstanceBuffer::MapFunction function()
        {
            // The function captures this object by pointer, so the rings must stay alive and in
            // place for as long as uploads use it.
            return [this](ID3D11DeviceContext*, ID3D11Buffer*, D3D11_MAP type, D3D11_MAPPED_SUBRESOURCE& mapped) -> HRESULT {
                // Matrices and colours alternate: even maps are the matrix ring.
                const bool matrixRing = (maps++ % 2) == 0;
                // Failed maps are logged as well. While maps succeed, entries 2k and 2k + 1 belong
                // to batch k.
                types.push_back(type);
                if (failFirst > 0)
                {
                    --failFirst;
                    ++maps; // the colour map of a failed batch never happens
                    return E_FAIL;
                }
                mapped.pData = matrixRing ? matrices.data() : colours.data();
                return S_OK;
            };
        }

        Float4 colour(uint32 slot) const
        {
            Float4 c;
            // The ring is raw bytes, so the colour is copied out; slot s starts at byte s * 16.
            std::memcpy(&c, colours.data() + std::size_t(slot) * sizeof(Float4), sizeof(c));
            return c;
        }
    };
}

TEST_F(Recorder3DTest, InstancesSplitIntoBatchesAtTheRingSize)
{
    InstanceBuffer instances;
    // One instance more than the ring holds, and each has its index as its red value. A float
    // holds 65536 exactly.
    for (uint32 i = 0; i < 65537; ++i)
        Draw(list, instances, 0, 36, static_cast<float>(i));
    EXPECT_EQ(instances.recorded(), 65537u);
    ASSERT_EQ(instances.batchStarts().size(), 2u);
    EXPECT_EQ(instances.batchStarts()[1], 65536u);
    EXPECT_GE(instances.matrices().size(), 65537u) << "the CPU arrays doubled";
    // The second batch is announced right before the 65,537th instance's draw.
    const auto commands = recorded();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2].type, Type::UploadInstances);
    EXPECT_EQ(commands.back().type, Type::DrawInstances);
    EXPECT_EQ(commands.back().w[2], 1u);
    // The draws share one range and would merge, but the upload between them ends the first at
    // 65,536 instances and starts a new one for the last.
    EXPECT_EQ(commands[commands.size() - 3].w[2], 65536u);

    FakeRings rings;
    instances.setMapFunction(rings.function());
    const InstanceUpload first = instances.upload(nullptr);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.startInstance, 0u);
    EXPECT_EQ(rings.types[0], D3D11_MAP_WRITE_NO_OVERWRITE);
    const InstanceUpload second = instances.upload(nullptr);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.startInstance, 0u) << "the full ring is discarded for the next batch";
    // Entries 0 and 1 are the first batch's maps, so entry 2 is the matrix map of the second.
    EXPECT_EQ(rings.types[2], D3D11_MAP_WRITE_DISCARD);
    // Slot 0 now holds the last instance, which shows that the second batch replaced the first at
    // the start of the ring.
    EXPECT_FLOAT_EQ(rings.colour(0).x, 65536.0f);
    EXPECT_EQ(instances.ringPosition(), 1u);

    instances.reset();
    EXPECT_TRUE(instances.isEmpty());
    // Even an empty buffer keeps one batch starting at 0, matching the UploadInstances command
    // that every list reset records.
    EXPECT_EQ(instances.batchStarts(), std::vector<uint32>{ 0 });
}

// A batch whose map fails still counts as uploaded: the next batch uploads its own instances,
// not the failed one's again.
TEST_F(Recorder3DTest, FailedUploadMovesOnToTheNextBatch)
{
    InstanceBuffer instances;
    for (uint32 i = 0; i < 65537; ++i)
        Draw(list, instances, 0, 36, static_cast<float>(i));
    FakeRings rings;
    // Only the first batch's map fails; the one after it succeeds.
    rings.failFirst = 1;
    instances.setMapFunction(rings.function());
    EXPECT_FALSE(instances.upload(nullptr).ok);
    EXPECT_EQ(instances.batchIndex(), 1u);
    const InstanceUpload second = instances.upload(nullptr);
    ASSERT_TRUE(second.ok);
    // The slot is taken from the upload's own result, so the check does not depend on where the
    // ring continues after a failure. Red would be 0 here if the first batch were sent again.
    EXPECT_FLOAT_EQ(rings.colour(second.startInstance).x, 65536.0f) << "the second batch's own first instance";
    EXPECT_FALSE(instances.upload(nullptr).ok) << "no third batch";
}

TEST_F(Recorder3DTest, ReserveRefusesFramesBeyondTheInstanceLimit)
{
    InstanceBuffer instances;
    Mat4x4* m = nullptr;
    Float4* c = nullptr;
    // The refusal has to come before any bookkeeping: no instances are counted and no upload is
    // announced.
    EXPECT_FALSE(instances.reserve(InstanceBuffer::MaxInstances + 1, list, m, c));
    EXPECT_TRUE(instances.isEmpty());
    EXPECT_EQ(list.commands().size(), ResetCommands) << "nothing recorded";
}

// A batch is uploaded in one piece, so one reservation larger than the ring would write past it.
TEST_F(Recorder3DTest, ReserveRefusesMoreThanTheRingAtOnce)
{
    InstanceBuffer instances;
    Mat4x4* m = nullptr;
    Float4* c = nullptr;
    // The smallest size too large for the ring, one a little above it, and the frame limit itself,
    // which is legal as a total but not as a single reservation.
    for (uint32 n : { InstanceBuffer::RingSize + 1, 70000u, InstanceBuffer::MaxInstances })
    {
        EXPECT_FALSE(instances.reserve(n, list, m, c)) << n;
        EXPECT_TRUE(instances.isEmpty());
        EXPECT_EQ(list.commands().size(), ResetCommands) << "nothing recorded";
    }
    // One instance leaves 65,535 free places in the first batch, so the full ring requested next
    // cannot join it and must open a second batch at instance 1.
    ASSERT_TRUE(instances.reserve(1, list, m, c));
    ASSERT_TRUE(instances.reserve(InstanceBuffer::RingSize, list, m, c)) << "a whole ring fits a batch of its own";
    EXPECT_EQ(instances.batchStarts(), (std::vector<uint32>{ 0, 1 }));
    // The reservation itself announces the new batch; no draw has been pushed yet.
    EXPECT_EQ(list.commands().back().type, Type::UploadInstances);
}
