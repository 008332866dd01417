/*
 * Draws the scene's meshes as seen from the light into the shadow target. drawMesh only records:
 * it reserves an instance, then adds the mesh and the draw to the list. flush binds the shared
 * state and the shadow target, replays the list through hooks that supply the light's matrices and
 * the shadow shaders, and then drops the frame. Nothing reaches the device before flush.
 */
#include "engine/render3d/CD3D11ShadowRenderer.hpp"

#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/render3d/Mesh.hpp"
#include "engine/render3d/Renderer3DReplay.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // The input layout is made against this shader, while the draws use ShadowVS. Direct3D 11
        // accepts that only if the layout also fits ShadowVS's input signature, so the vertex
        // inputs of the two must stay compatible.
        constexpr uint32 GeometryVS = 2;
        constexpr uint32 ShadowVS = 3;
        constexpr uint32 ShadowPS = 13;
        const Renderer3DModes ShadowModes{ 1, 2, 1, 2 };
    }

    DepthStencilState CD3D11ShadowRenderer::DefaultDepthStencil()
    {
        DepthStencilState state = DepthStencilState::Preset(1);
        // The low 16 bits of the preset are kept and the comparison above them is replaced by 4,
        // less-or-equal in Direct3D 11. A low half of 0x0101, for instance, gives 0x00040101.
        state.depth = (state.depth & 0xFFFFu) | (4u << 16);
        return state;
    }

    CD3D11ShadowRenderer::CD3D11ShadowRenderer() : CD3D11Renderer3DBase(ShadowModes, DefaultDepthStencil())
    {
        // Sizes in bytes: 64 holds sixteen 4-byte floats, a 4x4 matrix, and 16 holds four.
        // Direct3D 11 needs constant buffer sizes in multiples of 16.
        m_cameraVS.setSize(64);
        m_cameraPS.setSize(16);
    }

    CD3D11ShadowRenderer::~CD3D11ShadowRenderer() = default;

    bool CD3D11ShadowRenderer::init()
    {
        if (!initDevice(MeshInputElements(), GeometryVS))
            return false;
        m_list.reset();
        return true;
    }

    void CD3D11ShadowRenderer::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>&,
                                        const Mat4x4& world)
    {
        // The texture argument is ignored and the instance colour is plain white. Reserving first
        // means a refused draw leaves no mesh or draw command behind, and it clips indexCount for
        // the pushDraw below.
        if (!ReserveMeshInstance(m_instances, m_list, mesh.id(), startIndex, indexCount, world, { 1.0f, 1.0f, 1.0f, 1.0f }))
            return;
        m_list.setMesh(mesh);
        m_list.pushDraw(startIndex, indexCount, 0, 0);
    }

    void CD3D11ShadowRenderer::flush()
    {
        // On false the base has already dropped the frame, so there is nothing left to clean up.
        if (!beginFlush(m_cameraVS, m_cameraPS))
            return;
        IZarnetShader* shaders = GetShader();
        GetGraphics()->getRenderTarget()->bindShadowTarget();

        Replay3DHooks hooks;
        // The light is the camera: built from the settings at replay, whatever index was recorded.
        hooks.camera = [&](uint32) {
            // The settings are not part of the list: the values held at flush time apply to the
            // whole frame, including draws recorded before they were set.
            const Camera light = m_shadowSettings.lightCamera();
            m_cameraVSData = light.lightViewProjectionMatrix();
            m_cameraPSData = { static_cast<float32>(m_shadowSettings.eye.x), static_cast<float32>(m_shadowSettings.eye.y),
                               static_cast<float32>(m_shadowSettings.eye.z), 0.0f };
            m_cameraVS.update(&m_cameraVSData, sizeof(m_cameraVSData));
            m_cameraPS.update(&m_cameraPSData, sizeof(m_cameraPSData));
        };
        // Only mode 0 selects the shadow shader; for any other mode the hook leaves the vertex
        // shader as it is. The pixel hook below follows the same rule.
        hooks.vsMode = [&](int32 mode) {
            if (mode == 0)
                shaders->setBuiltinVS(ShadowVS);
        };
        hooks.psMode = [&](int32 mode) {
            if (mode == 0)
                shaders->setBuiltinPS(ShadowPS);
        };
        ReplayCommands(m_context, m_list, m_instances, hooks);
        // Must follow the replay, which reads both the list and the instances that this empties.
        endFlush();
    }
}
