#pragma once

// Components whose subsystems are not built yet: interfaces with only their destructor and
// init(), and inert implementations whose init() succeeds and which do nothing else.
// A subsystem that is built moves its interface into its own header and drops its entry here.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/IZarnetFileMonitor.hpp"
// Built components whose users still reach them through this header.
#include "engine/audio/IZarnetFFT.hpp"
#include "engine/audio/mf/IZarnetMF.hpp"
#include "engine/graphics/IZarnetGDIPlus.hpp"
#include "engine/graphics/cursor/IZarnetCursor.hpp"
#include "engine/graphics/gui/IZarnetGUI.hpp"
#include "engine/graphics/objects/IZarnetInputLayout.hpp"
#include "engine/graphics/objects/IZarnetShader.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/graphics/passes/IZarnetFullScreenTriangle.hpp"
#include "engine/graphics/passes/IZarnetPostEffect.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/runtime/IZarnetAddon.hpp"
#include "engine/runtime/IZarnetApplicationUtility.hpp"
#include "engine/runtime/IZarnetAsset.hpp"
#include "engine/runtime/IZarnetClipboard.hpp"
#include "engine/runtime/IZarnetEffect.hpp"
#include "engine/runtime/IZarnetKinectV1.hpp"
#include "engine/runtime/IZarnetKinectV2.hpp"
#include "engine/runtime/IZarnetTobiiEyeX.hpp"
#include "engine/render3d/IDeferredRenderer.hpp"
#include "engine/render3d/IShadowRenderer.hpp"
#include "engine/render3d/IZarnetMesh.hpp"
#include "engine/render3d/IZarnetModel.hpp"
#include "engine/render3d/IZarnetPrimitive.hpp"

struct IMFMediaEvent;

namespace zarn
{
    class IZarnetMediaPlayer
    {
    public:
        virtual ~IZarnetMediaPlayer() = default;
        virtual bool init() = 0;
        virtual bool isShowingVideo() = 0;
        virtual bool update() = 0;
        virtual void handleEvent(IMFMediaEvent* event) = 0;
    };

    class IZarnetWebcam
    {
    public:
        virtual ~IZarnetWebcam() = default;
        virtual bool init() = 0;
        virtual void update() = 0;
    };

    class CMediaPlayer final : public IZarnetMediaPlayer
    {
    public:
        bool init() override { return true; }
        bool isShowingVideo() override { return false; }
        bool update() override { return true; }
        void handleEvent(IMFMediaEvent*) override {}
    };

    class CWebcam final : public IZarnetWebcam
    {
    public:
        bool init() override { return true; }
        void update() override {}
    };
}
