/*
 * Counts frames per second, draw calls per frame and assets created and released over the last 30
 * frames. The counters collect during a frame; endFrame() publishes the draw calls, and
 * checkAssetChurn() both judges the asset window and moves it on, so it belongs once in each
 * frame.
 */
#include <windows.h>
#include <mmsystem.h>
#undef MessageBox

#include "engine/foundation/CProfiler.hpp"

#include <algorithm>
#include <functional>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        constexpr wchar_t WarningText[] =
            L"アセットの生成と破棄を大量に繰り返しています。コードが間違っている可能性があります。"
            L"この動作が意図的であり、アプリを終了させたくない場合は Profiler::EnableWarning() に false "
            L"を設定してください。";

        constexpr wchar_t WarningCaption[] = L"Zarnet アセットエラー";
    }

    void CProfiler::init()
    {
        // The callback keeps a plain pointer to this profiler, which must outlive any call to it.
        GetConfig()->registerKey(L"Profiler.bWarning", L"true",
                                 std::bind_front(&CProfiler::applyWarningSetting, this));
    }

    bool CProfiler::applyWarningSetting(const String& text)
    {
        const Optional<bool> value = ParseBool(text);
        if (!value)
        {
            return false;
        }
        m_warningEnabled = *value;
        return true;
    }

    void CProfiler::updateFPS()
    {
        const uint32 now = currentTime();
        // The unsigned difference stays right when the millisecond clock wraps to 0.
        if (now - m_windowStart < 1000u)
        {
            ++m_frameCounter;
            return;
        }
        m_fps = m_frameCounter;
        // The frame that closes a window is the first of the next. At 100 ms per frame, nine calls
        // raise the counter from 1 to 10 and the tenth publishes 10.
        m_frameCounter = 1;
        m_windowStart = now;
    }

    void CProfiler::endFrame()
    {
        std::copy(std::begin(m_drawCalls), std::end(m_drawCalls), m_lastDrawCalls);
        std::fill(std::begin(m_drawCalls), std::end(m_drawCalls), 0);
    }

    bool CProfiler::checkAssetChurn()
    {
        // A minimum above 0 means that all 30 frames had at least one creation, and likewise one
        // release. A single frame without either keeps the warning away until it has left the
        // window.
        if (m_warningEnabled && *std::min_element(std::begin(m_created), std::end(m_created)) > 0 &&
            *std::min_element(std::begin(m_released), std::end(m_released)) > 0)
        {
            Log(LogLevel::Error, WarningText);
            showWarningBox(WarningText);
            return false;
        }
        // Every frame moves one index up; the oldest drops out and the new frame starts at 0.
        std::copy_backward(std::begin(m_created), std::end(m_created) - 1, std::end(m_created));
        // The ranges overlap with the target further on, so the copy has to run from the end.
        std::copy_backward(std::begin(m_released), std::end(m_released) - 1, std::end(m_released));
        m_created[0] = 0;
        m_released[0] = 0;
        return true;
    }

    uint32 CProfiler::currentTime() const
    {
        return ::timeGetTime();
    }

    void CProfiler::showWarningBox(const String& text)
    {
        ShowPlatformMessageBox(nullptr, text, WarningCaption, MB_OK);
    }
}
