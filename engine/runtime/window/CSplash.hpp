#pragma once
#include "engine/runtime/window/IZarnetSplash.hpp"
#include "engine/foundation/String.hpp"

#include <atomic>
#include <thread>

namespace zarn
{
    class CSplash final : public IZarnetSplash
    {
    public:
        // The program's splash picture is FILE resource 101; tests name another picture.
        CSplash() = default;
        explicit CSplash(String picturePath) : m_picturePath(std::move(picturePath)) {}
        ~CSplash() override;
        void show() override;
        void close(bool wait) override;

    private:
        String m_picturePath = L"/101";
        std::thread m_thread; // started by show() on the UI thread, joined by close()
        // Set by close() (UI thread) or by the splash thread itself when there is no picture.
        std::atomic<bool> m_stopRequested{ false };
    };
}
