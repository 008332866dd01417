#pragma once
// The replay every 3D renderer's flush shares: walks the recorded commands in order and sends
// them to the device through the state caches and the shader, texture and mesh components.
// The camera and shader-mode commands are the renderer's own (the hooks).
// A back-end header: it brings in the Direct3D 11 declarations.

#include <functional>

#include "engine/render3d/InstanceBuffer.hpp"
#include "engine/render3d/Renderer3DCommandList.hpp"

namespace zarn
{
    struct Replay3DHooks
    {
        std::function<void(uint32 cameraIndex)> camera;
        std::function<void(int32 mode)> vsMode;
        std::function<void(int32 mode)> psMode;
        // A command of the renderer's own; meshId is the mesh the last mesh command of this
        // replay bound (0 before any). Returns the draw calls it issued.
        std::function<uint32(const Renderer3DCommand& command, uint32 meshId)> other;
    };

    // Returns the number of draw calls issued. The draws of a batch whose upload failed are
    // skipped; the later batches draw their own instances.
    uint32 ReplayCommands(ID3D11DeviceContext* context, const Renderer3DCommandList& list, InstanceBuffer& instances,
                          const Replay3DHooks& hooks);

    // The eight input elements of every mesh draw: the mesh vertex on slot 0, the instance
    // matrix rows on slot 1, the instance colour on slot 2.
    std::vector<InputElementDesc> MeshInputElements();
}
