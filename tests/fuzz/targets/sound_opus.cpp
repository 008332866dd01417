// Ogg Opus streams: the engine's decoder on the bytes, then every sample of the result read and the
// memory held at the peak bounded by what was read and given.
#include <cstddef>
#include <cstdint>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/OpusCodec.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zarn::fuzz::StartCounting();
    zarn::ByteArray bytes(data, static_cast<zarn::int64>(size));
    const zarn::Wave wave = zarn::DecodeOpus(bytes);
    zarn::fuzz::CheckPeak(zarn::fuzz::SoundBound, size, zarn::fuzz::Touch(wave));
    return 0;
}
