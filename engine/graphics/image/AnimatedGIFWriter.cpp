/*
 * Keeps one GIF encoder and its output file behind an open or closed state, and forwards the
 * public calls to that shared object. A successful open fixes the frame size, the frame mode and
 * the dithering; writeFrame then accepts images of exactly that size, and close ends the stream
 * before it closes the file. Calls made in the wrong state return false and change nothing. After
 * close the same object can be opened again for another file.
 */
#include "engine/graphics/image/AnimatedGIFWriter.hpp"

#include "engine/foundation/BinaryWriter.hpp"
#include "engine/graphics/image/GIFWriter.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    namespace
    {
        // The looping block is written only for a non-zero delay.
        constexpr uint32 StreamDelay = 1;
        // Given to BeginStream and to WriteFrame alike; 8 bits allow colour tables of up to 256
        // entries.
        constexpr int32 IndexBits = 8;
    }

    class AnimatedGIFWriter::CAnimatedGIFWriter
    {
    public:
        // Runs before the members are destroyed, so the encoder and the file are still usable for
        // the trailer. The result is lost here; call close directly to learn whether the file is
        // complete.
        ~CAnimatedGIFWriter() { close(); }

        bool open(const String& path, const Size& size, bool fullFrames, bool dither)
        {
            // These tests come before the file is opened, because opening truncates whatever is at
            // the path. The casts to unsigned are reached only by sides of at least 1.
            if (m_open || size.width < 1 || size.height < 1 || uint32(size.width) > MaxImageSize ||
                uint32(size.height) > MaxImageSize)
            {
                return false;
            }
            if (!m_file.open(path, WriteMode::Truncate))
            {
                return false;
            }
            if (!gifIO::BeginStream(m_encoder, m_file, uint32(size.width), uint32(size.height), StreamDelay, IndexBits,
                                    dither))
            {
                // Leaves the object closed, as m_open is still false, so another open can follow.
                m_file.close();
                return false;
            }
            m_width = size.width;
            m_height = size.height;
            m_frameCount = 0;
            m_fullFrames = fullFrames;
            m_dither = dither;
            m_open = true;
            return true;
        }

        bool isOpen() const { return m_open; }

        Size frameSize() const { return m_open ? Size{m_width, m_height} : Size{0, 0}; }

        uint32 frameCount() const { return m_frameCount; }

        bool writeFrame(const Image& image, int32 delay)
        {
            // Later frames may be encoded as differences from the one before, which needs equal
            // sizes.
            if (!m_open || int32(image.width()) != m_width || int32(image.height()) != m_height)
            {
                return false;
            }
            const int32 mode = m_fullFrames ? gifIO::FullFrames : gifIO::DifferenceFrames;
            // Hands the pixels over as raw bytes, so this relies on the image's colours lying
            // without gaps in memory.
            if (!gifIO::WriteFrame(m_encoder, reinterpret_cast<const uint8*>(image.data()), image.width(),
                                   image.height(), uint32(delay), mode, IndexBits, m_dither))
            {
                return false;
            }
            // Counts successes only; a failed frame leaves the number as it was, and the writer
            // stays open.
            ++m_frameCount;
            return true;
        }

        bool close()
        {
            if (!m_open)
            {
                return false;
            }
            bool written = true;
            // Without a destination the encoder has nothing to end, so the trailer is skipped.
            if (m_encoder.destination)
            {
                written = gifIO::EndStream(m_encoder);
            }
            // The file's close stands first in the condition so that it runs even when the trailer
            // failed; the other order would skip it and leave the file open.
            written = m_file.close() && written;
            m_frameCount = 0;
            m_width = 0;
            m_height = 0;
            m_open = false;
            return written;
        }

    private:
        BinaryWriter m_file;
        gifIO::Writer m_encoder;
        int32 m_width = 0;
        int32 m_height = 0;
        uint32 m_frameCount = 0;
        bool m_open = false;
        bool m_fullFrames = true;
        bool m_dither = true;
    };

    // The implementation is made at once, so the methods below call through it without a test for
    // null.
    AnimatedGIFWriter::AnimatedGIFWriter() : m_impl(std::make_shared<CAnimatedGIFWriter>()) {}

    bool AnimatedGIFWriter::open(const String& path, const Size& size, bool fullFrames, bool dither)
    {
        return m_impl->open(path, size, fullFrames, dither);
    }

    bool AnimatedGIFWriter::isOpen() const { return m_impl->isOpen(); }

    Size AnimatedGIFWriter::frameSize() const { return m_impl->frameSize(); }

    uint32 AnimatedGIFWriter::frameCount() const { return m_impl->frameCount(); }

    bool AnimatedGIFWriter::writeFrame(const Image& image, int32 delay) { return m_impl->writeFrame(image, delay); }

    bool AnimatedGIFWriter::close() { return m_impl->close(); }
}
