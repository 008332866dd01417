#pragma once
// The recorder of the 3D renderers: fixed-size commands, state setters that skip unchanged values,
// consecutive identical draws merged into one instanced draw, and the handles the commands name
// kept alive until the next reset. A renderer with commands of its own numbers the shared ones its
// own way (Renderer3DCodes). Main thread only; nothing reaches the device here.

#include <array>
#include <cstring>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/d3d11/RenderState.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/render3d/Math3D.hpp"
#include "engine/render3d/Mesh.hpp"

namespace zarn
{
    enum class Renderer3DCommandType : uint32
    {
        Begin = 0,
        UploadInstances = 1,
        SetCamera = 2,
        SetMesh = 3,
        DrawInstances = 4,
        SetBlendState = 5,
        SetRasterizerState = 6,
        SetDepthStencilState = 7,
        SetStencilValue = 8,
        SetScissorRect = 9,
        SetVSSampler = 10,
        SetPSSampler = 11,
        SetVSTexture = 12,
        SetPSTexture = 13,
        SetVSMode = 14,
        SetPSMode = 15,
        SetCustomVS = 16,
        SetCustomPS = 17,
        SetConstants = 18,
    };

    // 16 bytes of payload read as four words, a Rect, a state key or a byte, then the type.
    struct Renderer3DCommand
    {
        uint32 w[4] = {};
        Renderer3DCommandType type = Renderer3DCommandType::Begin;
        uint32 unused = 0;

        template <class T>
        T read() const
        {
            static_assert(sizeof(T) <= sizeof(w));
            T value;
            std::memcpy(&value, w, sizeof(T));
            return value;
        }

        template <class T>
        static Renderer3DCommand Make(Renderer3DCommandType type, const T& value)
        {
            static_assert(sizeof(T) <= sizeof(w));
            Renderer3DCommand c;
            c.type = type;
            std::memcpy(c.w, &value, sizeof(T));
            return c;
        }
    };
    static_assert(sizeof(Renderer3DCommand) == 24);

    // The shader-mode numbers of one renderer's list.
    struct Renderer3DModes
    {
        int32 vsCustom = 1;
        int32 vsUnset = 2;
        int32 psCustom = 2;
        int32 psUnset = 3;
    };

    constexpr uint32 SharedCommandCount = 19;

    // The number a list stores for each shared command type (indexed by the type's value).
    using Renderer3DCodes = std::array<uint32, SharedCommandCount>;

    // The deferred and shadow lists store the shared types as they are.
    constexpr Renderer3DCodes IdentityCodes()
    {
        Renderer3DCodes codes{};
        for (uint32 i = 0; i < SharedCommandCount; ++i)
            codes[i] = i;
        return codes;
    }

    // Clips a draw of count indices from start to a mesh of n indices: false when start lies at
    // or beyond the end, else count is cut to what is left (compared so that nothing wraps).
    inline bool ClipIndexRange(uint32 n, uint32 start, uint32& count)
    {
        if (start >= n)
            return false;
        if (count > n - start)
            count = n - start;
        return true;
    }

    struct alignas(16) ConstantUnit
    {
        float32 v[4];
    };

    class Renderer3DCommandList
    {
    public:
        static constexpr uint32 MaxConstantUnits = 4096;

        // defaultDepthStencil, defaultBlend: the state keys of a fresh list.
        Renderer3DCommandList(const Renderer3DModes& modes, const DepthStencilState& defaultDepthStencil,
                              const BlendState& defaultBlend = BlendState{ 0x22082628 },
                              const Renderer3DCodes& codes = IdentityCodes());

        // Empties the list and records the frame's initial commands.
        void reset();

        // The shared type a stored command stands for; false for a command of the renderer's own.
        bool sharedType(const Renderer3DCommand& c, Renderer3DCommandType& type) const;
        // Whether a stored command is of the shared type.
        bool is(const Renderer3DCommand& c, Renderer3DCommandType type) const { return uint32(c.type) == code(type); }

        void pushCamera(const Camera& camera);
        void setBlendState(const BlendState& state);
        void setRasterizerState(const RasterizerState& state);
        void setDepthStencilState(const DepthStencilState& state);
        void setStencilValue(uint8 value);
        void setScissorRect(const Rect& rect);
        // Stage 0 vertex, 1 pixel; other stages and slots above 7 are ignored.
        void setSamplerState(int32 stage, uint32 slot, const SamplerState& state);
        void setTexture(int32 stage, uint32 slot, const Texture& texture);
        void setMesh(const Mesh& mesh);
        // False (nothing changes) while a custom shader is set already.
        bool setCustomVertexShader(const VertexShader& shader);
        void resetVertexShader();
        bool setCustomPixelShader(const PixelShader& shader);
        void resetPixelShader();
        // Stage 0 vertex, 1 pixel; data 16-byte aligned, count in 16-byte units at most 4096;
        // anything else is ignored.
        void setConstants(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data, uint32 count);
        // Records shader-mode changes and the draw, merging it into the last draw of the same range.
        void pushDraw(uint32 startIndex, uint32 indexCount, int32 vsMode, int32 psMode);
        // A new instance batch begins (recorded by the instance buffer).
        void pushUploadInstances();

        const BlendState& getBlendState() const { return m_blendState; }
        const RasterizerState& getRasterizerState() const { return m_rasterizerState; }
        const DepthStencilState& getDepthStencilState() const { return m_depthStencilState; }
        uint8 getStencilValue() const { return m_stencilValue; }
        const Rect& getScissorRect() const { return m_scissorRect; }
        const std::array<SamplerState, 8>& getSamplerStates(int32 stage) const
        {
            return stage != 0 ? m_psSamplers : m_vsSamplers;
        }

        const std::vector<Renderer3DCommand>& commands() const { return m_commands; }
        const std::vector<Camera>& cameras() const { return m_cameras; }
        const Camera& currentCamera() const { return m_cameras.back(); }
        const std::vector<ConstantUnit>& constantData() const { return m_constantData; }
        const std::vector<ConstantBufferBase>& constantBuffers() const { return m_constantBuffers; }
        int32 vsMode() const { return m_vsMode; }
        int32 psMode() const { return m_psMode; }
        const Renderer3DModes& modes() const { return m_modes; }

    protected:
        uint32 code(Renderer3DCommandType type) const { return m_codes[static_cast<uint32>(type)]; }
        // The reset's first commands (begin, the current camera) and the states after them.
        void resetBegin();
        void resetStates();
        // Records the shader-mode changes a draw needs; true when any was recorded.
        bool selectModes(int32 vsMode, int32 psMode);
        void record(Renderer3DCommandType type, uint32 w0 = 0, uint32 w1 = 0, uint32 w2 = 0, uint32 w3 = 0);
        // A command of the renderer's own, by its stored number.
        void recordOwn(uint32 code, uint32 w0 = 0, uint32 w1 = 0, uint32 w2 = 0, uint32 w3 = 0);
        template <class T>
        void recordOwnValue(uint32 storedCode, const T& value)
        {
            m_commands.push_back(Renderer3DCommand::Make(static_cast<Renderer3DCommandType>(storedCode), value));
        }
        std::vector<Renderer3DCommand>& mutableCommands() { return m_commands; }

    private:
        template <class T>
        void recordValue(Renderer3DCommandType type, const T& value)
        {
            recordOwnValue(code(type), value);
        }
        void recordSampler(Renderer3DCommandType type, uint32 slot, const SamplerState& state);

        Renderer3DCodes m_codes;
        Renderer3DModes m_modes;
        std::vector<Renderer3DCommand> m_commands;
        std::vector<Camera> m_cameras;
        BlendState m_blendState;
        RasterizerState m_rasterizerState{ 0x0F, 0 };
        DepthStencilState m_depthStencilState;
        uint8 m_stencilValue = 0;
        Rect m_scissorRect;
        std::array<SamplerState, 8> m_vsSamplers;
        std::array<SamplerState, 8> m_psSamplers;
        // The textures in the slots: the reset names them again for the next frame, so they stay
        // alive while they are current even when the game drops its last handle.
        std::array<Texture, 8> m_psTextures;
        std::array<Texture, 8> m_vsTextures;
        std::vector<Texture> m_textures;
        int32 m_vsMode = 2;
        int32 m_psMode = 3;
        std::vector<VertexShader> m_vertexShaders;
        std::vector<PixelShader> m_pixelShaders;
        uint32 m_currentMeshId = 0;
        std::vector<Mesh> m_meshes;
        std::vector<ConstantUnit> m_constantData;
        std::vector<ConstantBufferBase> m_constantBuffers;
    };
}
