// PNG pictures: the engine's decoder on the bytes, then every pixel of the result read and the
// memory held at the peak bounded by what was read and given.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/ByteArray.hpp"
#include "engine/graphics/image/PNGCodec.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zarn::fuzz::StartCounting();
    zarn::ByteArray bytes(data, static_cast<zarn::int64>(size));
    const zarn::Image image = zarn::pngIO::Decode(bytes);
    zarn::fuzz::CheckPeak(zarn::fuzz::PictureBound, size, zarn::fuzz::Touch(image));
    return 0;
}
