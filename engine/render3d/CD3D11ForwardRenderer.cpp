/*
 * Draws meshes, lines and billboards straight to the forward target by recording commands and
 * replaying them in flush(). Unlike plain member state, cameras, viewports, ambient colour, lights
 * and scene parameters travel in the same list as the draws, so each draw sees the values set
 * before it. Mesh and billboard instances go through one buffer and line vertices through another.
 * During replay, hooks handle cameras and shader modes, and the remaining commands reach
 * replayOwn(), which keeps the shader constants and the position in the line data up to date.
 * init() has to succeed before drawing.
 */
#include "engine/render3d/CD3D11ForwardRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/render3d/Mesh.hpp"
#include "engine/render3d/Renderer3DReplay.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // The input layouts are created against these two shaders, so they must stay equal to
        // entries 0 and 2 of ModeVS, with which the layouts are used.
        constexpr uint32 MeshVS = 5;
        constexpr uint32 LineVS = 7;
        // Built-in vertex shaders of modes 0-2 (mesh, billboard, line) and pixel shaders of
        // modes 0-2 (untextured, textured, line).
        constexpr uint32 ModeVS[3] = { 5, 6, 7 };
        constexpr uint32 ModePS[3] = { 20, 21, 22 };

        // Must match the memory layout of LineVertex: three floats take bytes 0 to 11 and the
        // four-byte colour starts at 12.
        std::vector<InputElementDesc> LineInputElements()
        {
            return {
                { "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 },
                { "COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0 },
            };
        }

        Float3 ToFloat3(const Vec3& v)
        {
            return { static_cast<float32>(v.x), static_cast<float32>(v.y), static_cast<float32>(v.z) };
        }

        Float4 Scaled(const Float4& row, float32 s) { return { row.x * s, row.y * s, row.z * s, row.w * s }; }

        // Null until the engine and its graphics exist; callers test the result.
        Core11RenderTarget* RenderTargets()
        {
            IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
            return graphics ? graphics->getRenderTarget() : nullptr;
        }
    }

    CD3D11ForwardRenderer::CD3D11ForwardRenderer()
    {
        m_vertexConstants.setSize(sizeof(ForwardVSConstants));
        m_pixelConstants.setSize(sizeof(ForwardPSConstants));
        m_lights[0] = Light::Default();
    }

    CD3D11ForwardRenderer::~CD3D11ForwardRenderer() = default;

    // The lines need a second input layout besides the mesh layout made by initDevice(), because
    // their vertices carry a position and a colour.
    bool CD3D11ForwardRenderer::init()
    {
        if (!initDevice(MeshInputElements(), MeshVS))
            return false;
        m_lineLayout = InputLayout(LineInputElements(), GetShader()->getBuiltinVS(LineVS));
        if (m_lineLayout.isEmpty())
            return false;
        if (!m_lines.create(m_device))
            return false;
        // The size is handed over before the reset, which records the starting camera and
        // viewport.
        if (Core11RenderTarget* targets = RenderTargets())
            m_list.setTargetSize(targets->size());
        m_list.reset();
        m_lights = {};
        m_lights[0] = Light::Default();
        return true;
    }

    // Uses the aspect kept from the last accepted resize(), so m_aspect has to be set before this
    // is called.
    void CD3D11ForwardRenderer::updateMatrices()
    {
        m_matrices = CameraMatricesAt(m_list.currentCamera(), m_aspect);
    }

    void CD3D11ForwardRenderer::resize(int32 width, int32 height)
    {
        // A minimised window has no aspect: everything stays as it is.
        if (width <= 0 || height <= 0)
            return;
        m_aspect = static_cast<double>(width) / height;
        m_list.setTargetSize({ width, height });
        // Recorded as a command too, so the replay changes both the device's viewport and the
        // projection at this point in the list.
        m_list.setViewport(Rect(0, 0, width, height));
        updateMatrices();
    }

    // The camera takes effect from this position in the list; draws recorded earlier keep the one
    // before it.
    void CD3D11ForwardRenderer::setCamera(const Camera& camera)
    {
        m_list.pushCamera(camera);
        updateMatrices();
    }

    SceneParameters CD3D11ForwardRenderer::getSceneParameters()
    {
        const std::vector<SceneParameters>& all = m_list.sceneParameters();
        // The list holds each recorded set for the replay, and the last one is the current one.
        // Defaults are returned while none has been recorded.
        return all.empty() ? SceneParameters{} : all.back();
    }

    ColorF CD3D11ForwardRenderer::getAmbientColor()
    {
        const Float4& a = m_list.ambient();
        // Undoes a gamma of 2.2, so a stored 0.2176 is returned as 0.5. The absolute value keeps
        // pow() from giving NaN for a negative component; alpha is returned as stored.
        const auto shown = [](float32 c) { return std::pow(std::abs(static_cast<double>(c)), 1.0 / 2.2); };
        return ColorF(shown(a.x), shown(a.y), shown(a.z), a.w);
    }

    void CD3D11ForwardRenderer::setLight(uint32 index, const Light& light)
    {
        if (!LightIndexAccepted(index, ForwardLightCount,
                                L"ForwardRenderer: setLight() 光源の番号は 0 から 3 までです。"))
            return;
        // Kept in two forms: m_lights answers getLight(), while the converted block in the list is
        // what the replay hands to the shader.
        m_lights[index] = light;
        m_list.setLightBlock(index, MakeForwardLightBlock(light));
    }

    const Light& CD3D11ForwardRenderer::getLight(uint32 index)
    {
        return LightOrOff(m_lights, index, L"ForwardRenderer: getLight() 光源の番号は 0 から 3 までです。");
    }

    void CD3D11ForwardRenderer::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount,
                                         const Optional<Texture>& texture, const Mat4x4& world, const ColorF& color)
    {
        if (!ReserveMeshInstance(m_instances, m_list, mesh.id(), startIndex, indexCount, world, LinearColor(color)))
            return;
        // Layout 1 is the mesh layout. It is requested for each mesh because a line drawn before
        // may have switched to layout 2.
        m_list.setLayout(1);
        m_list.setMesh(mesh);
        m_list.pushDraw(startIndex, indexCount, 0, SetPixelTexture(m_list, texture));
    }

    // Writes one segment into the line buffer; if there is no room, nothing is recorded and the
    // line is dropped.
    void CD3D11ForwardRenderer::drawLine(const Vec3& from, const Vec3& to, const Color& fromColor, const Color& toColor)
    {
        LineVertex* vertices = nullptr;
        uint32* indices = nullptr;
        uint32 base = 0;
        if (!m_lines.reserve(2, 2, m_list, vertices, indices, base))
            return;
        vertices[0] = { ToFloat3(from), fromColor };
        vertices[1] = { ToFloat3(to), toColor };
        // The indices are relative to the uploaded run, whose base vertex is added when it is
        // drawn.
        indices[0] = base;
        indices[1] = base + 1;
        m_list.setLayout(2);
        // The argument counts indices, not lines: the replay passes it to DrawIndexed() unchanged.
        m_list.pushLines(2);
    }

    void CD3D11ForwardRenderer::drawBillboards(const Mesh& mesh, const std::vector<BillboardData>& billboards,
                                               uint32 start, uint32 count, const Optional<Texture>& texture)
    {
        // Compared so that start + count cannot wrap past the array's end.
        const uint64 n = billboards.size();
        // The size is checked before it is narrowed to 32 bits. An empty count is tested last, as
        // clipping the range can leave nothing.
        if (n > 0xFFFFFFFFull || !ClipIndexRange(static_cast<uint32>(n), start, count) || count == 0)
            return;
        // All or nothing, as for a single reservation.
        if (uint64(m_instances.recorded()) + count > InstanceBuffer::MaxInstances)
            return;
        // Taken once, when recording: the billboards face the camera current at this moment, and a
        // later setCamera() does not turn them.
        const Mat4x4 facing = m_list.currentCamera().worldMatrix();
        // One draw per ring's worth: an instance batch never holds more than the ring.
        for (uint32 done = 0; done < count;)
        {
            // With one and a half rings of billboards, the first pass takes RingSize of them and
            // the second the remaining half.
            const uint32 part = std::min(count - done, InstanceBuffer::RingSize);
            Mat4x4* matrices = nullptr;
            Float4* colors = nullptr;
            if (!m_instances.reserve(part, m_list, matrices, colors))
                return;
            for (uint32 i = 0; i < part; ++i)
            {
                const BillboardData& b = billboards[start + done + i];
                Mat4x4& m = matrices[i];
                // The camera's right and up axes are scaled to the billboard's width and height,
                // and its forward axis is kept, so the quad stays parallel to the screen. The
                // fourth row replaces the camera's position with the billboard's.
                m.r[0] = Scaled(facing.r[0], b.scaleX);
                m.r[1] = Scaled(facing.r[1], b.scaleY);
                m.r[2] = facing.r[2];
                m.r[3] = { b.x, b.y, b.z, b.w };
                colors[i] = b.color;
            }
            m_list.setLayout(1);
            m_list.setMesh(mesh);
            m_list.pushBillboards(part, SetPixelTexture(m_list, texture));
            done += part;
        }
    }

    void CD3D11ForwardRenderer::flush()
    {
        if (!beginFlush(m_vertexConstants, m_pixelConstants))
        {
            // Lines recorded for a replay that cannot start are discarded, or they would pile up
            // and use the space of later frames.
            m_lines.reset();
            return;
        }
        IZarnetShader* shaders = GetShader();
        if (Core11RenderTarget* targets = RenderTargets())
            targets->bindForwardTarget();

        // The reset records the camera before the viewport: the first upload uses aspect 1 and
        // the viewport command recomputes it.
        Camera camera;
        // The camera, aspect and line position live for one replay and are shared with replayOwn()
        // by reference, since a camera command and a viewport command each need the other's latest
        // value.
        double aspect = 1.0;
        LineUpload lineRun;
        Replay3DHooks hooks;
        hooks.camera = [&](uint32 index) {
            const std::vector<Camera>& cameras = m_list.cameras();
            if (index >= cameras.size())
                return;
            camera = cameras[index];
            // The full structure is uploaded after one field changes, so the ambient colour and
            // lights set earlier remain in force.
            m_vsData.viewProjection = camera.viewProjectionMatrix(aspect);
            m_psData.cameraPosition = ToFloat3(camera.eye);
            m_vertexConstants.update(&m_vsData, sizeof(m_vsData));
            m_pixelConstants.update(&m_psData, sizeof(m_psData));
        };
        hooks.vsMode = [&](int32 mode) {
            // The range test guards the table lookup; an unknown mode keeps the bound shader.
            if (mode >= 0 && mode < 3)
                shaders->setBuiltinVS(ModeVS[mode]);
        };
        hooks.psMode = [&](int32 mode) {
            if (mode >= 0 && mode < 3)
                shaders->setBuiltinPS(ModePS[mode]);
        };
        hooks.other = [&](const Renderer3DCommand& command, uint32 meshId) {
            return replayOwn(command, meshId, camera, aspect, lineRun);
        };
        const uint32 draws = ReplayCommands(m_context, m_list, m_instances, hooks);
        endFlush();
        // The line data is read during the replay, so it may be cleared only afterwards.
        m_lines.reset();
        if (IZarnetProfiler* profiler = GetProfiler())
            profiler->addForwardDrawCalls(static_cast<int32>(draws));
    }

    // Carries out the commands the shared replay does not handle itself. The result is the number
    // of draw calls made, 1 for lines and 0 for the rest, which feeds the count given to the
    // profiler.
    uint32 CD3D11ForwardRenderer::replayOwn(const Renderer3DCommand& c, uint32 meshId, Camera& camera, double& aspect,
                                            LineUpload& lineRun)
    {
        switch (ForwardType(c))
        {
        case ForwardCommandType::UploadLines:
            // Notes where the uploaded run begins in the buffers; the line draws that follow read
            // from there.
            lineRun = m_lines.upload(m_context);
            break;
        case ForwardCommandType::SetAmbient:
            m_vsData.ambientColor = c.read<Float4>();
            m_vertexConstants.update(&m_vsData, sizeof(m_vsData));
            break;
        case ForwardCommandType::SetLight:
            // The constants are uploaded again just when the command was applied.
            if (ApplyForwardLight(m_vsData, c, m_list.lightBlocks()))
                m_vertexConstants.update(&m_vsData, sizeof(m_vsData));
            break;
        case ForwardCommandType::SetSceneParameters:
            // The command holds an index into the list's sets, and an index outside them is
            // ignored.
            if (c.w[0] < m_list.sceneParameters().size())
            {
                ApplyForwardScene(m_psData, m_list.sceneParameters()[c.w[0]]);
                m_pixelConstants.update(&m_psData, sizeof(m_psData));
            }
            break;
        case ForwardCommandType::SetLayout:
            if (c.w[0] == 1)
                GetInputLayout()->bind(m_inputLayout);
            else if (c.w[0] == 2)
                GetInputLayout()->bind(m_lineLayout);
            break;
        case ForwardCommandType::DrawLines:
            m_lines.bind(m_context);
            m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
            m_context->DrawIndexed(c.w[0], lineRun.startIndex, static_cast<INT>(lineRun.baseVertex));
            // Moves on so the next line draw continues where this one ended. Starting at index
            // 100, draws of 2 and 4 indices read from 100 and 102 and leave the position at 106.
            lineRun.startIndex += c.w[0];
            // Meshes and billboards are drawn as triangles and do not set the topology here, so it
            // is put back at once.
            m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            // The mesh draws after this read the instance rings and the mesh again.
            m_instances.bind(m_context);
            GetMesh()->bind(meshId);
            return 1;
        case ForwardCommandType::SetViewport:
        {
            // A 1280 x 720 viewport sets the aspect to 1.778, which later camera commands in this
            // replay use as well.
            const Rect v = c.read<Rect>();
            // An empty viewport keeps the aspect (it would divide by zero).
            if (v.w > 0 && v.h > 0)
                aspect = static_cast<double>(v.w) / v.h;
            if (Core11RenderTarget* targets = RenderTargets())
                targets->setViewport(v.x, v.y, v.w, v.h);
            // The projection depends on the aspect, so the current camera's matrix is rebuilt even
            // though the camera itself has not changed.
            m_vsData.viewProjection = camera.viewProjectionMatrix(aspect);
            m_vertexConstants.update(&m_vsData, sizeof(m_vsData));
            break;
        }
        default:
            break;
        }
        return 0;
    }
}
