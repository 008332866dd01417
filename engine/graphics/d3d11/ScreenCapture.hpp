#pragma once
// Screenshots, the presented frame in memory and screen recording. Each call only leaves a
// request with the swap chain; the work happens in the next present.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    class Image;
}

namespace zarn::ScreenCapture
{
    // The next present saves the frame to path, the format taken from its extension; an empty
    // path is "<start directory>/Screenshot/yyyyMMdd-HHmmss-SSS.png" at the time of the call.
    void SaveScreenshot(const String& path);
    void SaveScreenshot();

    // The next present keeps the frame in memory only.
    void RequestCurrentFrame();

    // A frame was captured by the latest present.
    bool HasNewFrame();

    // Clears the new-frame flag; the same image is reused by every capture.
    const Image& GetFrame();

    // False while recording, for a side below 1, or when the video writer cannot be opened;
    // an empty path is the default name with ".mp4".
    bool StartRecording(const String& path, const Size& size);
    bool StartRecording(const Size& size);
    void StopRecording();
}
