// The system component: the start-up order of the engine and the per-frame update.
#include <windows.h>
#include <objbase.h>
#undef GetCommandLine

#include "engine/runtime/system/CSystem.hpp"
#include "engine/runtime/system/ExitEventWord.hpp"
#include "engine/audio/codecs/IZarnetMP3.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"
#include "engine/audio/xaudio2/IZarnetSound.hpp"
#include "engine/runtime/window/IZarnetDialog.hpp"
#include "engine/runtime/input/IZarnetInput.hpp"
#include "engine/runtime/window/IZarnetSplash.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/input/Input.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/runtime/system/IZarnetSIMD.hpp"
#include "engine/foundation/DateTime.hpp"
#include "engine/foundation/INIReader.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/font/IZarnetFont.hpp"


namespace zarn
{
    namespace
    {
        // The exit-event word: written by the window procedure (UI thread) and System::Exit,
        // taken by the main thread's exit check.
        ExitEventWord g_exitEvents;

        String NowText()
        {
            return DateTime::Now().format(L"yyyy/M/d HH:mm:ss");
        }

        // A boolean read straight from the configuration file; `missing` when absent or not a boolean.
        bool ConfigFlag(const wchar_t* key, bool missing)
        {
            const Optional<bool> value = GetConfig()->ini().getOpt(key);
            return value ? *value : missing;
        }
    }

    // CoUninitialize has to balance a successful CoInitializeEx only; a call after a failed one
    // would upset the thread's COM count.
    CSystem::~CSystem()
    {
        if (comInitialised)
            CoUninitialize();
        Log(LogLevel::Info, L"エンジンを終了しました。");
        Log(LogLevel::Info, NowText());
    }

    // Must succeed before the first update(): the state set at its end is what makes that update
    // show the window. On failure the state isn't advanced and the caller gets false.
    bool CSystem::init()
    {
        Log(LogLevel::Info, L"アプリケーションを開始します。");
        Log(LogLevel::Info, NowText());
        Log(LogLevel::Info, L"エンジンを初期化します。");
        Log(LogLevel::Info, L"Zarnet Engine version August 2016 v2 (x86)");

        // Components made on this thread are used from the main thread: multithreaded apartment.
        comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));

        if (!initComponents())
            return false;
        pacer_ = FramePacer(FramePacer::DisplayRefreshInterval());

        state = Initialised;
        Log(LogLevel::Info, L"エンジンの初期化が完了しました。");
        return true;
    }

    // The start-up order; a mandatory component that fails ends the start at once.
    bool CSystem::initComponents()
    {
        ZarnetEngine& engine = *g_engine;
        if (!engine.fileMonitor->init())
            return false;
        // Loads the configuration file first, since the splash and sound flags below are read from
        // it. The SIMD component registers its settings here too.
        engine.config->init();
        if (ConfigFlag(L"Window.bDisplaySplash", true))
            engine.splash->show();
        engine.simd->init();
        if (!engine.gdiPlus->init())
            return false;
        // Missing Media Foundation ends the start, although it is logged only as a warning.
        if (!engine.mf->init())
        {
            Log(LogLevel::Warning, L"Media Foundation に対応していないため AAC / WMA オーディオファイルを読み込めません。");
            return false;
        }
        engine.mp3->init();
        engine.fft->init();
        if (!engine.window->init())
        {
            Log(LogLevel::Error, L"ウィンドウの初期化でエラーが発生しました。");
            return false;
        }
        // These come after the window has been created; the clipboard, IME and drag-and-drop
        // classes each keep a window handle.
        engine.clipboard->init();
        engine.dialog->init();
        engine.ime->init();
        engine.dragdrop->init();
        engine.cursor->init();
        engine.profiler->init();
        engine.input->init();
        engine.kinectV1->init();
        engine.kinectV2->init();
        // With this flag set, a machine without a working sound device can still start; by default
        // a sound failure ends the start.
        const bool ignoreSoundError = ConfigFlag(L"Sound.bIgnoreError", false);
        if (!engine.sound->init())
        {
            if (!ignoreSoundError)
                return false;
            Log(LogLevel::Warning, L"サウンドデバイスは使用できません。");
        }
        // The && chain keeps this order and stops at the first failure, so graphics is up before
        // fonts, GUI and effects are started.
        return engine.mediaPlayer->init()
            && engine.graphics->init()
            && engine.font->init()
            && engine.gui->init()
            && engine.effect->init();
    }

    // Only records the event and returns; the application ends when a later update() finds it in
    // checkExitEvents().
    void CSystem::exit()
    {
        g_exitEvents.report(ExitEvent::ExitCalled);
    }

    void CSystem::reportEvent(uint32 bits)
    {
        g_exitEvents.report(bits);
    }

    // GUI, cursor and debug text go over the game's frame with the default 2D state; the game's
    // own state and its whole cursor-transform stack are put back afterwards, so that a push
    // before the update can be popped after it.
    void CSystem::drawOverlays(bool keepFrame)
    {
        ZarnetEngine& engine = *g_engine;
        engine.renderer2D->saveState();
        const TransformStack cursorTransforms = engine.input->getCursorTransformStack();
        engine.renderer2D->applyDefaultState();
        engine.input->setCursorTransform(Mat3x2::Identity());
        // With a kept frame the GUI and cursor are already in the picture, so repeated
        // update(true) calls must not process or draw them a second time.
        if (state != OverlayDrawn)
        {
            engine.gui->update();
            engine.gui->draw();
            engine.cursor->drawCustom();
        }
        // An update that ends the frame draws this text even if the GUI was drawn earlier. A
        // keeping update draws it only the first time, after which OverlayDrawn blocks it until a
        // frame is ended.
        if (!keepFrame || state != OverlayDrawn)
        {
            engine.applicationUtility->draw();
            state = OverlayDrawn;
        }
        engine.renderer2D->restoreState();
        engine.input->setCursorTransformStack(cursorTransforms);
    }

    // Finishes the frame drawn since the last call, then prepares the next one; false tells the
    // caller to leave its main loop. With keepFrame the picture isn't cleared and the frame isn't
    // counted, so the same image can be shown again while waiting.
    bool CSystem::update(bool keepFrame)
    {
        ZarnetEngine& engine = *g_engine;
        // The first call has no finished frame to present, so it only reveals the window and
        // closes the splash.
        if (state == Initialised)
        {
            // The window appears only with the first frame.
            engine.window->show();
            engine.splash->close(true);
            state = Running;
            // The clear further down is skipped for a kept frame, so the first frame is cleared
            // here; either way it is cleared once.
            if (keepFrame)
                engine.graphics->clear();
        }
        else
        {
            drawOverlays(keepFrame);
            if (!engine.graphics->flush())
                return false;
            engine.profiler->endFrame();
            // With a video showing, present() and its pacing are skipped, and the sleep keeps the
            // loop from spinning.
            if (engine.mediaPlayer->isShowingVideo())
                ::Sleep(13); // the video is drawn into the window by the player
            else if (!engine.graphics->present())
                return false;
            else if (paced_)
                pacer_.afterPresent();
        }

        // Leaving OverlayDrawn lets the overlays be drawn again in the new frame.
        if (!keepFrame)
            state = Running;
        engine.profiler->updateFPS();
        if (!keepFrame)
            ++frameCount_;
        // Checked after presenting, so the last frame is still shown before the application ends.
        if (!checkExitEvents())
            return false;
        engine.webcam->update();
        engine.fileMonitor->update();
        engine.asset->update();
        if (!engine.window->update())
            return false;
        if (!engine.profiler->checkAssetChurn())
            return false;
        // Clears for the game's next drawing; a kept frame must stay as it is for the next
        // present.
        if (!keepFrame)
            engine.graphics->clear();
        if (!engine.mediaPlayer->update())
            return false;
        engine.kinectV1->update();
        engine.kinectV2->update();
        engine.tobiiEyeX->update();
        engine.input->update();
        return engine.addon->updateAll();
    }

    // Events outside the mask are dropped every frame; a hit stays in the word, so every later
    // update ends the application again.
    bool CSystem::checkExitEvents()
    {
        // Stored before the early return below, so previousEvents() is also current in frames that
        // don't end the application.
        const ExitEventWord::Check seen = g_exitEvents.check(exitMask);
        previousEvents_ = seen.events;
        const uint32 hit = seen.hit;
        if (hit == 0)
            return true;
        static const struct { uint32 bit; const wchar_t* text; } reasons[] = {
            { ExitEvent::CloseButton, L"System::Update() : ExitEvent CloseButton" },
            { ExitEvent::EscapeKey, L"System::Update() : ExitEvent EscapeKey" },
            { ExitEvent::LeftClick, L"System::Update() : ExitEvent LeftClick" },
            { ExitEvent::RightClick, L"System::Update() : ExitEvent RightClick" },
            { ExitEvent::Unfocus, L"System::Update() : ExitEvent Unfocus" },
            { ExitEvent::AnyKey, L"System::Update() : ExitEvent AnyKey" },
            { ExitEvent::ExitCalled, L"System::Update() : ExitEvent System::Exit() called" },
        };
        // Only the first match in table order is logged: if CloseButton and AnyKey are both hit,
        // the log names CloseButton.
        for (const auto& reason : reasons)
        {
            if (hit & reason.bit)
            {
                Log(LogLevel::Info, reason.text);
                break;
            }
        }
        return false;
    }

    void CSystem::setExitEvent(uint32 mask) { exitMask = mask; }
    uint32 CSystem::previousEvents() { return previousEvents_; }
    int32 CSystem::frameCount() { return frameCount_; }
    void CSystem::resetFrameCount() { frameCount_ = 0; }

    // The splash is closed here as well because the window may go before the first update(), which
    // would otherwise close it.
    void CSystem::closeWindow()
    {
        g_engine->splash->close(true);
        g_engine->window->destroyWindow();
    }

    namespace System
    {
        bool Update() { return GetSystem()->update(false); }

        // Shows what has been drawn so far and holds it until a key is clicked. The loop keeps
        // calling update(true), so window messages, exit events and input are still handled about
        // every 50 ms.
        bool WaitKey()
        {
            if (!GetSystem()->update(true))
                return false;
            for (;;)
            {
                Sleep(50);
                // The key ends the kept frame with a normal update, which counts it and clears for
                // the next one; its result is passed on so that an exit isn't lost.
                if (Input::AnyKeyClicked())
                    return GetSystem()->update(false);
                if (!GetSystem()->update(true))
                    return false;
            }
        }

        // Negative values become 0, since -1 converted to DWORD would be INFINITE. The leading ::
        // is needed, or the function would call itself.
        void Sleep(int32 milliseconds) { ::Sleep(milliseconds < 0 ? 0 : DWORD(milliseconds)); }
        void Exit() { GetSystem()->exit(); }
        void SetExitEvent(uint32 mask) { GetSystem()->setExitEvent(mask); }
        uint32 PreviousEvents() { return GetSystem()->previousEvents(); }
        int32 FrameCount() { return GetSystem()->frameCount(); }
        void ResetFrameCount() { GetSystem()->resetFrameCount(); }
    }
}
