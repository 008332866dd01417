// The 2D renderer component: initialisation, the recording operations that are not shape
// writers, and the frame's replay of the command list.
#include <windows.h>
#include <d3d11.h>
#undef GetCommandLine

#include "engine/graphics/renderer2d/CD3D11Renderer2D.hpp"

#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/StateCaches.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/renderer2d/Renderer2DGpuBuffers.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        using Type = Renderer2DCommandType;

        // Checked by both generated-quad calls before the index count is formed. Each quad takes
        // six indices, so the largest recorded draw has 60000.
        constexpr uint32 MaxGeneratedQuads = 10000;

        // The pixel-to-clip projection of a target of w x h: (0, 0) is its top-left corner.
        Mat3x2 Projection(int32 w, int32 h)
        {
            // Pixel y grows downwards and clip y upwards, hence the negative scale and the +1
            // offset. For 800 x 600, x is scaled by 0.0025 and y by -1/300, so (0, 0) goes to (-1,
            // 1), (400, 300) to (0, 0) and (800, 600) to (1, -1). Neither size may be zero, as
            // both are divisors.
            return { 2.0f / static_cast<float32>(w), 0.0f, 0.0f, -2.0f / static_cast<float32>(h), -1.0f, 1.0f };
        }

        // The built-in pixel shader of a mode under the stencil-mask flag; -1 binds nothing.
        int32 BuiltinPixelShader(uint32 mode, uint32 stencilFlag)
        {
            // With the stencil flag set, both textured modes share shader 3; without it,
            // alpha-only textures have shader 4 to themselves. A custom mode reaches the default,
            // so replayPSMode leaves the binding to the SetCustomPS command.
            switch (static_cast<Renderer2DPSMode>(mode))
            {
            case Renderer2DPSMode::Shape: return stencilFlag ? 1 : 0;
            case Renderer2DPSMode::Textured: return stencilFlag ? 3 : 2;
            case Renderer2DPSMode::AlphaTextured: return stencilFlag ? 3 : 4;
            default: return -1;
            }
        }

        // The archive members of one engine texture as mip levels, level 0 first.
        std::vector<Image> LoadLevels(const FileArchive& archive, const wchar_t* name, const int32 sizes[],
                                      std::size_t count)
        {
            // The member name is the texture's name followed directly by the size: "circle" with
            // 128 gives engine_textures/circle128.png. One image is appended per size whatever the
            // read gave, so positions match mip levels and AllLevelsPresent can judge the result.
            std::vector<Image> levels;
            for (std::size_t i = 0; i < count; ++i)
            {
                ArchivedFileReader reader =
                    archive.load(String(L"engine_textures/") + name + String(std::to_wstring(sizes[i])) + L".png");
                levels.emplace_back(reader);
            }
            return levels;
        }

        // Any empty level makes the texture creation fail.
        bool AllLevelsPresent(const std::vector<Image>& levels)
        {
            // A list without levels passes; both callers hand over at least six.
            for (const Image& level : levels)
                if (level.isEmpty())
                    return false;
            return true;
        }
    }

    // The replay's own state, local to one flush.
    struct CD3D11Renderer2D::Replay
    {
        // The projection of the target now bound. It follows replayRenderTarget and is combined
        // with the transform in writeConstants.
        Mat3x2 projection;
        // The scene's projection, computed once in beginReplay and copied back when drawing
        // returns from a texture to the scene.
        Mat3x2 frameProjection;
        Mat3x2 transform;
        // The full 16-bit range maps to depths 0 to 1 in writeConstants.
        uint16 depthValue = 0;
        // Taken from the latest depth-stencil state and read when a pixel shader mode is replayed,
        // where it selects the masked or unmasked shader.
        uint32 stencilFlag = 0;
        // Added by the GPU to each index of the current batch, so the indices can count from the
        // batch's own first vertex.
        int32 baseVertex = 0;
        // Where the next indexed draw begins reading in the index ring: set by an upload, then
        // moved on by each draw.
        uint32 startIndex = 0;
        bool batchUploaded = true;
        // Draws go into the scene (not a texture of the frame's own), whose depth-stencil is
        // bound only while the depth-stencil state tests depth or stencil.
        bool onScene = true;
        bool depthTested = false;
        // Cleared at every target change, because binding the scene again has to bring its
        // depth-stencil back too.
        bool sceneDepthBound = false;
        int32 drawCalls = 0;
        // The position of the next entry in the command list's constant buffers. Commands carry no
        // index of their own, so each SetConstants must take exactly one entry.
        std::size_t constantsUsed = 0;
        // Texture ids by slot, 0 meaning none, kept so that replayRenderTarget can restore them.
        uint32 psTextures[8] = {};
        uint32 vsTextures[8] = {};

        // Borrowed from the engine's components by beginReplay; the replay owns none of them.
        IZarnetTexture* textures = nullptr;
        IZarnetShader* shaders = nullptr;
        IZarnetInputLayout* layouts = nullptr;
        Core11RenderTarget* targets = nullptr;
        D3D11BlendState* blend = nullptr;
        D3D11RasterizerState* rasterizer = nullptr;
        D3D11DepthStencilState* depthStencil = nullptr;
        D3D11SamplerState* samplers = nullptr;
    };

    CD3D11Renderer2D::CD3D11Renderer2D()
        : m_gpu(std::make_unique<Renderer2DGpuBuffers>()), m_writer(m_batches, m_commands),
          m_vsConstants(std::make_unique<ConstantBufferBase>())
    {
        // The size has to equal what writeConstants passes to update, since an update of a
        // different size leaves the old contents in place.
        m_vsConstants->setSize(sizeof(m_vsConstantData));
    }

    // Defined here, where Renderer2DGpuBuffers is a complete type, as its unique_ptr needs that to
    // delete it.
    CD3D11Renderer2D::~CD3D11Renderer2D() = default;

    Renderer2DResourceRef CD3D11Renderer2D::TextureRef(const Texture& texture)
    {
        // The holder is a copy of the texture object kept with the recorded command, so the caller
        // may let go of its own before the flush. An id of 0 gives a reference with no holder,
        // which stands for no texture.
        Renderer2DResourceRef ref;
        ref.id = texture.id();
        if (ref.id != 0)
        {
            ref.holder = std::make_shared<Texture>(texture);
            ref.alphaOnly = texture.format() == TextureFormat::A8_Unorm;
        }
        return ref;
    }

    // Consecutive draws of one texture share one reference: no allocation per draw.
    const Renderer2DResourceRef& CD3D11Renderer2D::drawTextureRef(const Texture& texture)
    {
        // The second test rebuilds a reference that has an id but no holder. Drawing textures A,
        // A, B, A builds three references, not four. The result refers to a member, so the next
        // call with another texture changes what it shows.
        if (texture.id() != m_drawTexture.id || (texture.id() != 0 && !m_drawTexture.holder))
            m_drawTexture = TextureRef(texture);
        return m_drawTexture;
    }

    const Renderer2DResourceRef& CD3D11Renderer2D::frameTarget()
    {
        // Tolerates a missing engine or graphics component, since dropFrame comes here even when
        // the renderer was never initialised. The id is then 0, and the frame target becomes, or
        // stays, an empty reference.
        IZarnetGraphics* graphics = g_engine ? g_engine->graphics : nullptr;
        Core11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
        const uint32 id = targets ? targets->backBuffer().id() : 0;
        if (id != m_frameTarget.id)
        {
            // The back buffer keeps its id across a resize, so this runs once per target set.
            m_renderTarget = targets ? Texture(targets->backBuffer()) : Texture();
            m_frameTarget = TextureRef(m_renderTarget);
        }
        return m_frameTarget;
    }

    bool CD3D11Renderer2D::init()
    {
        // The steps depend on each other: the device comes first, as the buffers are created with
        // it, and the command list starts last. A false return leaves the members set so far as
        // they are.
        Core11Device* device = GetGraphics()->getDevice();
        if (!device)
            return false;
        m_device = device->device();
        m_context = device->context();

        // One vertex is 20 bytes: position at 0, texture coordinate at 8 and a packed four-byte
        // colour at 16. The offsets must agree with the vertices that the batches hold.
        const std::vector<InputElementDesc> elements = {
            { "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 },
            { "TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0 },
            { "COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0 },
        };
        // Direct3D checks the layout against a vertex shader's input signature, so it is built
        // from built-in shader 0, the same one that replayVSMode binds.
        m_layout2D = InputLayout(elements, GetShader()->getBuiltinVS(0));
        if (m_layout2D.isEmpty())
            return false; // the input-layout component has said why

        if (!loadEngineTextures())
            return false;
        if (!m_gpu->createBuffers(m_device))
            return false;
        m_commands.reset(frameTarget());
        return true;
    }

    bool CD3D11Renderer2D::loadEngineTextures()
    {
        const FileArchive archive(L"/64080");
        if (!archive.isOpened())
        {
            Log(LogLevel::Fail, L"テクスチャアセットが見つかりませんでした。");
            return false;
        }

        static constexpr int32 circleSizes[] = { 128, 64, 32, 16, 8, 4 };
        std::vector<Image> circle = LoadLevels(archive, L"circle", circleSizes, 6);
        // The archive's images end at 4 x 4. Solid white levels of 2 x 2 and 1 x 1 complete the
        // chain from 128 down to 1, eight levels in all.
        circle.emplace_back(2, 2, Color(255, 255, 255, 255));
        circle.emplace_back(1, 1, Color(255, 255, 255, 255));
        // When a level is missing, creation is skipped and the texture stays empty, so the single
        // check below catches both a missing image and a failed creation.
        if (AllLevelsPresent(circle))
            m_circleTexture = Texture(circle, TextureCreateMode::MippedUnorm);
        if (m_circleTexture.isEmpty())
        {
            Log(LogLevel::Fail, L"円テクスチャが見つかりませんでした。");
            return false;
        }
        // The shape writer needs this reference before any circle is recorded, which is why it is
        // handed over during initialisation.
        m_writer.setCircleTexture(TextureRef(m_circleTexture));

        // Unlike the circle, this chain gets no added levels: it has six and ends at 8 x 8.
        static constexpr int32 shadowSizes[] = { 256, 128, 64, 32, 16, 8 };
        const std::vector<Image> shadow = LoadLevels(archive, L"box-shadow", shadowSizes, 6);
        if (AllLevelsPresent(shadow))
            m_boxShadowTexture = Texture(shadow, TextureCreateMode::MippedUnorm);
        if (m_boxShadowTexture.isEmpty())
        {
            Log(LogLevel::Fail, L"Box-shadow テクスチャが見つかりませんでした。");
            return false;
        }
        return true;
    }

    // Restarts the command list alone; the batches and the shared draw texture stay, where
    // dropFrame clears them as well.
    void CD3D11Renderer2D::resetCommands() { m_commands.reset(frameTarget()); }

    void CD3D11Renderer2D::dropFrame()
    {
        // Commands and batches go together, because upload commands consume the batches in order
        // and leftovers of either would no longer pair up. The target is fetched again so that the
        // next recording starts on the current back buffer.
        m_commands.reset(frameTarget());
        m_batches.reset();
        m_drawTexture = {}; // textures released during the frame may go now
    }

    void CD3D11Renderer2D::pushTransform(const Mat3x2& m)
    {
        // The stack changes first and is recorded afterwards, so the command carries the new
        // transform. The other transform calls keep the same order.
        m_transforms.push(m);
        recordTransform();
    }

    void CD3D11Renderer2D::popTransform()
    {
        // An unmatched pop changes nothing and records no command.
        if (m_transforms.empty())
            return;
        m_transforms.pop();
        recordTransform();
    }

    void CD3D11Renderer2D::setTransform(const Mat3x2& m)
    {
        m_transforms.set(m);
        recordTransform();
    }

    void CD3D11Renderer2D::setTransformStack(const TransformStack& stack)
    {
        m_transforms = stack;
        recordTransform();
    }

    void CD3D11Renderer2D::setSamplerState(ShaderStage stage, uint32 slot, const SamplerState& state)
    {
        // Stages other than vertex and pixel are ignored.
        if (stage == ShaderStage::VS)
            m_commands.pushVSSampler(slot, state);
        else if (stage == ShaderStage::PS)
            m_commands.pushPSSampler(slot, state);
    }

    const SamplerState* CD3D11Renderer2D::getSamplerStates(ShaderStage stage)
    {
        // Any stage other than vertex gets the pixel shader's samplers.
        return stage == ShaderStage::VS ? m_commands.vsSamplers() : m_commands.psSamplers();
    }

    void CD3D11Renderer2D::setTexture(ShaderStage stage, uint32 slot, const Texture& texture)
    {
        // Tested before the slot is used to look up the recorded id. A texture already in its slot
        // then records nothing and costs no new holder.
        if (slot >= Renderer2DCommandList::SlotCount)
            return;
        if (stage == ShaderStage::VS && texture.id() != m_commands.vsTextureId(slot))
            m_commands.pushVSTexture(slot, TextureRef(texture));
        else if (stage == ShaderStage::PS && texture.id() != m_commands.psTextureId(slot))
            m_commands.pushPSTexture(slot, TextureRef(texture));
    }

    void CD3D11Renderer2D::setRenderTarget(const Texture& texture)
    {
        if (texture.id() != m_commands.renderTarget().id)
            m_commands.pushRenderTarget(TextureRef(texture));
        // Done even when the target stays the same, so a texture from earlier drawing does not
        // carry over into slot 0. Direct3D 11 does not let one resource be read by a shader and
        // drawn to at the same time.
        m_commands.pushPSTexture(0, {});
    }

    const Texture& CD3D11Renderer2D::getRenderTarget()
    {
        const Renderer2DResourceRef& target = m_commands.renderTarget();
        // The cast is valid because targets are recorded through TextureRef, whose holder is a
        // Texture. Without a holder, the frame's own target is returned.
        if (target.holder)
            return *static_cast<const Texture*>(target.holder.get());
        return m_renderTarget;
    }

    bool CD3D11Renderer2D::setCustomVS(const VertexShader& shader)
    {
        // A second custom shader is refused while one is active: the mode has to leave Custom
        // before another can be set. The copy made below keeps the shader alive until its command
        // has been replayed.
        if (m_commands.vsMode() == Renderer2DVSMode::Custom)
            return false;
        return m_commands.pushCustomVS({ shader.id(), std::make_shared<VertexShader>(shader), false });
    }

    bool CD3D11Renderer2D::setCustomPS(const PixelShader& shader)
    {
        if (m_commands.psMode() == Renderer2DPSMode::Custom)
            return false;
        return m_commands.pushCustomPS({ shader.id(), std::make_shared<PixelShader>(shader), false });
    }

    bool CD3D11Renderer2D::drawGeneratedQuadsTextured(uint32 n, const Texture& texture)
    {
        // The limit is applied before the multiplication, so 6 * n cannot wrap. At the limit,
        // 10000 quads give 60000 indices.
        if (n > MaxGeneratedQuads)
            return false;
        // Recorded ahead of the draw, because the replay runs in order and the draw uses whatever
        // is bound by then.
        setTexture(ShaderStage::PS, 0, texture);
        return m_commands.pushGeneratedQuads(6 * n, Renderer2DPSMode::Textured);
    }

    bool CD3D11Renderer2D::drawGeneratedQuads(uint32 n)
    {
        if (n > MaxGeneratedQuads)
            return false;
        return m_commands.pushGeneratedQuads(6 * n, Renderer2DPSMode::Shape);
    }

    void CD3D11Renderer2D::setConstants(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer,
                                        const void* data, uint32 count)
    {
        // The count is in blocks of 16 bytes, so 4 means 64 bytes, and the data must lie on a
        // 16-byte boundary. Input that breaks a rule is dropped without a report.
        if (!data || reinterpret_cast<std::uintptr_t>(data) % 16 != 0 || count > Renderer2DCommandList::MaxConstantBlocks)
            return;
        // The reference has id 0 because replayConstants finds buffers by their position in the
        // list. The holder keeps the buffer object until then.
        m_commands.pushConstants(static_cast<uint32>(stage), slot,
                                 { 0, std::make_shared<ConstantBufferBase>(buffer), false }, data, count);
    }

    // Shape writers: the writer fills the batches and records the draw.
    void CD3D11Renderer2D::addTriangle(const Triangle& t, const Color colours[3]) { m_writer.addTriangle(t, colours); }
    void CD3D11Renderer2D::addTriangle(const Triangle& t, const Color& colour) { m_writer.addTriangle(t, colour); }

    void CD3D11Renderer2D::addLine(const Float2& begin, const Float2& end, float32 thickness, const Color colours[2])
    {
        m_writer.addLine(begin, end, thickness, colours);
    }

    void CD3D11Renderer2D::addRect(const FloatRect& rect, const Color colours[4]) { m_writer.addRect(rect, colours); }
    void CD3D11Renderer2D::addRect(const FloatRect& rect, const Color& colour) { m_writer.addRect(rect, colour); }

    void CD3D11Renderer2D::addRectFrame(const FloatRect& inner, float32 thickness, const Color& colour)
    {
        m_writer.addRectFrame(inner, thickness, colour);
    }

    void CD3D11Renderer2D::addCircle(const Float2& centre, float32 r, uint32 mode, const Color& colour)
    {
        m_writer.addCircle(centre, r, mode, colour);
    }

    void CD3D11Renderer2D::addCircleFrame(const Float2& centre, float32 innerRadius, float32 thickness,
                                          const Color& colour)
    {
        m_writer.addCircleFrame(centre, innerRadius, thickness, colour);
    }

    void CD3D11Renderer2D::addCirclePie(const Float2& centre, float32 r, float32 startAngle, float32 angle,
                                        const Color& colour)
    {
        m_writer.addCirclePie(centre, r, startAngle, angle, colour);
    }

    void CD3D11Renderer2D::addCircleArc(const Float2& centre, float32 innerRadius, float32 startAngle, float32 angle,
                                        float32 thickness, const Color& colour)
    {
        m_writer.addCircleArc(centre, innerRadius, startAngle, angle, thickness, colour);
    }

    void CD3D11Renderer2D::addEllipse(const Float2& centre, float32 a, float32 b, const Color& colour)
    {
        m_writer.addEllipse(centre, a, b, colour);
    }

    void CD3D11Renderer2D::addEllipseFrame(const Float2& centre, float32 a, float32 b, float32 thickness,
                                           const Color& colour)
    {
        m_writer.addEllipseFrame(centre, a, b, thickness, colour);
    }

    void CD3D11Renderer2D::addQuad(const Float2 p[4], const Color colours[4]) { m_writer.addQuad(p, colours); }
    void CD3D11Renderer2D::addQuad(const Float2 p[4], const Color& colour) { m_writer.addQuad(p, colour); }

    void CD3D11Renderer2D::addLineString(const Vec2* points, uint16 count, const Optional<Float2>& offset,
                                         float32 thickness, const Color& colour, bool closed)
    {
        m_writer.addLineString(points, count, offset, thickness, colour, closed);
    }

    void CD3D11Renderer2D::addPolygonTransformed(const std::vector<const Vec2*>& points, float32 s, float32 c,
                                                 const Float2& offset, const std::vector<uint32>& indices,
                                                 const Color* colours, uint32 colourMode)
    {
        m_writer.addPolygonTransformed(points, s, c, offset, indices, colours, colourMode);
    }

    void CD3D11Renderer2D::addPolygonTransformed(const std::vector<Vec2>& points, float32 s, float32 c,
                                                 const Float2& offset, const std::vector<uint32>& indices,
                                                 const Color* colours, uint32 colourMode)
    {
        m_writer.addPolygonTransformed(points, s, c, offset, indices, colours, colourMode);
    }

    void CD3D11Renderer2D::addPolygon(const std::vector<const Vec2*>& points, const Optional<Float2>& offset,
                                      const std::vector<uint32>& indices, const Color* colours, uint32 colourMode)
    {
        m_writer.addPolygon(points, offset, indices, colours, colourMode);
    }

    void CD3D11Renderer2D::addPolygon(const std::vector<Vec2>& points, const Optional<Float2>& offset,
                                      const std::vector<uint32>& indices, const Color* colours, uint32 colourMode)
    {
        m_writer.addPolygon(points, offset, indices, colours, colourMode);
    }

    void CD3D11Renderer2D::addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                                           const Color& colour)
    {
        m_writer.addTexturedQuad(drawTextureRef(texture), p, uv, colour);
    }

    void CD3D11Renderer2D::addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                                           const Color& colour)
    {
        m_writer.addTexturedRect(drawTextureRef(texture), rect, uv, colour);
    }

    void CD3D11Renderer2D::addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 start,
                                          uint32 count, const Optional<Float2>& offset, const Optional<Color>& colour)
    {
        // A missing texture is passed on as none, which the writer can tell apart from a reference
        // to an empty texture.
        if (texture)
            m_writer.addSpriteRange(drawTextureRef(*texture), sprite, start, count, offset, colour);
        else
            m_writer.addSpriteRange(none, sprite, start, count, offset, colour);
    }

    void CD3D11Renderer2D::addSprite(const Optional<Texture>& texture, const Sprite& sprite,
                                     const Optional<Float2>& offset, const Optional<Color>& colour)
    {
        if (texture)
            m_writer.addSprite(drawTextureRef(*texture), sprite, offset, colour);
        else
            m_writer.addSprite(none, sprite, offset, colour);
    }

    // There is room for one saved state: saving again before a restore replaces the first.
    void CD3D11Renderer2D::saveState() { m_savedState = Graphics2D::SaveState(*this); }

    // Takes the same path as a restore, with a default-constructed state, and leaves the saved one
    // alone.
    void CD3D11Renderer2D::applyDefaultState() { Graphics2D::RestoreState(*this, Graphics2DState()); }

    void CD3D11Renderer2D::restoreState()
    {
        // A restore uses up the saved state, so a second one without a new save does nothing.
        if (!m_savedState)
            return;
        Graphics2D::RestoreState(*this, *m_savedState);
        m_savedState.reset();
    }

    // c0 = (C11, C12, C31, C32), c1 = (C21, C22, depth / 65535, 1) with C = T x P.
    void CD3D11Renderer2D::writeConstants(const Replay& replay)
    {
        // The transform applies first and the projection second, so drawing coordinates become
        // pixels and then clip space. With an identity transform on 800 x 600, c0 is (0.0025, 0,
        // -1, 1) and c1 is (0, -1/300, depth, 1). It has to run again after any change of
        // transform, depth or target.
        const Mat3x2 c = replay.transform * replay.projection;
        float32* d = m_vsConstantData;
        d[0] = c.m11;
        d[1] = c.m12;
        d[2] = c.m31;
        d[3] = c.m32;
        d[4] = c.m21;
        d[5] = c.m22;
        // 0 gives 0.0, 65535 gives 1.0, and 32768 lands just above one half.
        d[6] = static_cast<float32>(replay.depthValue) / 65535.0f;
        d[7] = 1.0f;
        m_vsConstants->update(m_context, m_vsConstantData, sizeof(m_vsConstantData));
    }

    // Fetches what the replay talks to, then binds the 2D layout, its constants, the rings and the scene.
    CD3D11Renderer2D::Replay CD3D11Renderer2D::beginReplay()
    {
        // The context and the engine components must exist by now; flush tests the context before
        // calling.
        Replay replay;
        IZarnetGraphics* graphics = GetGraphics();
        replay.textures = GetTexture();
        replay.shaders = GetShader();
        replay.layouts = GetInputLayout();
        replay.targets = graphics->getRenderTarget();
        replay.blend = graphics->getBlendState();
        replay.rasterizer = graphics->getRasterizerState();
        replay.depthStencil = graphics->getDepthStencilState();
        replay.samplers = graphics->getSamplerState();

        // Other rendering may have changed these bindings since the last flush, so they are made
        // afresh for each replay.
        replay.layouts->bind(m_layout2D);
        replay.shaders->setConstantBuffer(ShaderStage::VS, 0, *m_vsConstants);

        const Size size = replay.targets->size();
        // Both start as the scene's projection, since the replay begins on the scene.
        replay.projection = replay.frameProjection = Projection(size.width, size.height);
        m_gpu->bindBuffers(m_context);
        // The colour target comes alone; its depth-stencil waits for bindSceneDepthIfTested.
        replay.targets->bindSceneTarget();
        return replay;
    }

    void CD3D11Renderer2D::replayCommand(Replay& replay, const Renderer2DCommand& command)
    {
        // Each read must name the type the recorder stored for that command, as the payload is
        // taken as exactly that. Types not listed are skipped.
        switch (command.type)
        {
        case Type::UploadBatch:
            uploadBatch(replay);
            break;
        case Type::DrawIndexed:
            drawIndexed(replay, command.word());
            break;
        case Type::DrawGeneratedQuads:
            drawGeneratedQuads(replay, command.word());
            break;
        case Type::SetTransform:
            replay.transform = command.read<Mat3x2>();
            writeConstants(replay);
            break;
        case Type::SetDepthValue:
            replay.depthValue = command.read<uint16>();
            writeConstants(replay);
            break;
        case Type::SetBlend:
            replay.blend->set(command.read<BlendState>());
            break;
        case Type::SetRasterizer:
            replay.rasterizer->set(command.read<RasterizerState>());
            break;
        case Type::SetDepthStencil:
            replayDepthStencil(replay, command.read<DepthStencilState>());
            break;
        case Type::SetStencilValue:
            replay.depthStencil->setStencilRef(command.read<uint8>());
            break;
        case Type::SetScissor:
            replay.rasterizer->setScissorRect(command.read<Rect>());
            break;
        case Type::SetVSSampler:
        case Type::SetPSSampler:
            replaySampler(replay, command.type == Type::SetVSSampler ? ShaderStage::VS : ShaderStage::PS,
                          command.read<Renderer2DSamplerPayload>());
            break;
        case Type::SetVSTexture:
        case Type::SetPSTexture:
            replayTexture(replay, command.type == Type::SetVSTexture ? ShaderStage::VS : ShaderStage::PS,
                          command.read<Renderer2DTexturePayload>());
            break;
        case Type::SetRenderTarget:
            replayRenderTarget(replay, command.word());
            break;
        case Type::SetVSMode:
            replayVSMode(replay, command.word());
            break;
        case Type::SetPSMode:
            replayPSMode(replay, command.word());
            break;
        case Type::SetCustomVS:
            replay.shaders->setVS(command.word());
            break;
        case Type::SetCustomPS:
            replay.shaders->setPS(command.word());
            break;
        case Type::SetConstants:
            replayConstants(replay, command.read<Renderer2DConstantsPayload>());
            break;
        default:
            break;
        }
    }

    void CD3D11Renderer2D::uploadBatch(Replay& replay)
    {
        // Batches are taken in recorded order, so every upload command must be replayed, even when
        // no draw follows it. The result tells the following draws where their vertices and
        // indices lie in the rings.
        const Renderer2DUploadResult upload = m_gpu->uploadNextBatch(m_context, m_batches);
        replay.baseVertex = upload.baseVertex;
        replay.startIndex = upload.startIndex;
        replay.batchUploaded = upload.ok;
    }

    void CD3D11Renderer2D::drawIndexed(Replay& replay, uint32 count)
    {
        // A batch whose upload failed has no data in the rings: its draws are skipped.
        if (replay.batchUploaded)
        {
            m_context->DrawIndexed(count, replay.startIndex, replay.baseVertex);
            ++replay.drawCalls;
        }
        // Moves on even for a skipped draw, keeping later draws in step with the batch. From a
        // start of 300, draws of 6 and 12 indices read 300 to 305 and 306 to 317.
        replay.startIndex += count;
    }

    // The quads' shared index buffer and their own layout for one draw, then the batch's again.
    void CD3D11Renderer2D::drawGeneratedQuads(Replay& replay, uint32 count)
    {
        // The count is already in indices. Both offsets of the draw are 0, because the quad index
        // buffer is read from its beginning and not from a ring. The batch bindings must come back
        // afterwards, as drawIndexed binds nothing itself.
        m_gpu->bindQuadIndexBuffer(m_context);
        replay.layouts->bind(m_layoutGenerated);
        m_context->DrawIndexed(count, 0, 0);
        m_gpu->bindBuffers(m_context);
        replay.layouts->bind(m_layout2D);
    }

    void CD3D11Renderer2D::replayDepthStencil(Replay& replay, const DepthStencilState& state)
    {
        replay.depthStencil->set(state);
        replay.stencilFlag = state.stencilMaskFlag();
        // Either test needs the depth-stencil. Turning both off does not unbind it; the flag
        // matters for the next binding.
        replay.depthTested = state.depthEnable() || state.stencilEnable();
        bindSceneDepthIfTested(replay);
    }

    // The scene's depth-stencil, cleared on its first use in the frame, once a state tests it.
    void CD3D11Renderer2D::bindSceneDepthIfTested(Replay& replay)
    {
        // The last condition prevents a repeated binding while the scene stays the target. When
        // drawing goes to a texture, the first one fails and the scene's depth-stencil is left
        // out.
        if (replay.onScene && replay.depthTested && !replay.sceneDepthBound)
        {
            replay.targets->bindSceneDepth();
            replay.sceneDepthBound = true;
        }
    }

    void CD3D11Renderer2D::replaySampler(Replay& replay, ShaderStage stage, const Renderer2DSamplerPayload& payload)
    {
        if (stage == ShaderStage::VS)
            replay.samplers->setVS(payload.slot, payload.sampler);
        else
            replay.samplers->setPS(payload.slot, payload.sampler);
    }

    // The replay remembers every bound texture: a target change has to bind them again.
    void CD3D11Renderer2D::replayTexture(Replay& replay, ShaderStage stage, const Renderer2DTexturePayload& payload)
    {
        if (stage == ShaderStage::VS)
        {
            replay.textures->setVS(payload.slot, payload.textureId);
            // The mask keeps the index within the eight remembered slots. An id of 0 is stored as
            // well, so a cleared slot is not filled again after a target change.
            replay.vsTextures[payload.slot & 7] = payload.textureId;
        }
        else
        {
            replay.textures->setPS(payload.slot, payload.textureId);
            replay.psTextures[payload.slot & 7] = payload.textureId;
        }
    }

    void CD3D11Renderer2D::replayRenderTarget(Replay& replay, uint32 id)
    {
        Core11RenderTarget* targets = replay.targets;
        IZarnetTexture* textures = replay.textures;
        // The frame's own target, named by the back buffer (or the scene itself), is the
        // scene; its depth-stencil joins it while a state tests depth or stencil.
        replay.onScene = id == 0 || id == targets->backBuffer().id() || id == targets->scene().id();
        // Has to precede the call to bindSceneDepthIfTested below, which would otherwise take the
        // depth-stencil for bound and skip it.
        replay.sceneDepthBound = false;
        if (replay.onScene)
        {
            targets->bindSceneTarget();
            bindSceneDepthIfTested(replay);
            replay.projection = replay.frameProjection;
        }
        else
        {
            // A texture target may differ in size from the scene, so it needs a projection of its
            // own for pixel (0, 0) to stay at its top-left corner.
            const Size targetSize = textures->getSize(id);
            targets->bindCustomTarget(textures->getRTV(id), targetSize);
            replay.projection = Projection(targetSize.width, targetSize.height);
        }
        // Binding a target unbinds every shader input; the recorder still counts on them.
        for (uint32 slot = 0; slot < 8; ++slot)
        {
            // Empty slots are passed over, and so is the new target itself, since it cannot be a
            // shader input while it is drawn to.
            if (replay.psTextures[slot] != 0 && replay.psTextures[slot] != id)
                textures->setPS(slot, replay.psTextures[slot]);
            if (replay.vsTextures[slot] != 0 && replay.vsTextures[slot] != id)
                textures->setVS(slot, replay.vsTextures[slot]);
        }
        // The projection may have changed without a transform command, so the constants are
        // rebuilt here.
        writeConstants(replay);
    }

    void CD3D11Renderer2D::replayVSMode(Replay& replay, uint32 mode)
    {
        // The custom mode binds nothing here; the SetCustomVS command does that with the shader's
        // id.
        if (static_cast<Renderer2DVSMode>(mode) == Renderer2DVSMode::BuiltIn)
            replay.shaders->setBuiltinVS(0);
    }

    void CD3D11Renderer2D::replayPSMode(Replay& replay, uint32 mode)
    {
        // The flag is the one in force at this point of the replay, so a depth-stencil state that
        // should affect the choice has to come earlier in the list.
        const int32 index = BuiltinPixelShader(mode, replay.stencilFlag);
        if (index >= 0)
            replay.shaders->setBuiltinPS(static_cast<uint32>(index));
    }

    // The recorded constant buffers are used in the order of their commands.
    void CD3D11Renderer2D::replayConstants(Replay& replay, const Renderer2DConstantsPayload& payload)
    {
        const std::vector<Renderer2DResourceRef>& buffers = m_commands.constantBuffers();
        if (replay.constantsUsed >= buffers.size())
            return;
        // The position advances before the null test, so an entry without a buffer still uses its
        // place and later commands get their own buffers.
        const auto* buffer = static_cast<const ConstantBufferBase*>(buffers[replay.constantsUsed++].holder.get());
        if (!buffer)
            return;
        replay.shaders->setConstantBuffer(static_cast<ShaderStage>(payload.stage), payload.slot, *buffer);
        // A count that does not match the buffer's size leaves its old contents.
        buffer->update(m_context, m_commands.constantData().data() + payload.offset, payload.count * 16);
    }

    void CD3D11Renderer2D::flush()
    {
        // Records can build up without a context, so they are dropped here and do not pile up from
        // frame to frame.
        if (!m_context)
        {
            // Never initialised: nothing can be drawn, but the frame's records still go.
            dropFrame();
            return;
        }
        Replay replay = beginReplay();
        for (const Renderer2DCommand& command : m_commands.commands())
            replayCommand(replay, command);

        // Must follow the loop: the commands being read, and the holders that keep their textures
        // and shaders alive, belong to the list that is reset here. The draw count is in the local
        // replay and survives.
        dropFrame();
        m_lastDrawCalls = replay.drawCalls;
        // The profiler is optional; the count for the last flush is kept either way.
        if (IZarnetProfiler* profiler = GetProfiler())
            profiler->add2DDrawCalls(replay.drawCalls);
    }
}
