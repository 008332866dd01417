#pragma once
// Writes equally sized images as an animated GIF file: open, frames with their
// delays in hundredths of a second, close. Copies share one writer; the last copy
// closes an open writer. Main thread only.

#include <memory>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Image;

    class AnimatedGIFWriter
    {
    public:
        class CAnimatedGIFWriter;

        // Closed; frames will be full frames and dithered.
        AnimatedGIFWriter();

        // Creates the file and writes the header with the looping block. fullFrames encodes
        // every frame whole; otherwise pixels equal to the previous frame's are transparent.
        // False when already open, for a side outside 1..8192, or when the file cannot be
        // written.
        bool open(const String& path, const Size& size, bool fullFrames = true, bool dither = true);

        bool isOpen() const;

        // (0, 0) while closed.
        Size frameSize() const;

        // Frames written since opening.
        uint32 frameCount() const;

        // False while closed, for an image of another size, or when the file refused a byte.
        bool writeFrame(const Image& image, int32 delay);

        // Writes the trailer and closes the file. False when not open, or when any byte of the
        // file could not be written (the writer is closed all the same).
        bool close();

    private:
        std::shared_ptr<CAnimatedGIFWriter> m_impl;
    };
}
