/*
 * Queues meshes, billboards and lines for forward drawing and holds the state they are drawn with.
 * The viewport, scene parameter and ambient setters write to the command list rather than to the
 * device, and replay later walks that list command by command. Meshes take room in the base's
 * instance buffer, while lines have their own buffer and layout. Camera matrices, lights and the
 * two constant blocks are members here, outside the list.
 */
#pragma once
// The Direct3D 11 forward renderer. A back-end header: it brings in the Direct3D 11 declarations.

#include <array>

#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/render3d/CD3D11Renderer3DBase.hpp"
#include "engine/render3d/ForwardCommandList.hpp"
#include "engine/render3d/IForwardRenderer.hpp"
#include "engine/render3d/LineBuffer.hpp"

namespace zarn
{
    class CD3D11ForwardRenderer final : public CD3D11Renderer3DBase<IForwardRenderer, ForwardCommandList>
    {
    public:
        CD3D11ForwardRenderer();
        ~CD3D11ForwardRenderer() override;

        bool init() override;
        // Lines do not count as instances, so both stores are asked: a frame holding nothing but
        // lines is still not empty.
        bool isEmpty() override { return m_instances.isEmpty() && m_lines.isEmpty(); }
        void flush() override;
        void reset() override { m_list.reset(); }
        void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                      const Mat4x4& world, const ColorF& color) override;
        void drawLine(const Vec3& from, const Vec3& to, const Color& fromColor, const Color& toColor) override;
        void drawBillboards(const Mesh& mesh, const std::vector<BillboardData>& billboards, uint32 start, uint32 count,
                            const Optional<Texture>& texture) override;
        void resize(int32 width, int32 height) override;
        void setCamera(const Camera& camera) override;
        const Camera& getCamera() override { return m_list.currentCamera(); }
        void setViewport(const Rect& viewport) override { m_list.setViewport(viewport); }
        Rect getViewport() override { return m_list.viewport(); }
        const CameraMatrices& getMatrices() override { return m_matrices; }
        void setSceneParameters(const SceneParameters& parameters) override { m_list.pushSceneParameters(parameters); }
        SceneParameters getSceneParameters() override;
        // The colour is converted to linear before it is recorded, so the list holds linear
        // ambient values.
        void setAmbientColor(const ColorF& color) override { m_list.setAmbient(LinearColor(color)); }
        ColorF getAmbientColor() override;
        void setLight(uint32 index, const Light& light) override;
        const Light& getLight(uint32 index) override;

        // For tests: the lines and the constants as the last replay left them.
        LineBuffer& lines() { return m_lines; }
        const ForwardVSConstants& vertexConstants() const { return m_vsData; }
        const ForwardPSConstants& pixelConstants() const { return m_psData; }

    private:
        void updateMatrices();
        // One of the list's own commands at replay; returns the draw calls it issued.
        uint32 replayOwn(const Renderer3DCommand& command, uint32 meshId, Camera& camera, double& aspect,
                         LineUpload& lineRun);

        // The base's beginFlush binds m_inputLayout only. Line vertices have this separate layout,
        // so going between meshes and lines at replay also means changing the bound layout.
        InputLayout m_lineLayout;
        LineBuffer m_lines;
        ConstantBufferBase m_vertexConstants;
        ConstantBufferBase m_pixelConstants;
        ForwardVSConstants m_vsData;
        ForwardPSConstants m_psData;
        CameraMatrices m_matrices;
        // Value-initialised, so each entry starts as a default Light, the same value LightOrOff
        // hands out as its off light.
        std::array<Light, ForwardLightCount> m_lights{};
        // A floating-point division, about 1.333; with integer operands it would give 1.
        double m_aspect = 4.0 / 3.0;
    };
}
