#pragma once
// The profiler component. Everything runs on the main thread; the counters are plain integers.

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    class CProfiler : public IZarnetProfiler
    {
    public:
        // Frames of the asset-churn window.
        static constexpr int32 ChurnFrames = 30;

        void init() override;
        void updateFPS() override;
        void endFrame() override;
        int32 fps() const override { return m_fps; }
        void reportAssetCreation() override { ++m_created[0]; }
        void reportAssetRelease() override { ++m_released[0]; }
        bool checkAssetChurn() override;
        const DrawCallCounts& drawCallStats() const override { return m_lastDrawCalls; }
        int32 addDeferredDrawCalls(int32 n) override { return add(Deferred, n); }
        int32 addForwardDrawCalls(int32 n) override { return add(Forward, n); }
        int32 add2DDrawCalls(int32 n) override { return add(TwoD, n); }
        int32 addFullScreenDrawCalls(int32 n) override { return add(FullScreen, n); }

    protected:
        // The millisecond clock (timeGetTime).
        virtual uint32 currentTime() const;

        // The modal warning box on the calling thread (answered in place of the user where
        // nobody is there to answer it).
        virtual void showWarningBox(const String& text);

    private:
        enum Renderer
        {
            Deferred,
            Forward,
            TwoD,
            FullScreen,
        };

        int32 add(Renderer renderer, int32 n)
        {
            m_drawCalls[renderer] += n;
            return n;
        }

        bool applyWarningSetting(const String& text);

        int32 m_frameCounter = 1;
        int32 m_fps = 0;
        uint32 m_windowStart = 0;
        bool m_warningEnabled = true;
        // Index 0 the current frame, 1 to 29 the frames before it.
        int32 m_created[ChurnFrames] = {};
        int32 m_released[ChurnFrames] = {};
        DrawCallCounts m_lastDrawCalls = {};
        DrawCallCounts m_drawCalls = {};
    };
}
