#pragma once

// Components whose subsystems are not built yet: interfaces with only their destructor and
// init(), and inert implementations whose init() succeeds and which do nothing else.
// A subsystem that is built moves its interface into its own header and drops its entry here.

#include "engine/audio/IZarnetFFT.hpp"
#include "engine/foundation/Geometry2D.hpp"
// Built components whose users still reach them through this header.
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
#include "engine/foundation/IZarnetFileMonitor.hpp"
#include "engine/runtime/IZarnetEffect.hpp"

struct IMFMediaEvent;

namespace zarn
{
    class IZarnetGDIPlus
    {
    public:
        virtual ~IZarnetGDIPlus() = default;
        virtual bool init() = 0;
    };

    class IZarnetObjectDetection
    {
    public:
        virtual ~IZarnetObjectDetection() = default;
        virtual bool init() = 0;
    };

    class IZarnetQR
    {
    public:
        virtual ~IZarnetQR() = default;
        virtual bool init() = 0;
    };

    class IZarnetMF
    {
    public:
        virtual ~IZarnetMF() = default;
        virtual bool init() = 0;
    };

    class IZarnetMidi
    {
    public:
        virtual ~IZarnetMidi() = default;
        virtual bool init() = 0;
    };

    class IZarnetSpeech
    {
    public:
        virtual ~IZarnetSpeech() = default;
        virtual bool init() = 0;
    };

    class IZarnetKinectV1
    {
    public:
        virtual ~IZarnetKinectV1() = default;
        virtual bool init() = 0;
        virtual void update() = 0;
    };

    class IZarnetKinectV2
    {
    public:
        virtual ~IZarnetKinectV2() = default;
        virtual bool init() = 0;
        virtual void update() = 0;
    };

    class IZarnetTobiiEyeX
    {
    public:
        virtual ~IZarnetTobiiEyeX() = default;
        virtual bool init() = 0;
        virtual void update() = 0;
    };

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

    class IZarnetMesh
    {
    public:
        virtual ~IZarnetMesh() = default;
        virtual bool init() = 0;
    };

    class IZarnetPrimitive
    {
    public:
        virtual ~IZarnetPrimitive() = default;
        virtual bool init() = 0;
    };

    class IZarnetModel
    {
    public:
        virtual ~IZarnetModel() = default;
        virtual bool init() = 0;
    };

    class IDeferredRenderer
    {
    public:
        virtual ~IDeferredRenderer() = default;
        virtual bool init() = 0;
    };

    class IForwardRenderer
    {
    public:
        virtual ~IForwardRenderer() = default;
        virtual bool init() = 0;
        virtual void setViewport(const Rect& viewport) = 0;
    };

    class IShadowRenderer
    {
    public:
        virtual ~IShadowRenderer() = default;
        virtual bool init() = 0;
    };

    class CGDIPlus final : public IZarnetGDIPlus
    {
    public:
        bool init() override { return true; }
    };

    class CObjectDetection final : public IZarnetObjectDetection
    {
    public:
        bool init() override { return true; }
    };

    class CQR final : public IZarnetQR
    {
    public:
        bool init() override { return true; }
    };

    class CMF final : public IZarnetMF
    {
    public:
        bool init() override { return true; }
    };

    class CMidi final : public IZarnetMidi
    {
    public:
        bool init() override { return true; }
    };

    class CSpeech final : public IZarnetSpeech
    {
    public:
        bool init() override { return true; }
    };

    class CKinectV1 final : public IZarnetKinectV1
    {
    public:
        bool init() override { return true; }
        void update() override {}
    };

    class CKinectV2 final : public IZarnetKinectV2
    {
    public:
        bool init() override { return true; }
        void update() override {}
    };

    class CTobiiEyeX final : public IZarnetTobiiEyeX
    {
    public:
        bool init() override { return true; }
        void update() override {}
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

    class CMeshD3D11 final : public IZarnetMesh
    {
    public:
        bool init() override { return true; }
    };

    class CPrimitive final : public IZarnetPrimitive
    {
    public:
        bool init() override { return true; }
    };

    class CModel final : public IZarnetModel
    {
    public:
        bool init() override { return true; }
    };

    class CD3D11DeferredRenderer final : public IDeferredRenderer
    {
    public:
        bool init() override { return true; }
    };

    class CD3D11ForwardRenderer final : public IForwardRenderer
    {
    public:
        bool init() override { return true; }
        void setViewport(const Rect&) override {}
    };

    class CD3D11ShadowRenderer final : public IShadowRenderer
    {
    public:
        bool init() override { return true; }
    };
}
