#pragma once
// The GDI+ component: decodes GIF (first frame, or every frame of an animation) and
// encodes GIF and TIFF to a file or a writer. Pixels are exchanged as 32-bit ARGB, so
// every transfer swaps red and blue.

#include <vector>

#include "engine/foundation/String.hpp"

namespace zarn
{
    class IReader;
    class IWriter;
    class Image;

    class IZarnetGDIPlus
    {
    public:
        // Shuts GDI+ down.
        virtual ~IZarnetGDIPlus() = default;

        // Starts GDI+ and looks the TIFF and GIF encoders up once. False when GDI+ does not start.
        virtual bool init() = 0;

        // The first frame of the GIF that is the reader's whole content, at the size of its
        // logical screen (a smaller frame placed at its offset, the rest transparent). Only a
        // GIF whose blocks pass gifIO::WalkStructure reaches GDI+: other bytes, and GIFs GDI+
        // cannot read, give the empty image with a logged line, as does memory that cannot be
        // had.
        virtual Image decode(IReader& reader) = 0;

        // False without an encoder of the kind or when GDI+ reports a failure; the file is
        // replaced only by a complete encoding (missing folders are created). A GIF that GDI+
        // wrote but that does not decode back is replaced by the engine's own (gifIO::Encode).
        // Memory that cannot be had is logged and gives false.
        virtual bool saveGIF(const String& path, const Image& image) = 0;
        virtual bool encodeGIF(IWriter& writer, const Image& image) = 0;
        virtual bool saveTIFF(const String& path, const Image& image) = 0;
        virtual bool encodeTIFF(IWriter& writer, const Image& image) = 0;

        // Every frame of the file in order, each the logical screen as it shows once the frame
        // is drawn over what the frames before left by their disposal methods (kept, cleared to
        // transparent for the background, or put back as it was before the frame for the
        // previous picture); empty when it cannot be read or its frames together would exceed
        // the frame memory limit. Only a GIF (by its signature) whose blocks pass
        // gifIO::WalkStructure is handed to GDI+; anything else is refused with a logged line,
        // and so is memory that cannot be had.
        virtual std::vector<Image> decodeGIFFrames(const String& path) = 0;
    };
}
