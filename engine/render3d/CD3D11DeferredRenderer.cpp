/*
 * Records meshes and cameras in a command list and an instance buffer, then replays them into the
 * G-buffer and shades the result in full-screen passes. In a frame, flush() fills the G-buffer,
 * drawLighting() lights it, and drawFinalize() composites with the fog colour. Recorded draws are
 * replayed with the camera that was set before them, but lights, scene parameters and shadow
 * settings are plain members read when the lighting passes run, so their latest values apply to
 * the whole picture. The lighting pass likewise uses just the list's current camera. init() has to
 * succeed before anything is drawn.
 */
#include "engine/render3d/CD3D11DeferredRenderer.hpp"

#include <cmath>
#include <cstring>

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/graphics/passes/IZarnetFullScreenTriangle.hpp"
#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/render3d/Mesh.hpp"
#include "engine/render3d/Renderer3DReplay.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        constexpr uint32 GeometryVS = 2;
        constexpr uint32 UntexturedPS = 11;
        constexpr uint32 TexturedPS = 12;
        constexpr uint32 LightingVS = 4;
        constexpr uint32 LightingPS = 14;  // 14 + fog type
        // Fog types 0 to 4 take the pixel shaders 14 to 18, directly below this one.
        constexpr uint32 FinalizePS = 19;
        constexpr double Pi = 3.14159265358979323846;

        const Renderer3DModes DeferredModes{ 1, 2, 2, 3 };

        Float3 ToFloat3(const Vec3& v)
        {
            return { static_cast<float32>(v.x), static_cast<float32>(v.y), static_cast<float32>(v.z) };
        }

        // The colour's own alpha is ignored; the caller decides what the fourth component holds.
        Float4 ColorToFloat4(const ColorF& c, double alpha)
        {
            return { static_cast<float32>(c.r), static_cast<float32>(c.g), static_cast<float32>(c.b),
                     static_cast<float32>(alpha) };
        }
    }

    // Gives the vertex shader what it needs to rebuild a view ray for each pixel. A perspective
    // camera gets the tangent of half its vertical angle, 0.577 for 60 degrees, and leaves
    // rayOffset at zero. An orthographic camera ignores the aspect argument and takes its
    // proportions from its own bounds.
    LightingVSConstants MakeLightingVSConstants(const Camera& camera, double aspect)
    {
        LightingVSConstants c;
        c.view = camera.viewMatrix();
        if (camera.perspective)
        {
            c.tanHalfFOV = static_cast<float32>(std::tan(camera.fovDegrees * Pi / 180.0 * 0.5));
            c.viewAspect = static_cast<float32>(aspect);
            return c;
        }
        // The view-space offset of each pixel from the eye: x spans left to right, y bottom to top.
        const double halfHeight = (camera.top() - camera.bottom()) / 2.0;
        // The two scale fields are filled so that their product is the half width. Bounds of 0 to
        // 16 across and -4.5 to 4.5 up give a half height of 4.5, a ratio of 1.778 and an offset
        // of (8, 0).
        const double halfWidth = (camera.right() - camera.left()) / 2.0;
        c.tanHalfFOV = static_cast<float32>(halfHeight);
        c.viewAspect = static_cast<float32>(halfHeight != 0.0 ? halfWidth / halfHeight : 0.0);
        c.rayOffset[0] = static_cast<float32>((camera.left() + camera.right()) / 2.0);
        c.rayOffset[1] = static_cast<float32>((camera.bottom() + camera.top()) / 2.0);
        return c;
    }

    CD3D11DeferredRenderer::CD3D11DeferredRenderer()
        : CD3D11Renderer3DBase(DeferredModes, DepthStencilState::Preset(1))
    {
        // The sizes must match the structures passed to update() later: 64 bytes for a matrix, 16
        // for a Float4.
        m_cameraVS.setSize(64);
        m_cameraPS.setSize(16);
        m_lightingVS.setSize(sizeof(LightingVSConstants));
        m_lightingPS.setSize(sizeof(LightingPSConstants));
        m_finalizePS.setSize(16);
    }

    CD3D11DeferredRenderer::~CD3D11DeferredRenderer() = default;

    // The device comes first because the light table is created from it, and the list is reset
    // before the matrices are computed from its current camera. Light 0 is put back to the
    // default; the other slots are left as they are.
    bool CD3D11DeferredRenderer::init()
    {
        if (!initDevice(MeshInputElements(), GeometryVS))
            return false;
        if (!createLightTable())
            return false;
        m_list.reset();
        m_lights[0] = Light::Default();
        updateMatrices(aspect());
        return true;
    }

    // Creates the buffer the processor rewrites for each lighting pass and the view through which
    // the shader reads it. Either failure makes init() fail.
    bool CD3D11DeferredRenderer::createLightTable()
    {
        m_lightTable = MakeDynamicBuffer(m_device, sizeof(LightBlocks), D3D11_BIND_SHADER_RESOURCE);
        if (!m_lightTable)
        {
            Log(LogLevel::Fail, L"DeferredRenderer: 光源バッファの作成に失敗しました。");
            return false;
        }
        D3D11_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        view.Buffer.FirstElement = 0;
        // The view counts Float4 elements, not bytes or lights. The lights take 6,144 bytes in
        // LightingPSConstants, which corresponds to 384 elements, three for each of the 128
        // lights.
        view.Buffer.NumElements = sizeof(LightBlocks) / sizeof(Float4);
        if (FAILED(m_device->CreateShaderResourceView(m_lightTable.Get(), &view, &m_lightTableView)))
        {
            Log(LogLevel::Fail, L"DeferredRenderer: 光源バッファのビューの作成に失敗しました。");
            return false;
        }
        return true;
    }

    double CD3D11DeferredRenderer::aspect() const
    {
        IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
        Core11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
        if (!targets || targets->size().width <= 0 || targets->size().height <= 0)
            return 4.0 / 3.0;
        // The cast applies to the width before the division, so the ratio keeps its fraction.
        return static_cast<double>(targets->size().width) / targets->size().height;
    }

    // Refreshes the copy that getMatrices() hands out. It must follow each change of camera or
    // size, since nothing recomputes it on reading.
    void CD3D11DeferredRenderer::updateMatrices(double aspectRatio)
    {
        m_matrices = CameraMatricesAt(m_list.currentCamera(), aspectRatio);
    }

    void CD3D11DeferredRenderer::resize(int32 width, int32 height)
    {
        // A minimised window has no aspect: the matrices stay as they are.
        if (width <= 0 || height <= 0)
            return;
        updateMatrices(static_cast<double>(width) / height);
    }

    // An unusable camera is logged and dropped, so the previous one stays in force. The camera is
    // pushed before the matrices are updated because they are computed from the list's current
    // camera.
    void CD3D11DeferredRenderer::setCamera(const Camera& camera)
    {
        const double aspectRatio = aspect();
        if (!camera.isUsable(aspectRatio))
        {
            Log(LogLevel::Fail,
                L"DeferredRenderer: setCamera() 視点と注視点が同じか、上方向が視線と平行か、視野が空のカメラは使用できません。");
            return;
        }
        m_list.pushCamera(camera);
        updateMatrices(aspectRatio);
    }

    void CD3D11DeferredRenderer::setSceneParameters(const SceneParameters& parameters)
    {
        // The fog type is added to a shader number in drawLighting(): a value of 5 would select
        // 19, the finalize shader, in place of a lighting shader.
        if (parameters.fogType < 0 || parameters.fogType > 4)
        {
            Log(LogLevel::Error, L"DeferredRenderer: setSceneParameters() 霧の種類は 0 から 4 までです。");
            return;
        }
        m_sceneParameters = parameters;
    }

    // Lights are not recorded in the command list. Changing one between two draws therefore
    // affects both, as drawLighting() reads the slots once for the whole screen.
    void CD3D11DeferredRenderer::setLight(uint32 index, const Light& light)
    {
        if (!LightIndexAccepted(index, MaxLights,
                                L"DeferredRenderer: setLight() 光源の番号は 0 から 127 までです。"))
            return;
        m_lights[index] = light;
    }

    const Light& CD3D11DeferredRenderer::getLight(uint32 index)
    {
        return LightOrOff(m_lights, index, L"DeferredRenderer: getLight() 光源の番号は 0 から 127 までです。");
    }

    void CD3D11DeferredRenderer::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount,
                                          const Optional<Texture>& texture, const Mat4x4& world, const ColorF& color)
    {
        // The instance is reserved before any command is recorded, so a refused draw leaves no
        // stray mesh or texture change in the list. The colour is converted to linear light and
        // its alpha replaced by 1.
        if (!ReserveMeshInstance(m_instances, m_list, mesh.id(), startIndex, indexCount, world,
                                 ColorToFloat4(GammaToLinear(color), 1.0)))
            return;
        m_list.setMesh(mesh);
        // SetPixelTexture() runs while the arguments are evaluated, so what it records stands
        // ahead of the draw.
        m_list.pushDraw(startIndex, indexCount, 0, SetPixelTexture(m_list, texture));
    }

    void CD3D11DeferredRenderer::flush()
    {
        if (!beginFlush(m_cameraVS, m_cameraPS))
            return;
        IZarnetShader* shaders = GetShader();
        GetGraphics()->getRenderTarget()->bindGBuffer();

        // Read once for the whole replay; the hooks refer to this local, which is valid because
        // they are used within this call.
        const double aspectRatio = aspect();
        Replay3DHooks hooks;
        // Cameras are stored in the list and commands carry their index. Both constant buffers are
        // refreshed together so that the matrix and the eye position belong to the same camera.
        hooks.camera = [&](uint32 index) {
            const std::vector<Camera>& cameras = m_list.cameras();
            if (index >= cameras.size())
                return;
            const Camera& camera = cameras[index];
            m_cameraVSData = camera.viewProjectionMatrix(aspectRatio);
            const Float3 eye = ToFloat3(camera.eye);
            m_cameraPSData = { eye.x, eye.y, eye.z, 0.0f };
            m_cameraVS.update(&m_cameraVSData, sizeof(m_cameraVSData));
            m_cameraPS.update(&m_cameraPSData, sizeof(m_cameraPSData));
        };
        hooks.vsMode = [&](int32 mode) {
            if (mode == 0)
                shaders->setBuiltinVS(GeometryVS);
        };
        // A mode without a branch here leaves the bound shader unchanged.
        hooks.psMode = [&](int32 mode) {
            if (mode == 0)
                shaders->setBuiltinPS(UntexturedPS);
            else if (mode == 1)
                shaders->setBuiltinPS(TexturedPS);
        };
        const uint32 draws = ReplayCommands(m_context, m_list, m_instances, hooks);
        endFlush();
        if (IZarnetProfiler* profiler = GetProfiler())
            profiler->addDeferredDrawCalls(static_cast<int32>(draws));
    }

    // Copies the blocks that drawLighting() has just packed into m_lightingPSData, so it must run
    // after the packing and before the draw.
    void CD3D11DeferredRenderer::uploadLightTable()
    {
        if (!m_context || !m_lightTable)
            return;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Discarding gives fresh memory while the device may still be reading the previous table.
        // The old contents are lost with it, which is why the full array is copied each time.
        if (FAILED(m_context->Map(m_lightTable.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
        {
            LogOnce(LogLevel::Fail, 0x6123, L"DeferredRenderer: 光源バッファの書き込みに失敗しました。");
            return;
        }
        std::memcpy(mapped.pData, m_lightingPSData.lights, sizeof(m_lightingPSData.lights));
        m_context->Unmap(m_lightTable.Get(), 0);
    }

    // Fills both constant structures from the current state, uploads them and the light table,
    // then draws one triangle over the screen. m_lightingPSData persists between calls, so fields
    // that depend on the camera or the shadow must be reset or switched off explicitly.
    void CD3D11DeferredRenderer::drawLighting(bool shadowAvailable)
    {
        IZarnetShader* shaders = GetShader();
        Core11RenderTarget* targets = GetGraphics()->getRenderTarget();
        shaders->setBuiltinVS(LightingVS);
        shaders->setConstantBuffer(ShaderStage::VS, 0, m_lightingVS);

        const Camera& camera = m_list.currentCamera();
        const Size size = targets ? targets->size() : Size{ 4, 3 };
        const double targetAspect = size.height > 0 ? static_cast<float32>(size.width) / static_cast<float32>(size.height)
                                                    : 4.0 / 3.0;
        m_lightingVSData = MakeLightingVSConstants(camera, targetAspect);
        m_lightingVS.update(&m_lightingVSData, sizeof(m_lightingVSData));
        shaders->setConstantBuffer(ShaderStage::PS, 0, m_lightingPS);

        LightingPSConstants& c = m_lightingPSData;
        // Zeroed first, so slots that PackLights() does not fill hold no leftover data.
        LightBlocks blocks{};
        const PackedLights packed = PackLights(m_lights, blocks);
        std::memcpy(c.lights, blocks.data(), sizeof(c.lights));
        c.ambientColor = ColorToFloat4(GammaToLinear(m_ambientColor), 0.0);
        c.cameraPosition = ToFloat3(camera.eye);
        c.numberOfDirectionalLights = packed.directional;
        c.numberOfLights = packed.total;
        // Cleared on each call; otherwise a perspective camera would inherit the direction of an
        // earlier orthographic one.
        c.orthographicForward = {};
        if (!camera.perspective)
        {
            const Mat4x4 view = camera.viewMatrix();
            // The third column of a view matrix is the camera's forward axis in world space. A
            // camera looking along +x gives (1, 0, 0).
            c.orthographicForward = { view.r[0].z, view.r[1].z, view.r[2].z };
        }
        // setSceneParameters keeps the fog type within 0-4.
        shaders->setBuiltinPS(LightingPS + static_cast<uint32>(m_sceneParameters.fogType));
        // Treats the four consecutive floats of the Float4 as an array starting at x.
        for (int i = 0; i < 4; ++i)
            (&c.fogParam.x)[i] = static_cast<float32>(m_sceneParameters.fogParam[i]);

        c.hasShadowLight = shadowAvailable && m_shadowSettings.enabled != 0;
        if (c.hasShadowLight)
        {
            const Camera light = m_shadowSettings.lightCamera();
            const Mat4x4 lightMatrix = light.lightViewProjectionMatrix();
            const Vec3 d{ m_shadowSettings.focus.x - m_shadowSettings.eye.x,
                          m_shadowSettings.focus.y - m_shadowSettings.eye.y,
                          m_shadowSettings.focus.z - m_shadowSettings.eye.z };
            // The direction runs from the light towards its focus. The length is tested before it
            // is used as a divisor, and the negated comparison also catches NaN.
            const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (!(length > 0.0) || !IsFinite(lightMatrix) || !light.isUsable(1.0))
            {
                // The light sits on its focus (or looks along up): no shadow rather than NaN.
                LogOnce(LogLevel::Fail, 0x6124, L"DeferredRenderer: 影の光源の視点と注視点が同じなので、影を描きません。");
                // The other shadow fields keep their previous values, so this flag is what tells
                // the shader that they do not apply.
                c.hasShadowLight = 0;
            }
            else
            {
                c.shadowLightNormal = { static_cast<float32>(d.x / length), static_cast<float32>(d.y / length),
                                        static_cast<float32>(d.z / length) };
                c.lightViewProjection = lightMatrix;
                const Size shadow = targets ? targets->shadowMap().size() : Size{ 1024, 1024 };
                // Half a texel in texture coordinates, 0.5 / 1024 = 0.000488 for a map 1024 wide.
                // The lower bound of 1 avoids a division by zero.
                c.shadowTextureUVDelta[0] = 0.5f / static_cast<float32>(shadow.width > 0 ? shadow.width : 1);
                c.shadowTextureUVDelta[1] = 0.5f / static_cast<float32>(shadow.height > 0 ? shadow.height : 1);
            }
        }
        m_lightingPS.update(&c, sizeof(c));
        uploadLightTable();
        GetFullScreenTriangle()->drawShadowedLighting(m_lightTableView.Get());
    }

    void CD3D11DeferredRenderer::drawFinalize()
    {
        IZarnetShader* shaders = GetShader();
        shaders->setBuiltinPS(FinalizePS);
        shaders->setConstantBuffer(ShaderStage::PS, 0, m_finalizePS);
        // The fog colour is converted to linear light like the other colours, while its alpha is
        // passed through unchanged.
        m_finalizePSData = ColorToFloat4(GammaToLinear(m_sceneParameters.fogColor), m_sceneParameters.fogColor.a);
        m_finalizePS.update(&m_finalizePSData, sizeof(m_finalizePSData));
        GetFullScreenTriangle()->drawDeferredComposite();
    }
}
