// The post effect's queue of constant updates, before any device.
#include <gtest/gtest.h>

#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/passes/CPostEffect.hpp"
#include "engine/graphics/objects/Shader.hpp"

using namespace zarn;

namespace
{
    // Each refused call breaks one condition while the rest of its arguments stay acceptable, so
    // an empty queue shows that every check works alone.
    TEST(PostEffectQueue, RefusesOtherStagesMisalignedDataAndTooManyUnits)
    {
        CPostEffect effect;
        EXPECT_FALSE(effect.isActive());
        // One unit is 16 bytes, and the array is large enough for even the refused length of 4097
        // units. Its alignment makes data + 8 a misaligned pointer.
        alignas(16) static unsigned char data[4097 * 16] = {};
        ConstantBufferBase buffer;
        effect.setConstants(ShaderStage::VS, 0, buffer, data, 1);
        effect.setConstants(ShaderStage::PS, 0, buffer, data + 8, 1);
        effect.setConstants(ShaderStage::PS, 0, buffer, data, 4097);
        effect.setConstants(ShaderStage::PS, 0, buffer, nullptr, 1);
        EXPECT_TRUE(effect.bindings().empty());
        // The longest accepted length, with the same buffer and slot, proves that the calls above
        // failed because of their arguments.
        effect.setConstants(ShaderStage::PS, 0, buffer, data, 4096);
        EXPECT_EQ(effect.bindings().size(), 1u);
    }

    TEST(PostEffectQueue, UpdatesTakeConsecutiveOffsetsAndSetShaderDropsThem)
    {
        CPostEffect effect;
        alignas(16) unsigned char data[5 * 16] = {};
        ConstantBufferBase first, second;
        effect.setConstants(ShaderStage::PS, 0, first, data, 2);
        effect.setConstants(ShaderStage::PS, 3, second, data + 32, 3);
        ASSERT_EQ(effect.bindings().size(), 2u);
        // Offsets count units in the shared queue, not bytes or slots: the first update takes
        // units 0 and 1, so the second starts at 2.
        EXPECT_EQ(effect.bindings()[0].offset, 0u);
        EXPECT_EQ(effect.bindings()[0].length, 2u);
        EXPECT_EQ(effect.bindings()[1].offset, 2u);
        EXPECT_EQ(effect.bindings()[1].length, 3u);
        EXPECT_EQ(effect.bindings()[1].slot, 3u);
        EXPECT_EQ(effect.bindings()[1].buffer->getDetail(), second.getDetail()) << "the caller's buffer, shared";

        effect.setShader(PixelShader());
        EXPECT_TRUE(effect.bindings().empty());
        EXPECT_FALSE(effect.isActive()) << "the null shader leaves it inactive";
    }
}
