#pragma once
#include "engine/runtime/system/IZarnetNotifier.hpp"

#include <atomic>

namespace zarn
{
    // The three channel words. The requester's fields are published by the store of pending = true
    // in post(), the answer's by the store of pending = false in complete(); no lock is used.
    class CNotifier final : public IZarnetNotifier
    {
    public:
        void post(int32 code) override;
        int32 pendingRequest() override;
        void complete(int32 value) override;
        Optional<int32> poll() override;

    private:
        std::atomic<bool> m_pending{ false };
        std::atomic<int32> m_code{ 0 };
        std::atomic<int32> m_result{ 0 };
    };
}
