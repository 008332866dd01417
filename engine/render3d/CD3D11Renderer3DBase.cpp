/*
 * Holds the parts of the shared renderer base that do not depend on its template arguments, so the
 * renderers use one compiled copy. Setup takes the device, then makes the input layout and the
 * instance rings. While a frame is recorded, a mesh draw first reserves its instance here and only
 * then records its own commands. At flush the common bindings are made before any command is
 * replayed.
 */
#include "engine/render3d/CD3D11Renderer3DBase.hpp"

#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    bool InitRenderer3D(ID3D11Device*& device, ID3D11DeviceContext*& context, InputLayout& layout,
                        const std::vector<InputElementDesc>& elements, uint32 layoutVS, InstanceBuffer& instances)
    {
        // Without a core device both pointers keep the null they were initialised with; beginFlush
        // later tests the context for exactly that.
        if (Core11Device* core = GetGraphics()->getDevice())
        {
            device = core->device();
            context = core->context();
        }
        layout = InputLayout(elements, GetShader()->getBuiltinVS(layoutVS));
        if (layout.isEmpty())
            return false;
        return instances.create(device);
    }

    bool ReserveMeshInstance(InstanceBuffer& instances, Renderer3DCommandList& list, uint32 meshId, uint32 startIndex,
                             uint32& indexCount, const Mat4x4& world, const Float4& colour)
    {
        // Clipping comes first so that an empty range uses up no instance. indexCount is changed
        // in place, and the caller must record the clipped value, not the one it was given.
        if (!ClipIndexRange(GetMesh()->indexCount(meshId), startIndex, indexCount))
            return false;
        Mat4x4* matrix = nullptr;
        Float4* colours = nullptr;
        // The two pointers may be written only after reserve has succeeded; on failure they can
        // still be null.
        if (!instances.reserve(1, list, matrix, colours))
            return false;
        *matrix = world;
        *colours = colour;
        return true;
    }

    int32 SetPixelTexture(Renderer3DCommandList& list, const Optional<Texture>& texture)
    {
        // Nothing is recorded for an absent texture, so slot 0 keeps what it had; the returned 0
        // is what tells the caller to draw untextured.
        if (!texture)
            return 0;
        list.setTexture(1, 0, *texture);
        return 1;
    }

    CameraMatrices CameraMatricesAt(const Camera& camera, double aspectRatio)
    {
        CameraMatrices matrices;
        matrices.viewProjection = camera.viewProjectionMatrix(aspectRatio);
        matrices.inverseViewProjection = camera.inverseViewProjectionMatrix(aspectRatio);
        return matrices;
    }

    bool LightIndexAccepted(uint32 index, std::size_t count, const wchar_t* refusal)
    {
        // Valid indices run from 0 to count - 1: with count 4, index 3 passes and 4 is refused. A
        // count of 0 refuses every index.
        if (index < count)
            return true;
        Log(LogLevel::Error, refusal);
        return false;
    }

    const Light& LightOrOff(std::span<const Light> lights, uint32 index, const wchar_t* refusal)
    {
        // Static because a reference to it is returned and must outlive the call. An accepted
        // index instead gives a reference into the caller's own array, valid only as long as that
        // array.
        static const Light Off{};
        return LightIndexAccepted(index, lights.size(), refusal) ? lights[index] : Off;
    }

    void BeginRenderer3DFlush(ID3D11DeviceContext* context, const InputLayout& layout,
                              const ConstantBufferBase& vertexConstants, const ConstantBufferBase& pixelConstants,
                              const InstanceBuffer& instances)
    {
        // Expects a non-null context, which beginFlush has checked. Both stages use slot 0, but
        // each stage has its own slots, so the two buffers do not displace each other.
        IZarnetShader* shaders = GetShader();
        GetInputLayout()->bind(layout);
        shaders->setConstantBuffer(ShaderStage::VS, 0, vertexConstants);
        shaders->setConstantBuffer(ShaderStage::PS, 0, pixelConstants);
        instances.bind(context);
    }
}
