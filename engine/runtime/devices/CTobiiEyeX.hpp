#pragma once
#include "engine/foundation/Optional.hpp"
#include "engine/runtime/devices/IZarnetTobiiEyeX.hpp"

#include <atomic>

struct HINSTANCE__;

namespace zarn
{
    // A 32-bit word taken by OR-ing in bit 0 until it was clear; held only for a copy.
    class SpinLock
    {
    public:
        void lock() noexcept
        {
            while (m_word.fetch_or(1, std::memory_order_acquire) & 1)
                ;
        }
        void unlock() noexcept { m_word.store(0, std::memory_order_release); }

    private:
        std::atomic<uint32> m_word{ 0 };
    };

    // Stores value into target when it is greater, without losing a greater value another thread
    // stored meanwhile.
    void StoreIfGreater(std::atomic<double>& target, double value) noexcept;

    class CTobiiEyeX final : public IZarnetTobiiEyeX
    {
    public:
        ~CTobiiEyeX() override;
        bool init() override;
        bool connect() override;
        void disconnect() override;
        bool update() override;
        eyex::TX_CONTEXTHANDLE context() const override { return m_context; }
        const eyex::Functions& functions() const override { return m_functions; }
        void setUserPresence(bool present) override;
        void setDisplaySize(double width, double height) override;
        void setScreenBounds(double width, double height) override;
        void setEyePosition(const eyex::EyePositionEventParams& params) override;
        void setGazePoint(const eyex::GazePointEventParams& params) override;
        void setFixation(const eyex::FixationEventParams& params) override;
        bool isAvailable() override;
        bool hasNewData() const override { return m_hasNewData; }
        bool getState(EyeXState& out) override;

    private:
        bool createContext();
        // Releases what a createContext that failed part-way made (contextMade: past txCreateContext).
        void undoContext(bool contextMade);
        // Unregisters the handlers, releases the snapshot and shuts the context down and releases
        // it; false when the shutdown failed (its threads may still call back).
        bool releaseContext();

        HINSTANCE__* m_library = nullptr;
        eyex::Functions m_functions{};
        Optional<bool> m_loaded; // empty: not tried
        double m_scale = 1.0;
        bool m_contextCreated = false;
        bool m_connectionEnabled = false;
        eyex::TX_CONTEXTHANDLE m_context = nullptr;
        // The handler tickets, unregistered before the context goes.
        eyex::TX_TICKET m_connectionTicket = eyex::TX_INVALIDTICKET;
        eyex::TX_TICKET m_eventTicket = eyex::TX_INVALIDTICKET;
        eyex::TX_TICKET m_presenceTicket = eyex::TX_INVALIDTICKET;

        // Written by the library's threads, read by the main thread: atomics, or under their lock.
        std::atomic<bool> m_userPresent{ false };
        SpinLock m_displaySizeLock;
        double m_displaySize[2] = {};
        SpinLock m_screenBoundsLock;
        double m_screenBounds[2] = {};
        SpinLock m_eyePositionLock;
        eyex::EyePositionEventParams m_eyePosition{};
        SpinLock m_gazeLock;
        eyex::GazePointEventParams m_gaze{};
        SpinLock m_fixationLock;
        eyex::FixationEventParams m_fixation{};
        std::atomic<double> m_lastSeenTimestamp{ 0.0 };
        std::atomic<double> m_latestTimestamp{ 0.0 };
        std::atomic<bool> m_presenceChanged{ false };

        // Main thread only.
        bool m_hasNewData = false;
        EyeXState m_state;
    };
}
