// The 2D renderer component as the game and the frame overlay drive it, before any device:
// what its operations record, the transform stack and the state snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/renderer2d/CD3D11Renderer2D.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"

using namespace zarn;

namespace
{
    using Type = Renderer2DCommandType;

    const Color Red{ 255, 0, 0, 255 };

    // Counts over the whole recorded list, so the records that a reset itself writes are included.
    // Tests that look for new records must allow for them.
    std::size_t CountOf(const CD3D11Renderer2D& r, Type type)
    {
        const auto& list = r.commands().commands();
        return static_cast<std::size_t>(std::count_if(list.begin(), list.end(),
                                                      [&](const Renderer2DCommand& c) { return c.type == type; }));
    }

    // The index counts of the draw records, in order.
    std::vector<uint32> Draws(const CD3D11Renderer2D& r)
    {
        // One entry per draw record makes merging visible: two rectangles give {12} when merged
        // and {6, 6} when a state change lies between them.
        std::vector<uint32> counts;
        for (const Renderer2DCommand& c : r.commands().commands())
            if (c.type == Type::DrawIndexed)
                counts.push_back(c.word());
        return counts;
    }

    // A new fixture object is made for each test, and SetUp resets its commands, so each body
    // starts from the complete-state list and not from an empty one.
    class Renderer2DState : public ::testing::Test
    {
    protected:
        void SetUp() override { r.resetCommands(); }

        std::size_t size() const { return r.commands().commands().size(); }
        // Calling back() needs a non-empty list. That holds after SetUp, because the reset list
        // already has records and ends with an UploadBatch.
        Type last() const { return r.commands().commands().back().type; }

        CD3D11Renderer2D r;
    };

    TEST_F(Renderer2DState, ResetListHoldsTheCompleteStateAndFlushStartsItAgain)
    {
        // This is the length of the untouched list. The same number is expected after the flush
        // below and after a refused shape in a later test, so a change to the reset records
        // affects all of them.
        EXPECT_EQ(size(), 43u);
        EXPECT_EQ(r.commands().commands().front().type, Type::Begin);
        EXPECT_EQ(last(), Type::UploadBatch);
        r.addRect(FloatRect{ 0, 0, 10, 10 }, Red);
        r.setBlendState(BlendState::Additive);
        r.flush(); // no device: the records go, the states stay
        EXPECT_EQ(size(), 43u);
        EXPECT_EQ(r.getBlendState(), BlendState::Additive);
        EXPECT_EQ(r.batches().vertexCount(), 0u);
        EXPECT_EQ(r.getRenderTarget().id(), 0u) << "the frame's own target after a reset";
    }

    TEST_F(Renderer2DState, DrawsMergeUntilARecordedStateChange)
    {
        // An empty between means that no setter is called at all, which differs from setting the
        // blend that is already current. Both must leave the draws merged.
        struct Case
        {
            const char* name;
            Optional<BlendState> between;
            std::vector<uint32> draws;
        };
        // A rectangle takes 6 indices, so one merged draw has 12. The additive blend is recorded
        // between the two rectangles and forces a second draw of 6.
        const Case cases[] = {
            { "nothing between", none, { 12 } },
            { "the same blend", BlendState::Default, { 12 } },
            { "another blend", BlendState::Additive, { 6, 6 } },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            r.resetCommands();
            r.addRect(FloatRect{ 10, 10, 30, 30 }, Red);
            if (c.between)
                r.setBlendState(*c.between);
            r.addRect(FloatRect{ 40, 10, 60, 30 }, Red);
            EXPECT_EQ(Draws(r), c.draws);
            // The blend state outlives a reset of the records, so it is put back here. Otherwise a
            // row added after the additive one would start with the wrong blend.
            r.setBlendState(BlendState::Default);
        }
    }

    TEST_F(Renderer2DState, TheVertexThatCrossesABatchStartsTheNextAtBaseZero)
    {
        // 16,384 rectangles fill one batch with 65,536 vertices; the next rectangle cannot join it.
        for (int i = 0; i < 16384; ++i)
            r.addRect(FloatRect{ 0, 0, 1, 1 }, Red);
        // The one upload counted here is the record that ends the reset list. Filling the batch to
        // exactly 65,536 vertices must not start another.
        EXPECT_EQ(CountOf(r, Type::UploadBatch), 1u);
        EXPECT_EQ(r.batches().batchVertexCount(), 65536u);
        r.addRect(FloatRect{ 0, 0, 1, 1 }, Red);
        EXPECT_EQ(CountOf(r, Type::UploadBatch), 2u);
        EXPECT_EQ(r.batches().batchVertexCount(), 4u);
        // Both rectangles groups share the same state, so the upload between them is the one thing
        // that keeps the last 6 indices out of the first draw.
        EXPECT_EQ(Draws(r), (std::vector<uint32>{ 16384 * 6, 6 })) << "the upload splits the draws";

        const auto& indices = r.batches().indexData();
        // Index positions run on across batches while index values start again. The last
        // rectangle's indices are at position 98,304, yet they refer to vertices 0 to 3 of the new
        // batch.
        const std::size_t first = 16384 * 6;
        EXPECT_EQ(std::vector<uint32>(indices + first, indices + first + 6), (std::vector<uint32>{ 0, 1, 2, 2, 1, 3 }));
    }

    TEST_F(Renderer2DState, AShapeLargerThanOneBatchIsRefusedAndLaterShapesStillDraw)
    {
        // The vertex count alone exceeds the limit of 65,536, since the index list names just the
        // first three points. The refusal therefore has to look at the number of vertices, not at
        // the indices used.
        std::vector<Vec2> points(70000);
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i] = Vec2{ static_cast<double>(i % 100), static_cast<double>(i / 100) };
        const std::vector<uint32> indices = { 0, 1, 2 };
        r.addPolygon(points, none, indices, &Red, 1);
        EXPECT_EQ(size(), 43u) << "nothing recorded";
        EXPECT_EQ(r.batches().vertexCount(), 0u);
        // A refused shape must leave no partial vertices or indices behind. This rectangle would
        // otherwise give a different draw count than 6.
        r.addRect(FloatRect{ 0, 0, 1, 1 }, Red);
        EXPECT_EQ(Draws(r), (std::vector<uint32>{ 6 }));
    }

    TEST_F(Renderer2DState, PopReturnsToTheMatrixBeforeThePushEvenAfterSetTransform)
    {
        // Setting a matrix replaces the current one without a push. The pop must therefore give
        // back m, the matrix in force when a was pushed, and not the identity from before
        // setTransform.
        const Mat3x2 m = Mat3x2::Translate(30, 40);
        const Mat3x2 a = Mat3x2::Scale(2, 2);
        r.setTransform(m);
        r.pushTransform(a);
        EXPECT_EQ(r.getTransform(), m * a);
        r.popTransform();
        EXPECT_EQ(r.getTransform(), m);
        EXPECT_EQ(r.commands().transform(), m) << "the recorder follows";

        // The size is taken before the surplus pop, because an unchanged matrix alone would not
        // reveal a redundant transform record.
        const std::size_t before = size();
        r.popTransform(); // the stack is empty: m stays, nothing recorded
        EXPECT_EQ(r.getTransform(), m);
        EXPECT_EQ(size(), before);
    }

    TEST_F(Renderer2DState, TransformChangesRecordTheCombinedMatrixAndTheScale)
    {
        // The second push is combined on the right of the first, so the record holds the product
        // and not the pushed matrix. The translation leaves the largest scale at 3.
        r.pushTransform(Mat3x2::Scale(3, 3));
        r.pushTransform(Mat3x2::Translate(5, 0));
        ASSERT_EQ(last(), Type::SetTransform);
        const Mat3x2 recorded = r.commands().commands().back().read<Mat3x2>();
        EXPECT_EQ(recorded, Mat3x2::Scale(3, 3) * Mat3x2::Translate(5, 0));
        EXPECT_FLOAT_EQ(r.getMaxScaling(), 3.0f);
    }

    // Two nested pushes are open when the snapshot is taken. This tests that the whole stack
    // survives the overlay, not just the matrix on top.
    TEST_F(Renderer2DState, APushBeforeTheFrameOverlayCanBePoppedAfterIt)
    {
        const Mat3x2 a = Mat3x2::Translate(100, 0);
        const Mat3x2 b = Mat3x2::Scale(2, 2);
        r.pushTransform(a);
        r.pushTransform(b);
        r.setBlendState(BlendState::Additive);
        r.setSamplerState(ShaderStage::PS, 0, SamplerState::WrapPoint);

        // What the system component does around its GUI and cursor drawing.
        r.saveState();
        // Defaults must hide the game's state from the overlay without destroying it: the matrix
        // reads as the identity here, while a and b have to come back after the restore.
        r.applyDefaultState();
        EXPECT_EQ(r.getTransform(), Mat3x2::Identity());
        EXPECT_EQ(r.getBlendState(), BlendState::Default);
        EXPECT_EQ(r.getSamplerStates(ShaderStage::PS)[0], SamplerState::WrapLinear);
        r.pushTransform(Mat3x2::Translate(-1, -1)); // the overlay's own push, left unbalanced
        r.restoreState();

        EXPECT_EQ(r.getTransform(), a * b);
        EXPECT_EQ(r.getBlendState(), BlendState::Additive);
        EXPECT_EQ(r.getSamplerStates(ShaderStage::PS)[0], SamplerState::WrapPoint);
        // These pops tell a restored stack from a restored matrix. If the overlay's extra push
        // were still on the stack, the first pop would not give a.
        r.popTransform();
        EXPECT_EQ(r.getTransform(), a);
        r.popTransform();
        EXPECT_EQ(r.getTransform(), Mat3x2::Identity());
    }

    TEST_F(Renderer2DState, SaveAndRestoreWithNothingChangedRecordsNothing)
    {
        r.pushTransform(Mat3x2::Translate(1, 2));
        r.setScissorRect(Rect{ 1, 2, 3, 4 });
        // Taken after the push and the scissor change, so that the comparison covers just the save
        // and the restore. Restoring values that are already current must add no record.
        const std::size_t before = size();
        const Graphics2DState state = Graphics2D::SaveState(r);
        Graphics2D::RestoreState(r, state);
        EXPECT_EQ(size(), before);

        // Every field comes back after the default state.
        r.setDepthValue(77);
        r.setStencilValue(5);
        r.setRasterizerState(RasterizerState{ 0x27, 3 });
        r.setDepthStencilState(DepthStencilState::Preset(1));
        r.setSamplerState(ShaderStage::VS, 7, SamplerState::ClampPoint);
        // This snapshot also holds the translation and the scissor rectangle set before the first
        // save, which is why both are checked again at the end.
        const Graphics2DState changed = Graphics2D::SaveState(r);
        // Going through a default snapshot first changes the values, so the later checks cannot
        // pass merely because a restore did nothing.
        Graphics2D::RestoreState(r, Graphics2DState());
        EXPECT_EQ(r.getDepthValue(), 0);
        EXPECT_EQ(r.getScissorRect(), (Rect{ 0, 0, 0, 0 }));
        Graphics2D::RestoreState(r, changed);
        EXPECT_EQ(r.getDepthValue(), 77);
        EXPECT_EQ(r.getStencilValue(), 5);
        EXPECT_EQ(r.getRasterizerState(), (RasterizerState{ 0x27, 3 }));
        EXPECT_EQ(r.getDepthStencilState(), DepthStencilState::Preset(1));
        EXPECT_EQ(r.getSamplerStates(ShaderStage::VS)[7], SamplerState::ClampPoint);
        EXPECT_EQ(r.getScissorRect(), (Rect{ 1, 2, 3, 4 }));
        EXPECT_EQ(r.getTransform(), Mat3x2::Translate(1, 2));
    }

    TEST_F(Renderer2DState, StencilMaskStateReselectsThePixelShaderMode)
    {
        r.addRect(FloatRect{ 0, 0, 1, 1 }, Red);
        const std::size_t before = size();
        // Combines the depth part of preset 0 with stencil preset 1, so the stencil half is chosen
        // separately from the depth half.
        const DepthStencilState mask{ DepthStencilState::Preset(0).depth, DepthStencilState::StencilPreset(1) };
        r.setDepthStencilState(mask);
        // One setter call adds two records, and their order is checked: the depth-stencil state
        // first, then the shader mode that it requires for the shapes that follow.
        ASSERT_EQ(size(), before + 2);
        EXPECT_EQ(r.commands().commands()[before].type, Type::SetDepthStencil);
        EXPECT_EQ(r.commands().commands()[before + 1].type, Type::SetPSMode);
        EXPECT_EQ(r.commands().commands()[before + 1].word(), static_cast<uint32>(Renderer2DPSMode::Shape));
        r.setDepthStencilState(mask);
        EXPECT_EQ(size(), before + 2) << "the same state again records nothing";
    }

    TEST_F(Renderer2DState, RefusedCallsRecordNothing)
    {
        const std::size_t before = size();
        EXPECT_FALSE(r.drawGeneratedQuads(1)) << "no custom vertex shader";
        EXPECT_FALSE(r.drawGeneratedQuads(10001));
        // Three units of 16 bytes. The call with 4097 units names far more than the array holds,
        // so it must be refused before the data is read.
        alignas(16) unsigned char data[48] = {};
        ConstantBufferBase buffer;
        r.setConstants(ShaderStage::PS, 0, buffer, data + 4, 1);
        r.setConstants(ShaderStage::PS, 0, buffer, data, 4097);
        // Slot 8 is just past the range, as slot 7 is accepted for a sampler in the snapshot test.
        // The texture call below tests the same bound.
        r.setSamplerState(ShaderStage::PS, 8, SamplerState::WrapPoint);
        r.setTexture(ShaderStage::PS, 8, Texture());
        EXPECT_EQ(size(), before);
        // Moving on by 16 bytes keeps the pointer aligned and leaves exactly two units. The stored
        // size of 2 also shows that the refused calls left no data behind.
        r.setConstants(ShaderStage::PS, 0, buffer, data + 16, 2);
        ASSERT_EQ(last(), Type::SetConstants);
        EXPECT_EQ(r.commands().constantData().size(), 2u);
    }

    TEST_F(Renderer2DState, SettingTheCurrentTargetAgainRecordsNothing)
    {
        const std::size_t before = size();
        // A null texture stands for the frame's own target, which is already current after the
        // reset.
        r.setRenderTarget(Texture());
        EXPECT_EQ(size(), before) << "same target, slot 0 already empty";
    }
}
