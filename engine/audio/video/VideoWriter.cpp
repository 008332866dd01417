// The video writer facade: the codec index picks the AVI or the sink-writer back end.
#include "engine/audio/video/VideoWriter.hpp"

#include "engine/audio/video/AviWriter.hpp"
#include "engine/audio/video/SinkVideoWriter.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    // State behind the facade. open() replaces only the writer it selects, so the other pointer
    // may still hold a closed writer from an earlier open; the queries below go by sinkSelected,
    // not by which pointer is set.
    class VideoWriter::CVideoWriter
    {
    public:
        std::unique_ptr<AviWriter> aviWriter;
        std::unique_ptr<SinkVideoWriter> sinkWriter;
        // Which back end the last open selected.
        bool sinkSelected = false;

        // Sink-writer codecs are 7-11 and, past Motion JPEG, anything higher (as H.264).
        static bool UsesSinkWriter(VideoCodec codec) { return codec > videoCodec::Uncompressed && codec != videoCodec::MotionJPEG; }
    };

    // Copies of a VideoWriter share this one state, so closing or reopening through one copy shows
    // in the others.
    VideoWriter::VideoWriter() : pImpl(std::make_shared<CVideoWriter>()) {}

    bool VideoWriter::open(const String& path, const Size& size, VideoCodec codec, uint32 scale, uint32 rate)
    {
        // Has to come before sinkSelected changes, because close() dispatches on the old choice;
        // afterwards a switch from AVI to the sink would leave the AVI file open.
        close();
        // Codecs 6 and 12 give false and go to AviWriter; 7 and 13 give true and go to
        // SinkVideoWriter.
        pImpl->sinkSelected = CVideoWriter::UsesSinkWriter(codec);
        if (pImpl->sinkSelected)
        {
            // Destroys the old writer before the new one is constructed; assignment alone would
            // build the new one first.
            pImpl->sinkWriter.reset();
            pImpl->sinkWriter = std::make_unique<SinkVideoWriter>();
            // The sink writer takes the codec before the sides, the AVI writer after them. All
            // three are int32, so a swapped order would still compile.
            return pImpl->sinkWriter->open(path, codec, size.width, size.height, scale, rate);
        }
        pImpl->aviWriter.reset();
        pImpl->aviWriter = std::make_unique<AviWriter>();
        return pImpl->aviWriter->open(path, size.width, size.height, codec, scale, rate);
    }

    bool VideoWriter::isOpened() const
    {
        if (pImpl->sinkSelected)
            return pImpl->sinkWriter && pImpl->sinkWriter->isOpened();
        return pImpl->aviWriter && pImpl->aviWriter->isOpened();
    }

    Size VideoWriter::size() const
    {
        if (pImpl->sinkSelected)
            return pImpl->sinkWriter ? pImpl->sinkWriter->size() : Size{};
        return pImpl->aviWriter ? pImpl->aviWriter->size() : Size{};
    }

    bool VideoWriter::write(const Image& image, uint32 frames)
    {
        if (pImpl->sinkSelected)
            return pImpl->sinkWriter && pImpl->sinkWriter->write(image, frames);
        return pImpl->aviWriter && pImpl->aviWriter->write(image, frames);
    }

    bool VideoWriter::close()
    {
        // The writer object is kept after closing, so size() can still ask it.
        if (pImpl->sinkSelected)
            return pImpl->sinkWriter && pImpl->sinkWriter->close();
        return pImpl->aviWriter && pImpl->aviWriter->close();
    }
}
