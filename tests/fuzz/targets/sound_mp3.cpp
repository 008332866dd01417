// MP3 streams: the engine's frame scan and decode through libmpg123 (Debian's, as the engine
// loads its own copy on Windows), then every sample of the result read.
#include <cstddef>
#include <cstdint>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/CMP3.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static zarn::CMP3 decoder;
    static const bool available = decoder.init();
    if (!available)
    {
        zarn::fuzz::Fault("libmpg123 could not be loaded");
    }
    zarn::fuzz::StartCounting();
    zarn::ByteArray bytes(data, static_cast<zarn::int64>(size));
    const zarn::Wave wave = decoder.decode(bytes);
    zarn::fuzz::CheckPeak(zarn::fuzz::SoundBound, size, zarn::fuzz::Touch(wave));
    return 0;
}
