// A Wintab runtime for tests: one tablet whose answers the test sets, the contexts it opened and
// closed, and a queue of packets the test puts in.
#include <windows.h>

#include "tests/platform/devices/doubles/DoubleControl.hpp"

#include <cstring>
#include <deque>
#include <mutex>
#include <set>

using namespace zarn;
using namespace zarn::doubles;

namespace
{
    // Each export holds this for its whole body, so a test can reconfigure or queue packets while
    // another thread polls. It is not recursive: an export that called another would lock it
    // twice.
    std::mutex lock;
    WintabSetup setup;
    WintabRecord record;
    std::deque<wintab::Packet> packets;
    // Handles issued and not yet closed. Reconfiguring leaves this set alone, so a context opened
    // under one setup can still be closed under the next.
    std::set<uintptr_t> open;
    // Only ever counts up, so a closed handle is not issued again and a stale one stays
    // recognisable. Starting above zero keeps the first handles distinct from the null that means
    // failure.
    uintptr_t nextContext = 0x100;
}

extern "C"
{
    // Returns the size of the answer whether or not output is given, so a caller may pass null
    // first to learn the size. Zero means the setup lacks that feature or the query is not
    // modelled.
    __declspec(dllexport) UINT WINAPI WTInfoW(UINT category, UINT index, LPVOID output)
    {
        std::lock_guard guard(lock);
        if (category == wintab::WTI_DEFSYSCTX && index == 0 && setup.hasDefaultContext)
        {
            wintab::LOGCONTEXTW context{};
            wcscpy(context.lcName, L"Default Digitizing");
            context.lcPktData = 0xFFFF; // what a driver offers; the engine picks its own fields
            context.lcBtnDnMask = 0x3;
            context.lcBtnUpMask = 0x1;
            context.lcOutExtX = 1920;
            context.lcOutExtY = 1080;
            if (output)
                std::memcpy(output, &context, sizeof(context));
            return sizeof(context);
        }
        if (category == wintab::WTI_DEVICES && index == wintab::DVC_NPRESSURE && setup.hasPressure)
        {
            const wintab::AXIS axis{ 0, setup.maxPressure, 0, 0 };
            if (output)
                std::memcpy(output, &axis, sizeof(axis));
            return sizeof(axis);
        }
        if (category == wintab::WTI_DEVICES && index == wintab::DVC_ORIENTATION && setup.hasOrientation)
        {
            // The altitude range is symmetric: a maxAltitude of 900 reports -900 to 900.
            const wintab::AXIS axes[3] = { { 0, setup.maxAzimuth, 0, 0 }, { -setup.maxAltitude, setup.maxAltitude, 0, 0 },
                                           { 0, 3600, 0, 0 } };
            if (output)
                std::memcpy(output, axes, sizeof(axes));
            return sizeof(axes);
        }
        return 0;
    }

    __declspec(dllexport) wintab::HCTX WINAPI WTOpenW(HWND window, wintab::LOGCONTEXTW* context, BOOL enable)
    {
        std::lock_guard guard(lock);
        if (context)
            record.lastOpened = *context;
        record.lastWindow = window;
        record.lastEnable = enable;
        // The request is recorded before this check, so a test can inspect a refused open too; the
        // counters below move only on success.
        if (!setup.openSucceeds || !context)
            return nullptr;
        ++record.opens;
        ++record.openContexts;
        const uintptr_t handle = nextContext++;
        open.insert(handle);
        return reinterpret_cast<wintab::HCTX>(handle);
    }

    __declspec(dllexport) BOOL WINAPI WTClose(wintab::HCTX context)
    {
        std::lock_guard guard(lock);
        // erase returns how many handles it removed, so a second close of the same context gives 0
        // and counts as unknown without lowering openContexts.
        if (open.erase(reinterpret_cast<uintptr_t>(context)) == 0)
        {
            ++record.closedUnknown;
            return FALSE;
        }
        ++record.closes;
        --record.openContexts;
        return TRUE;
    }

    __declspec(dllexport) BOOL WINAPI WTQueueSizeSet(wintab::HCTX context, int size)
    {
        std::lock_guard guard(lock);
        return setup.queueSizeSucceeds && open.count(reinterpret_cast<uintptr_t>(context)) && size > 0;
    }

    // Hands over at most one packet however large count is, so draining three packets takes three
    // calls. The queue is shared: whichever open context asks first gets the oldest packet.
    __declspec(dllexport) int WINAPI WTPacketsGet(wintab::HCTX context, int count, LPVOID output)
    {
        std::lock_guard guard(lock);
        if (!open.count(reinterpret_cast<uintptr_t>(context)) || count < 1 || packets.empty())
            return 0;
        std::memcpy(output, &packets.front(), sizeof(wintab::Packet));
        packets.pop_front();
        return 1;
    }

    // Control exports.

    __declspec(dllexport) void ZarnetWintabConfigure(const WintabSetup* newSetup)
    {
        std::lock_guard guard(lock);
        setup = *newSetup;
        // The open count is seeded from the surviving handles: with two left open it starts at 2,
        // and closing both brings it to 0, not -2. The values are positional and must follow the
        // member order of WintabRecord.
        record = WintabRecord{ {}, nullptr, 0, 0, 0, static_cast<int32>(open.size()), 0 };
        packets.clear();
    }

    __declspec(dllexport) void ZarnetWintabQueuePacket(const wintab::Packet* packet)
    {
        std::lock_guard guard(lock);
        // No context need be open; the packet waits until it is fetched or the next configure
        // clears the queue.
        packets.push_back(*packet);
    }

    // Copies a snapshot; reading does not reset the counters.
    __declspec(dllexport) void ZarnetWintabRecord(WintabRecord* out)
    {
        std::lock_guard guard(lock);
        *out = record;
    }
}
