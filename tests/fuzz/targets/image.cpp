// Any picture: the format found from the bytes (as Image(reader) finds it), then its decoder,
// then every pixel read. Reaches the detection and the dispatch that the per-format targets skip.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/ByteArray.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageFormat.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zarn::fuzz::StartCounting();
    zarn::ByteArray bytes(data, static_cast<zarn::int64>(size));
    // The path's ending counts for PPM and TGA only: the first byte picks one of three.
    static const zarn::String paths[] = {L"picture", L"picture.tga", L"picture.ppm"};
    const zarn::String& path = paths[size ? data[0] % 3 : 0];
    const zarn::ImageFormat format = zarn::DetectImageFormat(bytes, path);
    if (bytes.getPos() != 0)
    {
        zarn::fuzz::Fault("detection moved the reader");
    }
    if (format != zarn::ImageFormat::GIF)   // GIF pictures are decoded by GDI+ (Windows only)
    {
        const zarn::Image image = zarn::imageImpl::Decode(bytes, format);
        zarn::fuzz::CheckPeak(zarn::fuzz::PictureBound, size, zarn::fuzz::Touch(image));
    }
    return 0;
}
