#pragma once
// A batch buffer, a command list in its reset state and a shape writer over
// them, with readers for what they recorded.

#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/renderer2d/Renderer2DBatchBuffer.hpp"
#include "engine/graphics/renderer2d/Renderer2DCommandList.hpp"
#include "engine/graphics/renderer2d/ShapeBatchWriter.hpp"

namespace zarn::test
{
    using Type = Renderer2DCommandType;

    class Recorder2DTest : public ::testing::Test
    {
    protected:
        static constexpr std::size_t ResetCommands = 43;

        Recorder2DTest() { commands.reset(); }

        // The commands recorded after the reset list.
        std::vector<Renderer2DCommand> recorded() const
        {
            const auto& all = commands.commands();
            return {all.begin() + ResetCommands, all.end()};
        }

        std::vector<Type> recordedTypes() const
        {
            std::vector<Type> types;
            for (const Renderer2DCommand& c : recorded())
            {
                types.push_back(c.type);
            }
            return types;
        }

        // The index counts of the draw commands after the reset list.
        std::vector<uint32> draws() const
        {
            std::vector<uint32> counts;
            for (const Renderer2DCommand& c : recorded())
            {
                if (c.type == Type::DrawIndexed)
                {
                    counts.push_back(c.word());
                }
            }
            return counts;
        }

        const Vertex2D& vertex(std::size_t i) const { return batches.vertexData()[i]; }
        std::vector<uint32> indices() const
        {
            return {batches.indexData(), batches.indexData() + batches.indexCount()};
        }

        void setScale(float32 s) { commands.pushTransform(Mat3x2::Scale(s, s)); }

        Renderer2DBatchBuffer batches;
        Renderer2DCommandList commands;
        ShapeBatchWriter writer{batches, commands};
    };
}
