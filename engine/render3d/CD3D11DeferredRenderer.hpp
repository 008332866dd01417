#pragma once
// The Direct3D 11 deferred renderer. A back-end header: it brings in the Direct3D 11 declarations.

#include <d3d11.h>
#include <wrl/client.h>

#include <cstddef>

#include "engine/graphics/objects/InputLayout.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/render3d/CD3D11Renderer3DBase.hpp"
#include "engine/render3d/IDeferredRenderer.hpp"
#include "engine/render3d/InstanceBuffer.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

namespace zarn
{
    // pscbLightAccumulation as the lighting shaders read it (6,304 bytes).
    struct alignas(16) LightingPSConstants
    {
        LightBlock lights[MaxLights];
        Float4 ambientColor;
        Float3 cameraPosition;
        uint32 numberOfDirectionalLights = 0;
        uint32 numberOfLights = 0;
        // An orthographic camera's unit viewing direction; zero for a perspective camera.
        Float3 orthographicForward;
        Float4 fogParam;
        uint32 hasShadowLight = 0;
        Float3 shadowLightNormal;
        Mat4x4 lightViewProjection;
        float32 shadowTextureUVDelta[2] = {};
        float32 padding[2] = {};
    };
    static_assert(sizeof(LightingPSConstants) == 6304);
    static_assert(offsetof(LightingPSConstants, ambientColor) == 6144);
    static_assert(offsetof(LightingPSConstants, numberOfLights) == 6176);
    static_assert(offsetof(LightingPSConstants, fogParam) == 6192);
    static_assert(offsetof(LightingPSConstants, lightViewProjection) == 6224);
    static_assert(offsetof(LightingPSConstants, shadowTextureUVDelta) == 6288);

    // vscbLightAccumulation (80 bytes). For an orthographic camera tanHalfFOV and viewAspect
    // scale the clip position to the view bounds and rayOffset moves it to their centre.
    struct alignas(16) LightingVSConstants
    {
        Mat4x4 view;
        float32 tanHalfFOV = 0.0f;
        float32 viewAspect = 0.0f;
        float32 rayOffset[2] = {};
    };
    static_assert(sizeof(LightingVSConstants) == 80);

    // The lighting pass's constants for a camera and target size (the ray fields by the camera's kind).
    LightingVSConstants MakeLightingVSConstants(const Camera& camera, double aspect);

    class CD3D11DeferredRenderer final : public CD3D11Renderer3DBase<IDeferredRenderer>
    {
    public:
        CD3D11DeferredRenderer();
        ~CD3D11DeferredRenderer() override;

        bool init() override;
        bool isEmpty() override { return m_instances.isEmpty(); }
        void flush() override;
        void reset() override { m_list.reset(); }
        void drawLighting(bool shadowAvailable) override;
        void drawFinalize() override;
        void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                      const Mat4x4& world, const ColorF& color) override;
        void resize(int32 width, int32 height) override;
        void setCamera(const Camera& camera) override;
        const Camera& getCamera() override { return m_list.currentCamera(); }
        const CameraMatrices& getMatrices() override { return m_matrices; }
        // A fog type outside 0-4 (no lighting shader of its own) is refused, logged.
        void setSceneParameters(const SceneParameters& parameters) override;
        SceneParameters getSceneParameters() override { return m_sceneParameters; }
        void setAmbientColor(const ColorF& color) override { m_ambientColor = color; }
        ColorF getAmbientColor() override { return m_ambientColor; }
        void setLight(uint32 index, const Light& light) override;
        const Light& getLight(uint32 index) override;
        void setFilterMode(int32 mode) override { m_filterMode = mode; }
        int32 getFilterMode() override { return m_filterMode; }
        void setShadowSettings(const ShadowSettings& settings) override { m_shadowSettings = settings; }

        // For tests: the recorder, the instances and the constants of the last lighting pass.
        const LightingPSConstants& lightingConstants() const { return m_lightingPSData; }
        const LightingVSConstants& lightingVSConstants() const { return m_lightingVSData; }

    private:
        // The window's aspect ratio (the render targets' size); 4:3 before there are targets.
        double aspect() const;
        void updateMatrices(double aspect);
        bool createLightTable();
        void uploadLightTable();

        ConstantBufferBase m_cameraVS;
        ConstantBufferBase m_cameraPS;
        ConstantBufferBase m_lightingVS;
        ConstantBufferBase m_lightingPS;
        ConstantBufferBase m_finalizePS;
        Mat4x4 m_cameraVSData;
        Float4 m_cameraPSData;
        LightingVSConstants m_lightingVSData;
        LightingPSConstants m_lightingPSData;
        Float4 m_finalizePSData;
        // The light blocks again as a shader resource: the lighting shader loops over this
        // buffer, which the device runs far faster than a loop over the constant buffer's array.
        Microsoft::WRL::ComPtr<ID3D11Buffer> m_lightTable;
        Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> m_lightTableView;
        CameraMatrices m_matrices;
        SceneParameters m_sceneParameters;
        ColorF m_ambientColor{ 0.1, 0.1, 0.1, 1.0 };
        LightSlots m_lights{};
        int32 m_filterMode = 1;
        ShadowSettings m_shadowSettings;
    };
}
