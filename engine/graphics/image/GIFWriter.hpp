#pragma once
// The engine's own GIF89a writer: a stream header (with a looping block for
// animations), then frames, each quantised to its own 256-entry palette by a
// median split that doubles as a k-d tree for the colour search, optionally
// dithered, optionally coded as a difference to the previous frame, compressed
// with LZW, and a trailer.

#include <memory>

#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;
}

namespace zarn::gifIO
{
    // Frame modes: every frame stands alone (disposal 2) ...
    inline constexpr int32 FullFrames = 3;
    // ... or pixels equal to the previous frame's are written transparent (disposal 1).
    inline constexpr int32 DifferenceFrames = 2;

    // The state of one stream. The destination is the caller's.
    struct Writer
    {
        IWriter* destination = nullptr;
        // The last frame as written: r, g, b and the palette index per pixel.
        std::unique_ptr<uint8[]> previousFrame;
        // The frame size given at BeginStream; frames of another size are refused.
        uint32 width = 0;
        uint32 height = 0;
        bool noFrameYet = true;
        // False once the destination refused a byte.
        bool ok = true;
    };

    // Starts a stream on destination: the header (and, for a non-zero delay, the looping
    // block). False, with the writer left unstarted, for a side outside 1..8192, when the
    // frame buffer cannot be had or the header was not written whole.
    bool BeginStream(Writer& writer, IWriter& destination, uint32 width, uint32 height, uint32 delay,
                     int32 indexBits, bool dither);

    // Quantises and writes one frame of width x height RGBA pixels. False when the stream is
    // not started, the size differs from BeginStream's or the destination refused a byte.
    bool WriteFrame(Writer& writer, const uint8* rgba, uint32 width, uint32 height, uint32 delay, int32 frameMode,
                    int32 indexBits, bool dither);

    // Writes the trailer and frees the frame buffer; the destination is not closed. False
    // when not started or when any byte of the stream was refused.
    bool EndStream(Writer& writer);

    // A still GIF: through the GDI+ component, or with the engine's writer into memory and
    // then replacing the file. False for an empty image or a failed write.
    bool Save(const Image& image, const String& path, bool useGDIPlus);

    // The first frame of a GIF as the GDI+ component decodes it; empty without the component.
    Image Decode(IReader& reader);

    // The still GIF the engine's writer makes of image (one frame, mode 1, no dither).
    bool Encode(const Image& image, IWriter& writer);
}
