/*
 * Checks the command stream and the upload plans that 2D drawing leaves behind. State pushes and
 * shape draws go into the fixture's command list and batch buffer; recorded() then cuts off the
 * reset list, so a test compares just what it caused itself. Space is reserved first, then planned
 * with nextUpload() and closed with finishUpload(), in that order. Resetting the batch buffer
 * empties its vertices and indices but keeps its place in the GPU ring.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/logic/renderer2d/Recorder2DFixture.hpp"

using namespace zarn;
using zarn::test::Recorder2DTest;
using zarn::test::Type;

namespace
{
    const Color White{255, 255, 255, 255};
    const Renderer2DResourceRef Picture{7, std::make_shared<int>(7), false};

    // Leaves the reserved space unfilled, since the callers look at counts, bases and upload plans
    // and not at vertex contents. The base is handed out after a refusal too, so use it just where
    // the result is true.
    bool Reserve(Renderer2DBatchBuffer& batches, Renderer2DCommandList& commands, std::size_t nv, std::size_t ni,
                 uint32* base = nullptr)
    {
        Vertex2D* v = nullptr;
        uint32* i = nullptr;
        uint32 b = 0;
        const bool ok = batches.reserve(nv, ni, commands, v, i, b);
        if (base)
        {
            *base = b;
        }
        return ok;
    }

    // The list is 8 head commands, 4 runs of 8 slots, two shader modes and the batch upload: 8 +
    // 32 + 3 = 43. The fixture's ResetCommands holds the same number, so both change together. The
    // pushes before the reset show what outlives it: the blend state and the sampler do, the
    // texture does not.
    TEST_F(Recorder2DTest, ResetListReEmitsEveryState)
    {
        commands.pushBlendState(BlendState::Additive);
        commands.pushPSSampler(2, SamplerState::ClampPoint);
        commands.pushPSTexture(1, Picture);
        commands.reset();

        const auto& list = commands.commands();
        ASSERT_EQ(list.size(), 43u);
        const Type head[] = {Type::Begin,       Type::SetTransform,    Type::SetDepthValue, Type::SetBlend,
                             Type::SetRasterizer, Type::SetDepthStencil, Type::SetStencilValue, Type::SetScissor};
        for (std::size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(list[i].type, head[i]) << i;
        }
        EXPECT_EQ(list[3].word(), 0x22082229u); // the last blend carries over
        // The initial depth-stencil state: depth off, comparison always, stencil off.
        EXPECT_EQ(list[5].read<DepthStencilState>(), (DepthStencilState{0x00080000u, 0x11811800u}));
        EXPECT_EQ(list[4].read<RasterizerState>(), (RasterizerState{7, 0}));
        EXPECT_EQ(list[16].read<Renderer2DSamplerPayload>().sampler, (SamplerState{0x10150111u, 0}));
        for (uint32 slot = 0; slot < 8; ++slot)
        {
            EXPECT_EQ(list[8 + slot].type, Type::SetPSSampler);
            EXPECT_EQ(list[8 + slot].read<Renderer2DSamplerPayload>().slot, slot);
            EXPECT_EQ(list[16 + slot].type, Type::SetVSSampler);
            EXPECT_EQ(list[24 + slot].type, Type::SetPSTexture);
            EXPECT_EQ(list[24 + slot].read<Renderer2DTexturePayload>().textureId, 0u);
            EXPECT_EQ(list[32 + slot].type, Type::SetVSTexture);
        }
        EXPECT_EQ(list[8 + 2].read<Renderer2DSamplerPayload>().sampler, SamplerState::ClampPoint);
        EXPECT_EQ(list[40].type, Type::SetVSMode);
        EXPECT_EQ(list[40].word(), 2u);
        EXPECT_EQ(list[41].type, Type::SetPSMode);
        EXPECT_EQ(list[41].word(), 4u);
        EXPECT_EQ(list[42].type, Type::UploadBatch);
        EXPECT_EQ(commands.psTextureId(1), 0u);
        EXPECT_EQ(commands.usedTextures().size(), 1u); // the default target only
    }

    // Merging raises the index count of the last draw command, so two rectangles of six indices
    // show up as one draw of 12.
    TEST_F(Recorder2DTest, ConsecutiveDrawsMergeUntilAStateChanges)
    {
        writer.addRect(FloatRect{0, 0, 10, 10}, White);
        writer.addRect(FloatRect{20, 0, 30, 10}, White);
        EXPECT_EQ(recordedTypes(), (std::vector<Type>{Type::SetVSMode, Type::SetPSMode, Type::DrawIndexed}));
        EXPECT_EQ(draws(), std::vector<uint32>{12});
        // The second rectangle's indices are relative to the batch: 4..7.
        EXPECT_EQ(indices(), (std::vector<uint32>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));

        commands.pushBlendState(BlendState::Default); // unchanged: still one draw
        writer.addRect(FloatRect{0, 0, 1, 1}, White);
        EXPECT_EQ(draws(), std::vector<uint32>{18});

        // The blend command now stands behind the draw of 18, so the next six indices need a draw
        // of their own.
        commands.pushBlendState(BlendState::Additive);
        writer.addRect(FloatRect{0, 0, 1, 1}, White);
        EXPECT_EQ(draws(), (std::vector<uint32>{18, 6}));
    }

    // The vertex mode is chosen once, by the first draw, while the pixel mode follows each change
    // between plain and textured shapes. Going back to a plain shape leaves the texture bound and
    // records just the mode.
    TEST_F(Recorder2DTest, TexturedDrawBetweenShapesSwitchesThePixelShaderMode)
    {
        writer.addRect(FloatRect{0, 0, 10, 10}, White);
        writer.addTexturedRect(Picture, FloatRect{0, 0, 10, 10}, FloatRect{0, 0, 1, 1}, White);
        writer.addRect(FloatRect{0, 0, 10, 10}, White);
        EXPECT_EQ(recordedTypes(),
                  (std::vector<Type>{Type::SetVSMode, Type::SetPSMode, Type::DrawIndexed, Type::SetPSTexture,
                                     Type::SetPSMode, Type::DrawIndexed, Type::SetPSMode, Type::DrawIndexed}));
        const auto list = recorded();
        EXPECT_EQ(list[3].read<Renderer2DTexturePayload>().textureId, 7u);
        EXPECT_EQ(list[4].word(), static_cast<uint32>(Renderer2DPSMode::Textured));
        EXPECT_EQ(list[6].word(), static_cast<uint32>(Renderer2DPSMode::Shape));
        EXPECT_EQ(commands.usedTextures().size(), 2u);
    }

    // Indices are relative to their batch, so a new batch restarts the base at 0. 40,000 + 25,536
    // vertices fill a batch to its last place. The first batch adds no command here because the
    // reset list already ends in an UploadBatch.
    TEST_F(Recorder2DTest, CrossingTheBatchLimitStartsANewBatchAtBaseZero)
    {
        uint32 base = 99;
        ASSERT_TRUE(Reserve(batches, commands, 40000, 6, &base));
        EXPECT_EQ(base, 0u);
        ASSERT_TRUE(Reserve(batches, commands, 25536, 6, &base));
        EXPECT_EQ(base, 40000u);
        EXPECT_EQ(batches.batchCount(), 1u); // exactly 65,536 still fits
        EXPECT_TRUE(recorded().empty());

        ASSERT_TRUE(Reserve(batches, commands, 1, 3, &base));
        EXPECT_EQ(base, 0u);
        EXPECT_EQ(batches.batchCount(), 2u);
        EXPECT_EQ(recordedTypes(), std::vector<Type>{Type::UploadBatch});
        EXPECT_EQ(batches.vertexCount(), 65537u);

        // Upload plans: the first batch takes 65,536 vertices, the second the one after them.
        Renderer2DBatchUpload first = batches.nextUpload();
        EXPECT_EQ(first.firstVertex, 0u);
        EXPECT_EQ(first.vertexCount, 65536u);
        EXPECT_EQ(first.indexCount, 12u);
        // Reports the copy as done, which moves the ring positions past this batch; the second
        // plan starts from there.
        batches.finishUpload(first, true);
        Renderer2DBatchUpload second = batches.nextUpload();
        EXPECT_EQ(second.firstVertex, 65536u);
        EXPECT_EQ(second.vertexCount, 1u);
        EXPECT_EQ(second.firstIndex, 12u);
        EXPECT_TRUE(second.discardVertices); // the vertex ring is full
        EXPECT_EQ(second.baseVertex, 0u);
        // The two rings discard independently: 12 + 3 indices are far from filling the index ring,
        // so the second batch goes in behind the first.
        EXPECT_FALSE(second.discardIndices);
        EXPECT_EQ(second.startIndex, 12u);
    }

    // A new batch cannot help a shape that is over a limit by itself, so it is turned away before
    // anything is counted or recorded. Either limit is enough: 70,000 vertices fail with 6
    // indices, and 524,289 indices fail with 4 vertices.
    TEST_F(Recorder2DTest, ShapeLargerThanOneBatchIsRefused)
    {
        EXPECT_FALSE(Reserve(batches, commands, 70000, 6));
        EXPECT_FALSE(Reserve(batches, commands, 4, 524289));
        EXPECT_EQ(batches.vertexCount(), 0u);
        EXPECT_EQ(batches.indexCount(), 0u);
        EXPECT_EQ(batches.batchCount(), 1u);
        EXPECT_TRUE(recorded().empty());
        EXPECT_TRUE(Reserve(batches, commands, 65536, 524288)); // exactly one batch fits
    }

    // Every round fills one batch completely, so 64 rounds give 64 x 65,536 = 4,194,304 vertices,
    // the most a frame takes. The refused vertex must not open a 65th batch either.
    TEST_F(Recorder2DTest, FrameVertexLimitRefusesWithoutReserving)
    {
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_TRUE(Reserve(batches, commands, 65536, 6)) << i;
        }
        EXPECT_EQ(batches.vertexCount(), 4194304u);
        EXPECT_EQ(batches.vertexCapacity(), 4194304u); // doubled from 4,096
        EXPECT_FALSE(Reserve(batches, commands, 1, 3));
        EXPECT_EQ(batches.vertexCount(), 4194304u);
        EXPECT_EQ(batches.batchCount(), 64u);

        // Reset keeps the grown arrays.
        batches.reset();
        EXPECT_EQ(batches.vertexCount(), 0u);
        EXPECT_EQ(batches.vertexCapacity(), 4194304u);
        EXPECT_EQ(batches.batchCount(), 1u);
    }

    // Each pass stands for one frame: reset() leaves the position in the index ring, so the rows
    // depend on their order. A discard is due once position plus count passes 524,288; 524,280 + 8
    // lands exactly on it and still appends.
    TEST_F(Recorder2DTest, IndexRingDiscardsOnlyWhenABatchDoesNotFitBehindThePrevious)
    {
        struct Frame
        {
            std::size_t indices;
            bool discard;
            uint32 start;
        };
        const Frame frames[] = {
            {524280, false, 0},      // first frame from 0
            {8, false, 524280},      // ends exactly at 524,288: no-overwrite
            {1, true, 0},            // one more: discard, back to 0
            {5, false, 1},
        };
        for (const Frame& f : frames)
        {
            batches.reset();
            ASSERT_TRUE(Reserve(batches, commands, 3, f.indices));
            const Renderer2DBatchUpload upload = batches.nextUpload();
            EXPECT_EQ(upload.discardIndices, f.discard) << f.indices;
            EXPECT_EQ(upload.startIndex, f.start) << f.indices;
            batches.finishUpload(upload, true);
            EXPECT_EQ(batches.gpuIndexPos(), f.start + f.indices);
        }
    }

    // The batch cursor and the ring position are separate. After a failed copy the position stays
    // at 0, yet the cursor must advance, or the next upload would take the failed batch's data
    // again. 60,000 + 10,000 vertices exceed one batch and so give two.
    TEST_F(Recorder2DTest, FailedCopyKeepsRingPositionsButMovesToTheNextBatch)
    {
        ASSERT_TRUE(Reserve(batches, commands, 60000, 6));
        ASSERT_TRUE(Reserve(batches, commands, 10000, 6)); // second batch
        const Renderer2DBatchUpload first = batches.nextUpload();
        batches.finishUpload(first, false);
        EXPECT_EQ(batches.nextBatch(), 1u);
        EXPECT_EQ(batches.gpuVertexPos(), 0u);
        const Renderer2DBatchUpload second = batches.nextUpload();
        EXPECT_EQ(second.firstVertex, 60000u); // its own data, not its predecessor's
        EXPECT_EQ(second.vertexCount, 10000u);
        EXPECT_EQ(second.baseVertex, 0u);
    }

    // Slots run from 0 to 7. Pushes to 8 and 9 are dropped without a command, as are pushes that
    // repeat what the slot holds, WrapLinear after a reset among them, so seven calls leave two
    // commands.
    TEST_F(Recorder2DTest, SamplersAndTexturesSkipRepeatsAndSlotsAboveSeven)
    {
        const SamplerState clampPoint = SamplerState::ClampPoint;
        commands.pushPSSampler(3, clampPoint);
        commands.pushPSSampler(3, clampPoint);
        commands.pushPSSampler(8, clampPoint);
        commands.pushVSSampler(0, SamplerState::WrapLinear);
        commands.pushPSTexture(2, Picture);
        commands.pushPSTexture(2, Picture);
        commands.pushVSTexture(9, Picture);
        EXPECT_EQ(recordedTypes(), (std::vector<Type>{Type::SetPSSampler, Type::SetPSTexture}));
        EXPECT_EQ(commands.psSamplers()[3], clampPoint);
        EXPECT_EQ(commands.psTextureId(2), 7u);
    }

    // Generated quads are refused while no custom shader is set, and a second custom pixel shader
    // is refused while the first is in place.
    TEST_F(Recorder2DTest, CustomShadersOneAtATime)
    {
        const Renderer2DResourceRef vs{11, nullptr, false};
        const Renderer2DResourceRef ps{12, nullptr, false};
        EXPECT_FALSE(commands.pushGeneratedQuads(6, Renderer2DPSMode::Shape));
        EXPECT_TRUE(commands.pushCustomPS(ps));
        EXPECT_FALSE(commands.pushCustomPS(Renderer2DResourceRef{13, nullptr, false}));
        EXPECT_EQ(recordedTypes(), std::vector<Type>{Type::SetCustomPS});
        EXPECT_EQ(recorded()[0].word(), 12u);

        EXPECT_TRUE(commands.pushCustomVS(vs));
        // Neighbouring generated draws stay separate commands, unlike DrawIndexed. 60,000 indices
        // are 10,000 quads of six, the full length of the quad index list.
        EXPECT_TRUE(commands.pushGeneratedQuads(60000, Renderer2DPSMode::Textured));
        EXPECT_TRUE(commands.pushGeneratedQuads(6, Renderer2DPSMode::Textured));
        // A shape draw under custom shaders switches no mode back.
        writer.addRect(FloatRect{0, 0, 1, 1}, White);
        EXPECT_EQ(recordedTypes(), (std::vector<Type>{Type::SetCustomPS, Type::SetCustomVS, Type::DrawGeneratedQuads,
                                                       Type::DrawGeneratedQuads, Type::DrawIndexed}));
        EXPECT_EQ(recorded()[2].word(), 60000u);

        // The repeated clear records nothing, so 5 commands become 7 and not 8.
        commands.clearCustomPS();
        commands.clearCustomPS();
        commands.clearCustomVS();
        EXPECT_EQ(commands.psMode(), Renderer2DPSMode::Unset);
        EXPECT_EQ(commands.vsMode(), Renderer2DVSMode::Unset);
        EXPECT_EQ(recorded().size(), 7u);
    }

    // The choice of pixel shader depends on the mask flag as well as on the mode, so a changed
    // flag records a mode command although the mode stays Shape.
    TEST_F(Recorder2DTest, StencilMaskFlagChangeReselectsThePixelShader)
    {
        writer.addRect(FloatRect{0, 0, 1, 1}, White);
        const std::size_t before = recorded().size();
        const DepthStencilState masked{0x00080000u, DepthStencilState::StencilPreset(1)}; // mask flag 1
        commands.pushDepthStencilState(masked);
        commands.pushDepthStencilState(masked);
        ASSERT_EQ(recorded().size(), before + 2);
        EXPECT_EQ(recorded()[before].type, Type::SetDepthStencil);
        EXPECT_EQ(recorded()[before + 1].type, Type::SetPSMode);
        EXPECT_EQ(recorded()[before + 1].word(), static_cast<uint32>(Renderer2DPSMode::Shape));

        // Another stencil operation with the same flag: the state only.
        commands.pushDepthStencilState(DepthStencilState{0x00080000u, DepthStencilState::StencilPreset(2)});
        EXPECT_EQ(recorded().size(), before + 3);
    }

    // The identity is what the reset list already set. Changed matrices are recorded one by one,
    // even with no draw in between. A translation has no effect on the scale, so it stays 1 until
    // Scale(8, 8) comes in.
    TEST_F(Recorder2DTest, TransformRecordsChangesAndFollowsTheScale)
    {
        commands.pushTransform(Mat3x2::Identity());
        EXPECT_TRUE(recorded().empty());
        commands.pushTransform(Mat3x2::Translate(5, 5));
        EXPECT_FLOAT_EQ(commands.maxScaling(), 1.0f);
        commands.pushTransform(Mat3x2::Scale(8, 8) * Mat3x2::Translate(3, 4));
        EXPECT_FLOAT_EQ(commands.maxScaling(), 8.0f);
        commands.pushTransform(Mat3x2::Scale(8, 8) * Mat3x2::Translate(3, 4));
        EXPECT_EQ(recordedTypes(), (std::vector<Type>{Type::SetTransform, Type::SetTransform}));
        EXPECT_EQ(recorded()[1].read<Mat3x2>(), Mat3x2::Scale(8, 8) * Mat3x2::Translate(3, 4));
    }

    // Constants must be aligned to 16 bytes and are counted in blocks of that size, so the 48
    // bytes are three blocks. A refused push records nothing: the 3 commands are the target and
    // the two accepted pushes.
    TEST_F(Recorder2DTest, RenderTargetAndConstants)
    {
        const Renderer2DResourceRef target{21, nullptr, false};
        commands.pushRenderTarget(target);
        commands.pushRenderTarget(target);
        EXPECT_EQ(recordedTypes(), std::vector<Type>{Type::SetRenderTarget});

        alignas(16) uint8 data[48] = {1, 2, 3};
        const Renderer2DResourceRef buffer{5, nullptr, false};
        EXPECT_FALSE(commands.pushConstants(1, 0, buffer, data + 4, 1)); // misaligned
        EXPECT_FALSE(commands.pushConstants(1, 0, buffer, data, 4097));
        EXPECT_TRUE(commands.pushConstants(1, 2, buffer, data, 1));
        EXPECT_TRUE(commands.pushConstants(0, 1, buffer, data, 3));
        ASSERT_EQ(recorded().size(), 3u);
        const auto c = recorded()[2].read<Renderer2DConstantsPayload>();
        EXPECT_EQ(c.stage, 0u);
        EXPECT_EQ(c.slot, 1u);
        // Both pushes share one array: the first takes block 0, the second blocks 1 to 3.
        EXPECT_EQ(c.offset, 1u);
        EXPECT_EQ(c.count, 3u);
        EXPECT_EQ(commands.constantData().size(), 4u);
        EXPECT_EQ(commands.constantData()[1].bytes[2], 3u);
        EXPECT_EQ(commands.constantBuffers().size(), 2u);
    }

    // The last quad starts at vertex 9,999 x 4 = 39,996 and follows the rectangle pattern 0, 1, 2,
    // 2, 1, 3. The size is checked in bytes, at 4 per index.
    TEST(Renderer2DBatchBuffer, QuadIndexListOfTenThousandQuads)
    {
        const std::vector<uint32> quads = Renderer2DBatchBuffer::QuadIndices();
        ASSERT_EQ(quads.size() * 4, 240000u);
        EXPECT_EQ(std::vector<uint32>(quads.end() - 6, quads.end()),
                  (std::vector<uint32>{39996, 39997, 39998, 39998, 39997, 39999}));
    }
}
