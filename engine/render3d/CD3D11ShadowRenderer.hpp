/*
 * Declares the renderer that records meshes and draws them from the light's point of view. It adds
 * the light's constant buffers and the shadow settings to the shared base, which supplies the
 * recorder, the instances and the state setters.
 */
#pragma once
// The Direct3D 11 shadow renderer. A back-end header: it brings in the Direct3D 11 declarations.

#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/render3d/CD3D11Renderer3DBase.hpp"
#include "engine/render3d/IShadowRenderer.hpp"
#include "engine/render3d/InstanceBuffer.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

namespace zarn
{
    class CD3D11ShadowRenderer final : public CD3D11Renderer3DBase<IShadowRenderer>
    {
    public:
        CD3D11ShadowRenderer();
        ~CD3D11ShadowRenderer() override;

        bool init() override;
        bool isEmpty() override { return m_instances.isEmpty(); }
        void flush() override;
        void reset() override { m_list.reset(); }
        void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                      const Mat4x4& world) override;
        // Does nothing, because the view is built from the shadow settings and not from the window
        // size.
        void resize(int32, int32) override {}
        // Stored at once, not recorded: the last settings before flush win.
        void setShadowSettings(const ShadowSettings& settings) override { m_shadowSettings = settings; }


        // Preset 1 with the comparison less-or-equal: depth grows away from the light.
        static DepthStencilState DefaultDepthStencil();

    private:
        ConstantBufferBase m_cameraVS;
        ConstantBufferBase m_cameraPS;
        // CPU copies of the two buffers above, refilled from the settings when a camera command is
        // replayed.
        Mat4x4 m_cameraVSData;
        Float4 m_cameraPSData;
        ShadowSettings m_shadowSettings;
    };
}
