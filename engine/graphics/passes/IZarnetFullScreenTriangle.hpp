#pragma once
// The full-screen triangle passes (registry slot 37): every image-to-image step of the frame
// is one draw of three vertices that the vertex shader makes from the vertex index, with no
// vertex or index buffer. Each pass binds its targets, sets fixed states and picks a pixel
// shader. Main thread only; the passes leave what they bound in place.

#include "engine/foundation/Types.hpp"

struct ID3D11ShaderResourceView;

namespace zarn
{
    class IZarnetFullScreenTriangle
    {
    public:
        virtual ~IZarnetFullScreenTriangle() = default;
        // Keeps the immediate context; cannot fail.
        virtual bool init() = 0;
        // The scene into the back buffer, averaging its samples.
        virtual void resolveToBackBuffer() = 0;
        // The scene into the post-effect source (made at the back buffer's size first); when the
        // source cannot be made, the scene straight into the back buffer.
        virtual void resolveForPostEffect() = 0;
        // The post-effect source into the back buffer through the post effect's pixel shader;
        // nothing unless the resolve before it filled the source.
        virtual void drawPostEffect() = 0;
        // The scene into the 3D composition target, raised to 2.2.
        virtual void resolve2D() = 0;
        // The deferred lighting into the light accumulation, with the caller's vertex and pixel shaders;
        // lightTable (when given) is bound at pixel resource 3 after the pass's own inputs.
        virtual void drawShadowedLighting(ID3D11ShaderResourceView* lightTable = nullptr) = 0;
        // The G-buffer colour and the light accumulation into the composition, caller's shader.
        virtual void drawDeferredComposite() = 0;
        // The 3D composition into the scene: filter mode 0 copies, 1 and others edge-filter.
        virtual void compose3D(uint32 filterMode) = 0;
    };
}
