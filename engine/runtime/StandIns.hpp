#pragma once

// Components whose subsystems are not built yet: interfaces with only their destructor and
// init(), and inert implementations whose init() succeeds and which do nothing else.
// A subsystem that is built moves its interface into its own header and drops its entry here.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/IZarnetFileMonitor.hpp"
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
#include "engine/runtime/IZarnetEffect.hpp"
#include "engine/runtime/IZarnetKinectV1.hpp"
#include "engine/runtime/IZarnetTobiiEyeX.hpp"

struct HDROP__;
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

    class IZarnetFFT
    {
    public:
        virtual ~IZarnetFFT() = default;
        virtual bool init() = 0;
    };

    class IZarnetInternet
    {
    public:
        virtual ~IZarnetInternet() = default;
        virtual bool init() = 0;
    };

    class IZarnetNetwork
    {
    public:
        virtual ~IZarnetNetwork() = default;
        virtual bool init() = 0;
    };

    class IZarnetMidi
    {
    public:
        virtual ~IZarnetMidi() = default;
        virtual bool init() = 0;
    };

    class IZarnetClipboard
    {
    public:
        virtual ~IZarnetClipboard() = default;
        virtual bool init() = 0;
    };

    class IZarnetDragdrop
    {
    public:
        virtual ~IZarnetDragdrop() = default;
        virtual bool init() = 0;
        virtual void onDropFiles(HDROP__* drop) = 0;
    };

    class IZarnetSpeech
    {
    public:
        virtual ~IZarnetSpeech() = default;
        virtual bool init() = 0;
    };

    class IZarnetIME
    {
    public:
        virtual ~IZarnetIME() = default;
        virtual bool init() = 0;
        virtual void onStartComposition() = 0;
    };

    class IZarnetKinectV2
    {
    public:
        virtual ~IZarnetKinectV2() = default;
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

    // Watches nothing: every file gets id 0, which never reports a change.
    class CFileMonitor final : public IZarnetFileMonitor
    {
    public:
        bool init() override { return true; }
        uint32 create(const String&) override { return 0; }
        void release(uint32) override {}
        void update() override {}
        bool hasChanged(uint32) override { return false; }
        FileChange retrieveAction(uint32) override { return FileChange::None; }
        String path(uint32) override { return String(); }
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

    class CFFT final : public IZarnetFFT
    {
    public:
        bool init() override { return true; }
    };

    class CInternet final : public IZarnetInternet
    {
    public:
        bool init() override { return true; }
    };

    class CNetwork final : public IZarnetNetwork
    {
    public:
        bool init() override { return true; }
    };

    class CMidi final : public IZarnetMidi
    {
    public:
        bool init() override { return true; }
    };

    class CClipboard final : public IZarnetClipboard
    {
    public:
        bool init() override { return true; }
    };

    class CDragdrop final : public IZarnetDragdrop
    {
    public:
        bool init() override { return true; }
        void onDropFiles(HDROP__*) override {}
    };

    class CSpeech final : public IZarnetSpeech
    {
    public:
        bool init() override { return true; }
    };

    class CIME final : public IZarnetIME
    {
    public:
        bool init() override { return true; }
        void onStartComposition() override {}
    };

    class CKinectV2 final : public IZarnetKinectV2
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
