#pragma once
// The request channel between the main thread and the UI thread: the main thread posts a request
// code and polls for the answer; the UI thread serves the request once per round of its loop.

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    namespace NotifierRequest
    {
        constexpr int32 None = 0;
        constexpr int32 MessageBox = 1;
        constexpr int32 OpenFile = 2;
        constexpr int32 SaveFile = 3;
        constexpr int32 ChooseColor = 4;
        constexpr int32 SelectFolder = 5;
        constexpr int32 ChooseFont = 6;
    }

    class IZarnetNotifier
    {
    public:
        virtual ~IZarnetNotifier() = default;
        // Main thread: result = 0, code = code, then pending = true.
        virtual void post(int32 code) = 0;
        // UI thread: the waiting request's code, 0 when none.
        virtual int32 pendingRequest() = 0;
        // UI thread: code = 0, result = value, then pending = false.
        virtual void complete(int32 value) = 0;
        // Main thread: none while the request is pending, else the answer.
        virtual Optional<int32> poll() = 0;
    };

    // Main thread: posts the request and polls every 25 ms until the UI thread has answered it.
    // The requester's inputs must be stored before the call; its answer fields are readable after.
    int32 AwaitUIThread(int32 code);

    // UI thread, once per round of its loop: serves at most one pending request.
    void ServeUIThreadRequest();
}
