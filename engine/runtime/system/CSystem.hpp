#pragma once
#include "engine/runtime/system/FramePacer.hpp"
#include "engine/runtime/system/IZarnetSystem.hpp"

namespace zarn
{
    class CSystem final : public IZarnetSystem
    {
    public:
        ~CSystem() override;
        bool init() override;
        void exit() override;
        bool update(bool keepFrame) override;
        void reportEvent(uint32 bits) override;
        void setExitEvent(uint32 mask) override;
        uint32 previousEvents() override;
        void closeWindow() override;
        int32 frameCount() override;
        void resetFrameCount() override;

        // Tests that replay a whole game turn the pacing off: the frames then come as fast as
        // the device presents them. Main thread only.
        void setFramePacing(bool paced) { paced_ = paced; }

    private:
        enum State : int32
        {
            Constructed = 0,
            Initialised = 1,  // no frame shown yet
            Running = 2,      // a frame is being built
            OverlayDrawn = 3, // the overlays are on the frame on screen
        };

        bool initComponents();
        void drawOverlays(bool keepFrame);
        bool checkExitEvents();

        // All fields belong to the main thread, except during init() on the UI thread before it starts.
        uint32 exitMask = ExitEvent::Default;
        uint32 previousEvents_ = 0;
        int32 frameCount_ = 0;
        int32 state = Constructed;
        bool comInitialised = false;
        FramePacer pacer_{ 0 }; // one frame per display refresh, set up by init()
        bool paced_ = true;
    };
}
