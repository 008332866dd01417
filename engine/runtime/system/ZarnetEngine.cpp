// Construction and destruction of the component registry.
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/audio/CFFT.hpp"
#include "engine/audio/codecs/CMP3.hpp"
#include "engine/audio/CSoundTouch.hpp"
#include "engine/audio/mf/CMF.hpp"
#include "engine/audio/midi/CMidi.hpp"
#include "engine/audio/player/CMediaPlayer.hpp"
#include "engine/audio/speech/CSpeech.hpp"
#include "engine/audio/webcam/CWebcam.hpp"
#include "engine/audio/xaudio2/CXAudio27.hpp"
#include "engine/audio/xaudio2/CXAudio28.hpp"
#include "engine/foundation/CFileMonitor.hpp"
#include "engine/foundation/CLogger.hpp"
#include "engine/foundation/CProfiler.hpp"
#include "engine/graphics/image/CGDIPlus.hpp"
#include "engine/graphics/cursor/CCursor.hpp"
#include "engine/graphics/font/CFont.hpp"
#include "engine/graphics/gui/CGUI.hpp"
#include "engine/graphics/d3d11/CD3D11.hpp"
#include "engine/graphics/detection/CObjectDetection.hpp"
#include "engine/graphics/objects/CD3D11InputLayout.hpp"
#include "engine/graphics/objects/CD3D11Shader.hpp"
#include "engine/graphics/objects/CTextureD3D11.hpp"
#include "engine/graphics/passes/CFullScreenTriangle.hpp"
#include "engine/graphics/passes/CPostEffect.hpp"
#include "engine/graphics/qr/CQR.hpp"
#include "engine/graphics/renderer2d/CD3D11Renderer2D.hpp"
#include "engine/runtime/assets/CAddon.hpp"
#include "engine/runtime/system/CApplicationUtility.hpp"
#include "engine/runtime/assets/CAsset.hpp"
#include "engine/runtime/system/CClipboard.hpp"
#include "engine/runtime/system/CCommandLine.hpp"
#include "engine/runtime/system/CConfig.hpp"
#include "engine/runtime/window/CDialog.hpp"
#include "engine/runtime/assets/CEffect.hpp"
#include "engine/runtime/input/CInput.hpp"
#include "engine/runtime/system/CInternet.hpp"
#include "engine/runtime/devices/CKinectV1.hpp"
#include "engine/runtime/devices/CKinectV2.hpp"
#include "engine/runtime/window/CMessageBox.hpp"
#include "engine/runtime/system/CNotifier.hpp"
#include "engine/runtime/system/CSIMD.hpp"
#include "engine/runtime/window/CSplash.hpp"
#include "engine/runtime/system/CSystem.hpp"
#include "engine/runtime/devices/CTobiiEyeX.hpp"
#include "engine/runtime/window/CWindow.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"
#include "engine/render3d/CD3D11DeferredRenderer.hpp"
#include "engine/render3d/CD3D11ForwardRenderer.hpp"
#include "engine/render3d/CD3D11ShadowRenderer.hpp"
#include "engine/render3d/CMeshD3D11.hpp"
#include "engine/render3d/CModel.hpp"
#include "engine/render3d/CPrimitive.hpp"

#include <windows.h>

namespace zarn
{
    // Constant-initialised, so static initialisers in other source files already read null here,
    // whatever order they run in. The constructor's last statement sets it and the destructor's
    // last statement clears it.
    ZarnetEngine* g_engine = nullptr;

    namespace
    {
        // The sound back end: XAudio2 2.8 when its library is present, else 2.7.
        IZarnetSound* CreateSoundBackEnd()
        {
            // A null handle selects the 2.7 class below, with no test of whether 2.7 itself is
            // present.
            if (HMODULE library = LoadSystemLibrary(L"xaudio2_8.dll"))
            {
                // The handle has done its work as a presence test, so its reference is given back
                // before the object is made. Nothing here keeps the library loaded for CXAudio28.
                FreeLibrary(library);
                return new CXAudio28();
            }
            return new CXAudio27();
        }

        // Takes the slot by reference so that the member itself becomes null, not a copy of it.
        // The delete goes through an interface pointer, so the interface must be a complete type
        // here and have a virtual destructor, as IZarnetSystem has; otherwise the concrete class's
        // destructor would not run. ZarnetEngine.hpp only forward-declares the interfaces, so
        // their definitions must come from the includes above.
        template <class Component>
        void Destroy(Component*& slot)
        {
            delete slot;
            // Nulled after the delete: while the component's destructor runs its own slot still
            // holds the old address, and teardown code that tests the slot later finds null.
            slot = nullptr;
        }
    }

    // g_engine stays null while these lines run, so a component's constructor must not call an
    // accessor such as GetLogger(). Look-ups of other components belong in a later init(), the way
    // CDialog::init() fetches the window. A new component takes its line at the place its member
    // has in the struct, and its Destroy line at the mirrored place in the destructor.
    ZarnetEngine::ZarnetEngine()
    {
        commandLine = new CCommandLine();
        config = new CConfig();
        logger = new CLogger();
        system = new CSystem();
        splash = new CSplash();
        fileMonitor = new CFileMonitor();
        simd = new CSIMD();
        gdiPlus = new CGDIPlus();
        objectDetection = new CObjectDetection();
        qr = new CQR();
        soundTouch = new CSoundTouch();
        mf = new CMF();
        mp3 = new CMP3();
        fft = new CFFT();
        internet = new CInternet();
        network = new CNetwork();
        midi = new CMidi();
        window = new CWindow();
        notifier = new CNotifier();
        messageBox = new CMessageBox();
        clipboard = new CClipboard();
        dragdrop = new CDragdrop();
        dialog = new CDialog();
        profiler = new CProfiler();
        speech = new CSpeech();
        ime = new CIME();
        input = new CInput();
        kinectV1 = new CKinectV1();
        kinectV2 = new CKinectV2();
        tobiiEyeX = new CTobiiEyeX();
        // The one slot whose concrete class depends on the machine: code that uses it must keep to
        // IZarnetSound and assume neither XAudio2 version.
        sound = CreateSoundBackEnd();
        mediaPlayer = new CMediaPlayer();
        graphics = new CD3D11();
        texture = new CTextureD3D11();
        shader = new CD3D11Shader();
        inputLayout = new CD3D11InputLayout();
        renderer2D = new CD3D11Renderer2D();
        fullScreenTriangle = new CFullScreenTriangle();
        font = new CFont();
        gui = new CGUI();
        cursor = new CCursor();
        webcam = new CWebcam();
        mesh = new CMeshD3D11();
        primitive = new CPrimitive();
        model = new CModel();
        deferredRenderer = new CD3D11DeferredRenderer();
        forwardRenderer = new CD3D11ForwardRenderer();
        shadowRenderer = new CD3D11ShadowRenderer();
        postEffect = new CPostEffect();
        effect = new CEffect();
        asset = new CAsset();
        applicationUtility = new CApplicationUtility();
        addon = new CAddon();
        // Last, so that the accessors cannot reach a half-filled record: once g_engine is set,
        // slots 0 to 52 are filled.
        g_engine = this;
    }

    // Consumers go before the components they use: slot N is destroyed while slots 0 to N-1 still live.
    ZarnetEngine::~ZarnetEngine()
    {
        // g_engine stays set during these deletes, so a component's destructor can still look up
        // the lower slots. The order rests on these lines alone: the members are raw pointers, and
        // their declaration order deletes nothing.
        Destroy(addon);
        Destroy(applicationUtility);
        Destroy(asset);
        Destroy(effect);
        Destroy(postEffect);
        Destroy(shadowRenderer);
        Destroy(forwardRenderer);
        Destroy(deferredRenderer);
        Destroy(model);
        Destroy(primitive);
        Destroy(mesh);
        Destroy(webcam);
        Destroy(cursor);
        Destroy(gui);
        Destroy(font);
        Destroy(fullScreenTriangle);
        Destroy(renderer2D);
        Destroy(inputLayout);
        Destroy(shader);
        Destroy(texture);
        Destroy(graphics);
        Destroy(mediaPlayer);
        Destroy(sound);
        Destroy(tobiiEyeX);
        Destroy(kinectV2);
        Destroy(kinectV1);
        Destroy(input);
        Destroy(ime);
        Destroy(speech);
        Destroy(profiler);
        Destroy(dialog);
        Destroy(dragdrop);
        Destroy(clipboard);
        Destroy(messageBox);
        Destroy(notifier);
        Destroy(window);
        Destroy(midi);
        Destroy(network);
        Destroy(internet);
        Destroy(fft);
        Destroy(mp3);
        Destroy(mf);
        Destroy(soundTouch);
        Destroy(qr);
        Destroy(objectDetection);
        Destroy(gdiPlus);
        Destroy(simd);
        Destroy(fileMonitor);
        Destroy(splash);
        Destroy(system);
        // The logger outlasts slots 3 to 52, whose destructors can still reach it through
        // GetLogger(). When config and commandLine go, the logger slot is already null.
        Destroy(logger);
        Destroy(config);
        Destroy(commandLine);
        // From here on an accessor would dereference null, which is why late code has to test
        // g_engine before the slot.
        g_engine = nullptr;
    }
}
