/*
 * Splits drawing into a recording half and a replay half that share the command list m_commands.
 * During the frame, state setters append to that list, while shape calls put vertices and indices
 * into m_batches and a matching draw into the list. flush() then walks the list in order,
 * uploading batches through m_gpu and issuing the draws on the device context. The inline state
 * getters answer from the list, so they return what was recorded, not what the context has bound.
 * init() has to succeed before anything is recorded.
 */
#pragma once
// The Direct3D 11 2D renderer: records shapes, states and draws during the frame and replays
// them in flush(). The device half of the batches lives in Renderer2DGpuBuffers, which only
// the implementation file sees.

#include <memory>

#include "engine/foundation/Optional.hpp"
#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/graphics/renderer2d/Renderer2DBatchBuffer.hpp"
#include "engine/graphics/renderer2d/Renderer2DCommandList.hpp"
#include "engine/graphics/renderer2d/ShapeBatchWriter.hpp"

// Only pointers to these are held, so a declaration is enough and the D3D11 headers stay out of
// the files that include this one.
struct ID3D11Device;
struct ID3D11DeviceContext;

namespace zarn
{
    // Both types stay incomplete here although std::unique_ptr members own them, so code that
    // creates or deletes them belongs in the implementation file.
    class ConstantBufferBase;
    class Renderer2DGpuBuffers;

    class CD3D11Renderer2D final : public IZarnetRenderer2D
    {
    public:
        CD3D11Renderer2D();
        // Defined out of line because deleting the std::unique_ptr members needs the complete
        // types; an inline or defaulted body here would not compile for includers.
        ~CD3D11Renderer2D() override;

        bool init() override;
        bool isEmpty() override { return false; }
        void flush() override;
        void resetCommands() override;

        void pushTransform(const Mat3x2& m) override;
        void popTransform() override;
        void setTransform(const Mat3x2& m) override;
        // Refers to the stack's own matrix, so a caller that needs the value across a push or pop
        // takes a copy.
        const Mat3x2& getTransform() override { return m_transforms.combined(); }

        void setDepthValue(uint16 value) override { m_commands.pushDepthValue(value); }
        uint16 getDepthValue() override { return m_commands.depthValue(); }
        // Comes from the list and not from m_transforms, so it follows the transforms that were
        // recorded. Polyline reduction depends on such a scale: its threshold is 0.01 / scale
        // against a squared distance, so at scale 1 points closer than 0.1 are dropped and at
        // scale 4 points closer than 0.05.
        float32 getMaxScaling() override { return m_commands.maxScaling(); }
        // A state added to these pairs also needs a field in Graphics2DState and a line in both
        // Graphics2D::SaveState() and RestoreState(), or a snapshot will not bring it back.
        void setBlendState(const BlendState& state) override { m_commands.pushBlendState(state); }
        BlendState getBlendState() override { return m_commands.blendState(); }
        void setRasterizerState(const RasterizerState& state) override { m_commands.pushRasterizerState(state); }
        RasterizerState getRasterizerState() override { return m_commands.rasterizerState(); }
        void setDepthStencilState(const DepthStencilState& state) override { m_commands.pushDepthStencilState(state); }
        DepthStencilState getDepthStencilState() override { return m_commands.depthStencilState(); }
        void setStencilValue(uint8 value) override { m_commands.pushStencilValue(value); }
        uint8 getStencilValue() override { return m_commands.stencilValue(); }
        void setSamplerState(ShaderStage stage, uint32 slot, const SamplerState& state) override;
        const SamplerState* getSamplerStates(ShaderStage stage) override;
        void setScissorRect(const Rect& rect) override { m_commands.pushScissorRect(rect); }
        Rect getScissorRect() override { return m_commands.scissorRect(); }
        void setTexture(ShaderStage stage, uint32 slot, const Texture& texture) override;
        void setRenderTarget(const Texture& texture) override;
        const Texture& getRenderTarget() override;

        bool setCustomVS(const VertexShader& shader) override;
        void clearCustomVS() override { m_commands.clearCustomVS(); }
        bool drawGeneratedQuadsTextured(uint32 n, const Texture& texture) override;
        bool drawGeneratedQuads(uint32 n) override;
        bool setCustomPS(const PixelShader& shader) override;
        void clearCustomPS() override { m_commands.clearCustomPS(); }
        // With count in 16-byte units, a 4x4 float matrix is count 4 (64 bytes), and the limit of
        // 4096 is 65,536 bytes, the most a D3D11 shader can address in one constant buffer.
        void setConstants(ShaderStage stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                          uint32 count) override;

        void addTriangle(const Triangle& triangle, const Color colours[3]) override;
        void addTriangle(const Triangle& triangle, const Color& colour) override;
        void addLine(const Float2& begin, const Float2& end, float32 thickness, const Color colours[2]) override;
        void addRect(const FloatRect& rect, const Color colours[4]) override;
        void addRect(const FloatRect& rect, const Color& colour) override;
        void addRectFrame(const FloatRect& inner, float32 thickness, const Color& colour) override;
        void addCircle(const Float2& centre, float32 r, uint32 mode, const Color& colour) override;
        void addCircleFrame(const Float2& centre, float32 innerRadius, float32 thickness,
                            const Color& colour) override;
        void addCirclePie(const Float2& centre, float32 r, float32 startAngle, float32 angle,
                          const Color& colour) override;
        void addCircleArc(const Float2& centre, float32 innerRadius, float32 startAngle, float32 angle,
                          float32 thickness, const Color& colour) override;
        void addEllipse(const Float2& centre, float32 a, float32 b, const Color& colour) override;
        void addEllipseFrame(const Float2& centre, float32 a, float32 b, float32 thickness,
                             const Color& colour) override;
        void addQuad(const Float2 p[4], const Color colours[4]) override;
        void addQuad(const Float2 p[4], const Color& colour) override;
        // ShapeBatchWriter::addLineString() writes two vertices per remaining point and six
        // indices per segment. Three points without a sharp join give 6 vertices and 12 indices
        // when open; closed, the extra segment back to the start makes it 18 indices on the same 6
        // vertices. A null pointer or fewer than two points records nothing.
        void addLineString(const Vec2* points, uint16 count, const Optional<Float2>& offset, float32 thickness,
                           const Color& colour, bool closed) override;
        void addPolygonTransformed(const std::vector<const Vec2*>& points, float32 s, float32 c, const Float2& offset,
                                   const std::vector<uint32>& indices, const Color* colours,
                                   uint32 colourMode) override;
        void addPolygonTransformed(const std::vector<Vec2>& points, float32 s, float32 c, const Float2& offset,
                                   const std::vector<uint32>& indices, const Color* colours,
                                   uint32 colourMode) override;
        void addPolygon(const std::vector<const Vec2*>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override;
        void addPolygon(const std::vector<Vec2>& points, const Optional<Float2>& offset,
                        const std::vector<uint32>& indices, const Color* colours, uint32 colourMode) override;
        void addTexturedQuad(const Texture& texture, const Float2 p[4], const FloatRect& uv,
                             const Color& colour) override;
        void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                             const Color& colour) override;
        void addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 start, uint32 count,
                            const Optional<Float2>& offset, const Optional<Color>& colour) override;
        void addSprite(const Optional<Texture>& texture, const Sprite& sprite, const Optional<Float2>& offset,
                       const Optional<Color>& colour) override;

        // Usable once init() has loaded the engine textures, as is the box shadow texture.
        const Texture& getCircleTexture() override { return m_circleTexture; }
        const Texture& getBoxShadowTexture() override { return m_boxShadowTexture; }

        const TransformStack& getTransformStack() override { return m_transforms; }
        // Replacing the stack changes the combined matrix, so the list has to learn of it as well
        // (see recordTransform).
        void setTransformStack(const TransformStack& stack) override;

        void saveState() override;
        void applyDefaultState() override;
        void restoreState() override;

        // What the frame has recorded so far (tests read the list and the batches).
        const Renderer2DCommandList& commands() const noexcept { return m_commands; }
        const Renderer2DBatchBuffer& batches() const noexcept { return m_batches; }
        // Dereferences m_gpu without a check, so call it only once the buffers have been created.
        Renderer2DGpuBuffers& gpuBuffers() noexcept { return *m_gpu; }
        // Draw calls of the last flush.
        int32 lastDrawCalls() const noexcept { return m_lastDrawCalls; }
        // The frame's list and batches go without drawing, as a flush leaves them; the textures
        // the frame used are released.
        void dropFrame();

        // A texture as the recorder keeps it: its id, a copy that keeps it alive, and whether
        // it is single-channel.
        static Renderer2DResourceRef TextureRef(const Texture& texture);

    private:
        // The state one flush carries from command to command. It is passed by reference through
        // the replay functions and defined in the implementation file, so it leaves nothing behind
        // in the renderer's own members.
        struct Replay;

        const Renderer2DResourceRef& drawTextureRef(const Texture& texture);
        // The target a reset starts from: the render-target set's back buffer, whose draws go
        // into the scene (the null texture while there is no render-target set).
        const Renderer2DResourceRef& frameTarget();
        // The list stores the combined matrix, not the stack. Code that changes m_transforms must
        // call this before the next draw is recorded, or that draw replays under the previous
        // matrix.
        void recordTransform() { m_commands.pushTransform(m_transforms.combined()); }
        bool loadEngineTextures();
        void writeConstants(const Replay& replay);

        // The frame's replay, one function per command kind.
        Replay beginReplay();
        // Commands have to run in recorded order, because a draw takes its states, textures and
        // target from the commands before it.
        void replayCommand(Replay& replay, const Renderer2DCommand& command);
        void uploadBatch(Replay& replay);
        // count is in indices, not triangles: a polyline of three segments is recorded as 18.
        void drawIndexed(Replay& replay, uint32 count);
        // Shares its name with the public call, which only records; the Replay argument selects
        // this one, which draws.
        void drawGeneratedQuads(Replay& replay, uint32 count);
        void replayDepthStencil(Replay& replay, const DepthStencilState& state);
        void bindSceneDepthIfTested(Replay& replay);
        void replaySampler(Replay& replay, ShaderStage stage, const Renderer2DSamplerPayload& payload);
        void replayTexture(Replay& replay, ShaderStage stage, const Renderer2DTexturePayload& payload);
        // Only an id arrives here, so the texture copies kept by the recorder must not be released
        // until the replay is over.
        void replayRenderTarget(Replay& replay, uint32 id);
        void replayVSMode(Replay& replay, uint32 mode);
        void replayPSMode(Replay& replay, uint32 mode);
        void replayConstants(Replay& replay, const Renderer2DConstantsPayload& payload);

        // Plain pointers, null at first: storing them takes no COM reference and destroying the
        // renderer releases none.
        ID3D11Device* m_device = nullptr;
        ID3D11DeviceContext* m_context = nullptr;
        InputLayout m_layout2D;
        InputLayout m_layoutGenerated;
        Texture m_circleTexture;
        Texture m_boxShadowTexture;
        Renderer2DBatchBuffer m_batches;
        std::unique_ptr<Renderer2DGpuBuffers> m_gpu;
        Renderer2DCommandList m_commands;
        // Its shapes end up in m_batches and m_commands, so it stays declared after both: members
        // are constructed in declaration order and destroyed in reverse.
        ShapeBatchWriter m_writer;
        std::unique_ptr<ConstantBufferBase> m_vsConstants;
        // Eight floats make 32 bytes, two 16-byte shader registers. Grow it by four floats at a
        // time, since D3D11 requires constant buffer sizes in multiples of 16 bytes.
        alignas(16) float32 m_vsConstantData[8] = {};
        TransformStack m_transforms;
        // The frame's own target (see frameTarget) and the recorder's reference to it.
        Texture m_renderTarget;
        Renderer2DResourceRef m_frameTarget;
        // A single slot, not a stack, so it cannot hold two saved states at once.
        Optional<Graphics2DState> m_savedState;
        Renderer2DResourceRef m_drawTexture; // the texture of the last textured draw
        int32 m_lastDrawCalls = 0;
    };
}
