/*
 * Lets engine code reach a component through one global pointer while seeing only its interface.
 * The struct owns the objects, its constructor in ZarnetEngine.cpp picks the concrete classes, and
 * the free functions at the end each read one member through g_engine. The accessors check
 * nothing, so a call before construction has finished or after destruction dereferences null. A
 * component appears in five places that are kept in step by hand: forward declaration, member,
 * accessor, constructor and destructor.
 */
#pragma once

// The component registry: every engine component, owned in a fixed slot order.

namespace zarn
{
    // Names alone are enough for the pointers and accessors below, so this header includes no
    // other and a change to an interface does not spread through it. A file that calls a
    // component's methods must include that interface's own header, as CDialog.cpp does with
    // IZarnetWindow.hpp.
    class IZarnetCommandLine;
    class IZarnetConfig;
    class IZarnetLogger;
    class IZarnetSystem;
    class IZarnetSplash;
    class IZarnetFileMonitor;
    class IZarnetSIMD;
    class IZarnetGDIPlus;
    class IZarnetObjectDetection;
    class IZarnetQR;
    class IZarnetSoundTouch;
    class IZarnetMF;
    class IZarnetMP3;
    class IZarnetFFT;
    class IZarnetInternet;
    class IZarnetNetwork;
    class IZarnetMidi;
    class IZarnetWindow;
    class IZarnetNotifier;
    class IZarnetMessageBox;
    class IZarnetClipboard;
    class IZarnetDragdrop;
    class IZarnetDialog;
    class IZarnetProfiler;
    class IZarnetSpeech;
    class IZarnetIME;
    class IZarnetInput;
    class IZarnetKinectV1;
    class IZarnetKinectV2;
    class IZarnetTobiiEyeX;
    class IZarnetSound;
    class IZarnetMediaPlayer;
    class IZarnetGraphics;
    class IZarnetTexture;
    class IZarnetShader;
    class IZarnetInputLayout;
    class IZarnetRenderer2D;
    class IZarnetFullScreenTriangle;
    class IZarnetFont;
    class IZarnetGUI;
    class IZarnetCursor;
    class IZarnetWebcam;
    class IZarnetMesh;
    class IZarnetPrimitive;
    class IZarnetModel;
    class IDeferredRenderer;
    class IForwardRenderer;
    class IShadowRenderer;
    class IZarnetPostEffect;
    class IZarnetEffect;
    class IZarnetAsset;
    class IZarnetApplicationUtility;
    class IZarnetAddon;

    // One owning pointer per slot, each typed as the slot's interface. Slot N is the N-th member.
    // Construction builds the components in slot order and only then publishes the record through
    // g_engine; destruction deletes them from the last slot to the first and clears g_engine.
    struct ZarnetEngine
    {
        // Slots count from 0: commandLine is slot 0, simd is slot 6 and addon is slot 52.
        // Inserting a member in the middle shifts the number of each one after it, and the
        // constructor and destructor lists have to follow. The null initialisers matter while the
        // constructor runs, because slots not yet built then read null and not garbage. A member
        // the constructor does not assign would stay null, and its accessor would return null.
        IZarnetCommandLine* commandLine = nullptr;
        IZarnetConfig* config = nullptr;
        IZarnetLogger* logger = nullptr;
        IZarnetSystem* system = nullptr;
        IZarnetSplash* splash = nullptr;
        IZarnetFileMonitor* fileMonitor = nullptr;
        IZarnetSIMD* simd = nullptr;
        IZarnetGDIPlus* gdiPlus = nullptr;
        IZarnetObjectDetection* objectDetection = nullptr;
        IZarnetQR* qr = nullptr;
        IZarnetSoundTouch* soundTouch = nullptr;
        IZarnetMF* mf = nullptr;
        IZarnetMP3* mp3 = nullptr;
        IZarnetFFT* fft = nullptr;
        IZarnetInternet* internet = nullptr;
        IZarnetNetwork* network = nullptr;
        IZarnetMidi* midi = nullptr;
        // Slot 17, below dialog at slot 22, whose init() asks this component for its handle; the
        // window component is therefore still alive when the dialog component is deleted.
        IZarnetWindow* window = nullptr;
        IZarnetNotifier* notifier = nullptr;
        IZarnetMessageBox* messageBox = nullptr;
        IZarnetClipboard* clipboard = nullptr;
        IZarnetDragdrop* dragdrop = nullptr;
        IZarnetDialog* dialog = nullptr;
        IZarnetProfiler* profiler = nullptr;
        IZarnetSpeech* speech = nullptr;
        IZarnetIME* ime = nullptr;
        IZarnetInput* input = nullptr;
        IZarnetKinectV1* kinectV1 = nullptr;
        IZarnetKinectV2* kinectV2 = nullptr;
        IZarnetTobiiEyeX* tobiiEyeX = nullptr;
        // Holds a CXAudio28 or a CXAudio27, decided while the constructor runs; the pointer's type
        // does not tell which.
        IZarnetSound* sound = nullptr;
        IZarnetMediaPlayer* mediaPlayer = nullptr;
        IZarnetGraphics* graphics = nullptr;
        IZarnetTexture* texture = nullptr;
        IZarnetShader* shader = nullptr;
        IZarnetInputLayout* inputLayout = nullptr;
        IZarnetRenderer2D* renderer2D = nullptr;
        IZarnetFullScreenTriangle* fullScreenTriangle = nullptr;
        IZarnetFont* font = nullptr;
        IZarnetGUI* gui = nullptr;
        IZarnetCursor* cursor = nullptr;
        IZarnetWebcam* webcam = nullptr;
        IZarnetMesh* mesh = nullptr;
        IZarnetPrimitive* primitive = nullptr;
        IZarnetModel* model = nullptr;
        IDeferredRenderer* deferredRenderer = nullptr;
        IForwardRenderer* forwardRenderer = nullptr;
        IShadowRenderer* shadowRenderer = nullptr;
        IZarnetPostEffect* postEffect = nullptr;
        IZarnetEffect* effect = nullptr;
        IZarnetAsset* asset = nullptr;
        IZarnetApplicationUtility* applicationUtility = nullptr;
        IZarnetAddon* addon = nullptr;

        // Runs only the components' constructors. No init() is called here, so a component reached
        // straight after construction exists but has not been started.
        ZarnetEngine();
        ~ZarnetEngine();
        // A copy would own the same 53 components: the second destructor would delete them again,
        // and the first would clear g_engine while the other record was still in use. With the
        // copy operations deleted no move is generated either, so the record stays at the address
        // g_engine holds.
        ZarnetEngine(const ZarnetEngine&) = delete;
        ZarnetEngine& operator=(const ZarnetEngine&) = delete;
    };

    // The process-wide registry: null before construction has finished and after destruction.
    // Written only while no other engine thread runs, so it needs no lock.
    extern ZarnetEngine* g_engine;

    // Slot accessors. Facades call them without testing g_engine; code that may run during
    // teardown tests g_engine and the slot first.
    inline IZarnetCommandLine* GetCommandLine() { return g_engine->commandLine; }
    // The accessors return borrowed pointers: a caller must not delete one or keep it past the
    // registry's destruction. They are inline so that many source files can include this header
    // without duplicate definitions.
    inline IZarnetConfig* GetConfig() { return g_engine->config; }
    inline IZarnetLogger* GetLogger() { return g_engine->logger; }
    inline IZarnetSystem* GetSystem() { return g_engine->system; }
    inline IZarnetSplash* GetSplash() { return g_engine->splash; }
    inline IZarnetFileMonitor* GetFileMonitor() { return g_engine->fileMonitor; }
    inline IZarnetSIMD* GetSIMD() { return g_engine->simd; }
    inline IZarnetGDIPlus* GetGDIPlus() { return g_engine->gdiPlus; }
    inline IZarnetObjectDetection* GetObjectDetection() { return g_engine->objectDetection; }
    inline IZarnetQR* GetQR() { return g_engine->qr; }
    inline IZarnetSoundTouch* GetSoundTouch() { return g_engine->soundTouch; }
    inline IZarnetMF* GetMF() { return g_engine->mf; }
    inline IZarnetMP3* GetMP3() { return g_engine->mp3; }
    inline IZarnetFFT* GetFFT() { return g_engine->fft; }
    inline IZarnetInternet* GetInternet() { return g_engine->internet; }
    inline IZarnetNetwork* GetNetwork() { return g_engine->network; }
    inline IZarnetMidi* GetMidi() { return g_engine->midi; }
    // During teardown this returns null once slot 17 is gone, while GetLogger() still returns a
    // live component, so testing g_engine alone is not enough.
    inline IZarnetWindow* GetWindow() { return g_engine->window; }
    inline IZarnetNotifier* GetNotifier() { return g_engine->notifier; }
    inline IZarnetMessageBox* GetMessageBox() { return g_engine->messageBox; }
    inline IZarnetClipboard* GetClipboard() { return g_engine->clipboard; }
    inline IZarnetDragdrop* GetDragdrop() { return g_engine->dragdrop; }
    inline IZarnetDialog* GetDialog() { return g_engine->dialog; }
    inline IZarnetProfiler* GetProfiler() { return g_engine->profiler; }
    inline IZarnetSpeech* GetSpeech() { return g_engine->speech; }
    inline IZarnetIME* GetIME() { return g_engine->ime; }
    inline IZarnetInput* GetInput() { return g_engine->input; }
    inline IZarnetKinectV1* GetKinectV1() { return g_engine->kinectV1; }
    inline IZarnetKinectV2* GetKinectV2() { return g_engine->kinectV2; }
    inline IZarnetTobiiEyeX* GetTobiiEyeX() { return g_engine->tobiiEyeX; }
    inline IZarnetSound* GetSound() { return g_engine->sound; }
    inline IZarnetMediaPlayer* GetMediaPlayer() { return g_engine->mediaPlayer; }
    inline IZarnetGraphics* GetGraphics() { return g_engine->graphics; }
    inline IZarnetTexture* GetTexture() { return g_engine->texture; }
    inline IZarnetShader* GetShader() { return g_engine->shader; }
    inline IZarnetInputLayout* GetInputLayout() { return g_engine->inputLayout; }
    inline IZarnetRenderer2D* GetRenderer2D() { return g_engine->renderer2D; }
    inline IZarnetFullScreenTriangle* GetFullScreenTriangle() { return g_engine->fullScreenTriangle; }
    inline IZarnetFont* GetFont() { return g_engine->font; }
    inline IZarnetGUI* GetGUI() { return g_engine->gui; }
    inline IZarnetCursor* GetCursor() { return g_engine->cursor; }
    inline IZarnetWebcam* GetWebcam() { return g_engine->webcam; }
    inline IZarnetMesh* GetMesh() { return g_engine->mesh; }
    inline IZarnetPrimitive* GetPrimitive() { return g_engine->primitive; }
    inline IZarnetModel* GetModel() { return g_engine->model; }
    inline IDeferredRenderer* GetDeferredRenderer() { return g_engine->deferredRenderer; }
    inline IForwardRenderer* GetForwardRenderer() { return g_engine->forwardRenderer; }
    inline IShadowRenderer* GetShadowRenderer() { return g_engine->shadowRenderer; }
    inline IZarnetPostEffect* GetPostEffect() { return g_engine->postEffect; }
    inline IZarnetEffect* GetEffect() { return g_engine->effect; }
    inline IZarnetAsset* GetAsset() { return g_engine->asset; }
    inline IZarnetApplicationUtility* GetApplicationUtility() { return g_engine->applicationUtility; }
    // Slot 52 is destroyed first, so this is the first accessor to return null while g_engine is
    // still set.
    inline IZarnetAddon* GetAddon() { return g_engine->addon; }
}
