/*
 * Records a frame as numbered commands and turns lights and scene parameters into shader
 * constants. Values too large for a command go into side arrays, and the command carries their
 * index, which ApplyForwardLight resolves at replay. The current ambient colour, lights and last
 * scene parameters survive reset, which records them again at the head of the next list. The
 * ambient, layout and viewport setters compare with the current value first, so a repeated value
 * adds no command.
 */
#include "engine/render3d/ForwardCommandList.hpp"

#include <bit>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        using Shared = Renderer3DCommandType;

        // The forward numbers of the shared commands, by shared type.
        constexpr Renderer3DCodes ForwardCodes()
        {
            // Shared and forward numbers differ because the forward list puts its own commands in
            // between. From blend state on the gap is constant: forward SetBlendState is 11, so
            // the shared one must be 5, and SetConstants goes from 18 to 24. A command inserted
            // into that range of one enum alone would shift the rest.
            Renderer3DCodes codes{};
            codes[uint32(Shared::Begin)] = uint32(ForwardCommandType::Begin);
            codes[uint32(Shared::UploadInstances)] = uint32(ForwardCommandType::UploadInstances);
            codes[uint32(Shared::SetCamera)] = uint32(ForwardCommandType::SetCamera);
            codes[uint32(Shared::SetMesh)] = uint32(ForwardCommandType::SetMesh);
            codes[uint32(Shared::DrawInstances)] = uint32(ForwardCommandType::DrawInstances);
            // Blend state to constants keep their order, six places on.
            for (uint32 i = uint32(Shared::SetBlendState); i <= uint32(Shared::SetConstants); ++i)
                codes[i] = i + 6;
            return codes;
        }

        constexpr Renderer3DModes ForwardModes{ ForwardCommandList::CustomMode, ForwardCommandList::UnsetMode,
                                                ForwardCommandList::CustomMode, ForwardCommandList::UnsetMode };

        Float3 ToFloat3(const Vec3& v)
        {
            return { static_cast<float32>(v.x), static_cast<float32>(v.y), static_cast<float32>(v.z) };
        }
    }

    Float4 LinearColor(const ColorF& color)
    {
        const ColorF linear = GammaToLinear(color);
        return { static_cast<float32>(linear.r), static_cast<float32>(linear.g), static_cast<float32>(linear.b),
                 static_cast<float32>(color.a) };
    }

    ForwardLightBlock MakeForwardLightBlock(const Light& light)
    {
        ForwardLightBlock block;
        if (light.type == 0)
            return block;
        block.diffuseColor = { static_cast<float32>(light.color.r), static_cast<float32>(light.color.g),
                               static_cast<float32>(light.color.b), static_cast<float32>(light.color.a) };
        // A directional light leaves type and attenuation at zero, so only its colour and
        // direction set it apart from an off light.
        if (light.type == 1)
        {
            block.position = ToFloat3(light.direction);
            return block;
        }
        block.position = ToFloat3(light.position);
        // The field is an integer but receives the bits of 1.0f (0x3F800000), which is non-zero
        // whether read as an integer or as a float.
        block.type = std::bit_cast<uint32>(1.0f);
        block.attenuation = { static_cast<float32>(light.attenuation.x), static_cast<float32>(light.attenuation.y),
                              static_cast<float32>(light.attenuation.z), 0.0f };
        // Tested after the conversion to float32, so a component that becomes zero there counts as
        // zero.
        if (block.attenuation.x == 0.0f && block.attenuation.y == 0.0f && block.attenuation.z == 0.0f)
            block.attenuation.x = 1.0f;
        return block;
    }

    bool ApplyForwardLight(ForwardVSConstants& constants, const Renderer3DCommand& command,
                           const std::vector<ForwardLightBlock>& blocks)
    {
        // The command carries two indices: w[0] is the light slot in the constants, w[1] the entry
        // in blocks. Both are checked before anything is written.
        const uint32 light = command.w[0];
        const uint32 block = command.w[1];
        if (light >= ForwardLightCount || block >= blocks.size())
        {
            LogOnce(LogLevel::Error, 0x6122, L"ForwardRenderer: 番号が 0 から 3 の外の光源を無視しました。");
            return false;
        }
        constants.lights[light] = blocks[block];
        return true;
    }

    void ApplyForwardScene(ForwardPSConstants& constants, const SceneParameters& parameters)
    {
        constants.fogType = static_cast<uint32>(parameters.fogType);
        for (int i = 0; i < 4; ++i)
            (&constants.fogParam.x)[i] = static_cast<float32>(parameters.fogParam[i]);
        constants.fogColor = LinearColor(parameters.fogColor);
    }

    ForwardCommandList::ForwardCommandList()
        : Renderer3DCommandList(ForwardModes, DepthStencilState::Preset(1), BlendState{ 0x22082629 }, ForwardCodes()),
          m_ambient(LinearColor({ 0.1, 0.1, 0.1, 1.0 }))
    {
        // Slot 0 starts with the default light; the other three stay value-initialised, that is,
        // off.
        m_currentLights[0] = MakeForwardLightBlock(Light::Default());
    }

    void ForwardCommandList::reset()
    {
        resetBegin();
        // Copied before the array is cut down to one entry, so the last scene of the old frame
        // becomes index 0 of the new one.
        const SceneParameters scene = m_sceneParameters.empty() ? SceneParameters{} : m_sceneParameters.back();
        m_sceneParameters.assign(1, scene);
        record(ForwardCommandType::SetSceneParameters, 0);
        recordOwnValue(uint32(ForwardCommandType::SetAmbient), m_ambient);
        m_lightBlocks.clear();
        for (uint32 i = 0; i < ForwardLightCount; ++i)
        {
            // The array was just cleared, so block i belongs to light i here; later changes are
            // appended from index 4 on.
            m_lightBlocks.push_back(m_currentLights[i]);
            record(ForwardCommandType::SetLight, i, i);
        }
        resetStates();
        // Matches neither the mesh layout (1) nor the line layout (2), so the first setLayout with
        // either of them is recorded.
        m_layoutMode = 0;
        m_viewport = Rect(0, 0, m_targetSize.width, m_targetSize.height);
        recordOwnValue(uint32(ForwardCommandType::SetViewport), m_viewport);
        record(ForwardCommandType::UploadInstances);
        record(ForwardCommandType::UploadLines);
    }

    void ForwardCommandList::setLayout(int32 mode)
    {
        if (mode == m_layoutMode)
            return;
        m_layoutMode = mode;
        record(ForwardCommandType::SetLayout, static_cast<uint32>(mode));
    }

    void ForwardCommandList::pushSceneParameters(const SceneParameters& parameters)
    {
        m_sceneParameters.push_back(parameters);
        // Earlier entries stay in place because commands already recorded refer to them by index.
        // The first push after a reset gets index 1.
        record(ForwardCommandType::SetSceneParameters, static_cast<uint32>(m_sceneParameters.size() - 1));
    }

    bool ForwardCommandList::setAmbient(const Float4& linear)
    {
        if (linear == m_ambient)
            return false;
        m_ambient = linear;
        recordOwnValue(uint32(ForwardCommandType::SetAmbient), linear);
        return true;
    }

    bool ForwardCommandList::setLightBlock(uint32 index, const ForwardLightBlock& block)
    {
        if (index >= ForwardLightCount)
            return false;
        // Appended rather than overwritten, so draws recorded earlier keep the light they were
        // recorded with. m_currentLights holds the newest block for the next reset.
        m_lightBlocks.push_back(block);
        record(ForwardCommandType::SetLight, index, static_cast<uint32>(m_lightBlocks.size() - 1));
        m_currentLights[index] = block;
        return true;
    }

    bool ForwardCommandList::setViewport(const Rect& viewport)
    {
        if (viewport == m_viewport)
            return false;
        m_viewport = viewport;
        recordOwnValue(uint32(ForwardCommandType::SetViewport), viewport);
        return true;
    }

    void ForwardCommandList::pushLines(uint32 count)
    {
        std::vector<Renderer3DCommand>& list = mutableCommands();
        // selectModes runs first because it may append commands of its own; only then does back()
        // show whether the last command is still a line draw. Two calls of 2 with nothing in
        // between leave one draw with w[0] = 4.
        if (!selectModes(2, 2) && !list.empty() && ForwardType(list.back()) == ForwardCommandType::DrawLines)
        {
            list.back().w[0] += count;
            return;
        }
        record(ForwardCommandType::DrawLines, count);
    }

    void ForwardCommandList::pushBillboards(uint32 count, int32 psMode)
    {
        selectModes(1, psMode);
        // The class's own record hides the base's, hence the qualified name. This one takes the
        // shared type; the arguments are start index 0, six indices and the instance count.
        Renderer3DCommandList::record(Renderer3DCommandType::DrawInstances, 0, 6, count);
    }

    // This command also ends merging: the next pushLines no longer finds a line draw at the end
    // and starts a new one.
    void ForwardCommandList::pushUploadLines() { record(ForwardCommandType::UploadLines); }
}
