#pragma once
// GDI+ behind IZarnetGDIPlus (registry slot 7). The platform types stay in the
// implementation file.

#include <cstdint>

#include "engine/foundation/Optional.hpp"
#include "engine/graphics/image/IZarnetGDIPlus.hpp"

namespace zarn
{
    class CGDIPlus final : public IZarnetGDIPlus
    {
    public:
        // An encoder's class id, as GDI+ names it.
        struct EncoderId
        {
            uint8 bytes[16];
        };

        CGDIPlus() = default;
        ~CGDIPlus() override;
        CGDIPlus(const CGDIPlus&) = delete;
        CGDIPlus& operator=(const CGDIPlus&) = delete;

        bool init() override;
        Image decode(IReader& reader) override;
        bool saveGIF(const String& path, const Image& image) override;
        bool encodeGIF(IWriter& writer, const Image& image) override;
        bool saveTIFF(const String& path, const Image& image) override;
        bool encodeTIFF(IWriter& writer, const Image& image) override;
        std::vector<Image> decodeGIFFrames(const String& path) override;

        bool hasTIFFEncoder() const noexcept { return m_tiffEncoder.hasValue(); }
        bool hasGIFEncoder() const noexcept { return m_gifEncoder.hasValue(); }

        // The most bytes decodeGIFFrames holds for all frames together (width x height x 4 each).
        static constexpr uint64 MaxFrameBytes = uint64(512) << 20;

    private:
        // The encoded bytes of image, or false.
        bool encode(const Optional<EncoderId>& encoder, const Image& image, std::vector<uint8>& bytes) const;
        // GDI+'s GIF of image when it reads back, else the engine writer's (the first time logged).
        bool encodeCheckedGIF(const Image& image, std::vector<uint8>& bytes);
        // Whether GDI+'s GIF bytes decode to an image of image's size.
        bool readsBack(const std::vector<uint8>& bytes, const Image& image) const;
        // decodeGIFFrames, with std::bad_alloc escaping.
        std::vector<Image> decodeGIFFramesUnguarded(const String& path);

        std::uintptr_t m_token = 0;
        bool m_started = false;
        Optional<EncoderId> m_tiffEncoder;
        Optional<EncoderId> m_gifEncoder;
        // Set once the GIF encoder's output was found unreadable and that was logged.
        bool m_gifFallbackLogged = false;
    };
}
