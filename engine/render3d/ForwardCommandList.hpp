#pragma once
// The forward renderer's recorder and the constants its replay fills: the shared 3D commands
// under the forward list's own numbers, plus camera, ambient colour, lights, scene parameters,
// layout, lines and viewport, which take effect at their place in the frame. No device here.

#include <array>
#include <cstddef>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/render3d/Light.hpp"
#include "engine/render3d/Math3D.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

namespace zarn
{
    enum class ForwardCommandType : uint32
    {
        Begin = 0,
        UploadInstances = 1,
        UploadLines = 2,
        SetCamera = 3,
        SetAmbient = 4,
        SetLight = 5,
        SetSceneParameters = 6,
        SetLayout = 7,
        SetMesh = 8,
        DrawInstances = 9,
        DrawLines = 10,
        SetBlendState = 11,
        SetRasterizerState = 12,
        SetDepthStencilState = 13,
        SetStencilValue = 14,
        SetScissorRect = 15,
        SetVSSampler = 16,
        SetPSSampler = 17,
        SetVSTexture = 18,
        SetPSTexture = 19,
        SetVSMode = 20,
        SetPSMode = 21,
        SetCustomVS = 22,
        SetCustomPS = 23,
        SetConstants = 24,
        SetViewport = 25,
    };

    inline ForwardCommandType ForwardType(const Renderer3DCommand& c) { return static_cast<ForwardCommandType>(c.type); }

    constexpr uint32 ForwardLightCount = 4;

    // One of the four lights as the vertex shader reads it. type: 0 directional (position holds
    // the direction towards the light), non-zero point; an off light is all zero.
    struct ForwardLightBlock
    {
        Float3 position;
        uint32 type = 0;
        Float4 diffuseColor;
        Float4 attenuation;

        friend bool operator==(const ForwardLightBlock&, const ForwardLightBlock&) = default;
    };
    static_assert(sizeof(ForwardLightBlock) == 48);

    // vscbMesh0.
    struct alignas(16) ForwardVSConstants
    {
        Mat4x4 viewProjection;
        Float4 ambientColor;
        ForwardLightBlock lights[ForwardLightCount];
    };
    static_assert(sizeof(ForwardVSConstants) == 272);
    static_assert(offsetof(ForwardVSConstants, lights) == 80);

    // pscbMesh0.
    struct alignas(16) ForwardPSConstants
    {
        Float3 cameraPosition;
        uint32 fogType = 0;
        Float4 fogParam;
        Float4 fogColor;
    };
    static_assert(sizeof(ForwardPSConstants) == 48);

    // The block of a light: off (type 0) all zero, directional (1) its direction unnormalised,
    // any other type a point light. The colour goes in unconverted. A point light whose
    // attenuation is all zero gets (1, 0, 0), so the shader never divides by zero.
    ForwardLightBlock MakeForwardLightBlock(const Light& light);

    // A light command into the constants: false, nothing written and logged once, when its light
    // index is above 3 or its block index lies outside blocks.
    bool ApplyForwardLight(ForwardVSConstants& constants, const Renderer3DCommand& command,
                           const std::vector<ForwardLightBlock>& blocks);
    // Fog type, parameters and colour (r, g, b raised to 2.2).
    void ApplyForwardScene(ForwardPSConstants& constants, const SceneParameters& parameters);

    // Each of r, g, b raised to 2.2 as floats; alpha as is.
    Float4 LinearColor(const ColorF& color);

    class ForwardCommandList : public Renderer3DCommandList
    {
    public:
        // Vertex modes: 0 mesh, 1 billboard, 2 line; pixel modes: 0 untextured, 1 textured, 2 line.
        static constexpr int32 CustomMode = 3;
        static constexpr int32 UnsetMode = 4;

        ForwardCommandList();

        // Empties the list and records the frame's initial commands, the current camera, scene,
        // ambient colour, lights and states among them; the viewport becomes the target's size.
        void reset();
        // The render-target size the reset's viewport takes.
        void setTargetSize(const Size& size) { m_targetSize = size; }

        // Records a layout change (1 mesh, 2 line) unless it is the current one.
        void setLayout(int32 mode);
        void pushSceneParameters(const SceneParameters& parameters);
        // False (nothing recorded) when the linear colour is the current one.
        bool setAmbient(const Float4& linear);
        // False (nothing recorded) for an index above 3.
        bool setLightBlock(uint32 index, const ForwardLightBlock& block);
        // False (nothing recorded) when the rectangle is the current viewport.
        bool setViewport(const Rect& viewport);
        // count more line indices: into the last line draw when nothing came between.
        void pushLines(uint32 count);
        // count instances of the mesh's first six indices; never merged.
        void pushBillboards(uint32 count, int32 psMode);
        // A new line batch begins (recorded by the line buffer).
        void pushUploadLines();

        int32 layoutMode() const { return m_layoutMode; }
        const Rect& viewport() const { return m_viewport; }
        const Float4& ambient() const { return m_ambient; }
        const std::vector<SceneParameters>& sceneParameters() const { return m_sceneParameters; }
        const std::vector<ForwardLightBlock>& lightBlocks() const { return m_lightBlocks; }
        const std::array<ForwardLightBlock, ForwardLightCount>& currentLights() const { return m_currentLights; }

    private:
        void record(ForwardCommandType type, uint32 w0 = 0, uint32 w1 = 0)
        {
            recordOwn(static_cast<uint32>(type), w0, w1);
        }

        std::vector<SceneParameters> m_sceneParameters;
        std::vector<ForwardLightBlock> m_lightBlocks;
        std::array<ForwardLightBlock, ForwardLightCount> m_currentLights{};
        Float4 m_ambient;
        int32 m_layoutMode = 0;
        Rect m_viewport{ 0, 0, 640, 480 };
        Size m_targetSize{ 640, 480 };
    };
}
