// Any sound: the format found from the bytes (as Wave(reader) finds it) and its decoder. MP3
// goes to libmpg123 as the engine loads it; AAC and WMA, which Media Foundation decodes, are
// Windows-only and end at the detection here.
#include <cstddef>
#include <cstdint>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zarn::fuzz::StartCounting();
    zarn::ByteArray bytes(data, static_cast<zarn::int64>(size));
    static const zarn::String paths[] = {L"sound", L"sound.mp3", L"sound.m4a"};
    const zarn::AudioFormat format = zarn::DetectAudioFormat(bytes, paths[size ? data[0] % 3 : 0]);
    if (bytes.getPos() != 0)
    {
        zarn::fuzz::Fault("detection moved the reader");
    }
    if (format == zarn::AudioFormat::WAVE || format == zarn::AudioFormat::OggVorbis ||
        format == zarn::AudioFormat::Opus)
    {
        const zarn::Wave wave = zarn::DecodeWaveFromReader(bytes, format);
        zarn::fuzz::CheckPeak(zarn::fuzz::SoundBound, size, zarn::fuzz::Touch(wave));
    }
    return 0;
}
