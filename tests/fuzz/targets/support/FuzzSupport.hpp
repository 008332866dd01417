#pragma once
// What the fuzz targets share: a work folder of the process for the readers that take a path,
// and reading a decoded result whole, so that a result shorter than its sizes claim, or holding
// bytes never written, shows under the sanitizers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/String.hpp"

namespace zarn
{
    class Image;
    class Wave;
}

namespace zarn::fuzz
{
    // A folder of this process's own below /tmp, made at the first call, removed at exit.
    const std::string& WorkFolder();

    // The host path below the work folder, and the same as the engine's text.
    std::string HostPath(const char* name);
    String EnginePath(const char* name);

    // Writes the bytes to name below the work folder (replacing it); its engine path.
    String WriteFile(const char* name, const uint8_t* data, std::size_t size);

    // Whether the work folder holds anything but the entry of that name.
    bool HasEntriesBeside(const char* name);

    // Removes everything below the work folder but the folder itself.
    void EmptyWorkFolder();

    // Every pixel read, the sizes checked against the pixel count; aborts on a mismatch. The
    // bytes of the pixels.
    std::size_t Touch(const Image& image);

    // Every sample read, the rate checked against the engine's range when there are samples.
    // The bytes of the samples.
    std::size_t Touch(const Wave& wave);

    // Every unit of a text read.
    void Touch(const String& text);

    // The bound on the memory one input may hold at once, beside libFuzzer's limits on the whole
    // process: base + perInput bytes for each input byte + perOutput bytes for each byte of the
    // result. A reader that takes far more than what it reads and gives is the fault even when
    // the sum stays under the process's limit (a few kilobytes never take a gigabyte). A refusal
    // (no result) may have held refusedMiB + refusedPerInput bytes for each input byte: a picture
    // or sound reader learns that a file is broken only after it set out to read what the file
    // claims (up to the largest picture); an archive's member can only claim what its bytes may
    // inflate to.
    struct MemoryBound
    {
        std::size_t baseMiB;
        std::size_t perInput;
        std::size_t perOutput;
        std::size_t refusedMiB;
        std::size_t refusedPerInput;
    };

    // Starts counting the heap bytes held from now on (the peak above what is held now).
    void StartCounting();

    // Aborts when the peak since StartCounting passed the bound for these sizes.
    void CheckPeak(const MemoryBound& bound, std::size_t inputBytes, std::size_t outputBytes);

    // The bounds of the README: pictures (the result counted as 4 bytes a pixel), sounds (4 bytes
    // a frame), everything else.
    inline constexpr MemoryBound PictureBound{32, 64, 3, 1280, 0};
    inline constexpr MemoryBound SoundBound{32, 64, 3, 1024, 0};
    inline constexpr MemoryBound OtherBound{32, 256, 4, 32, 2048};

    // Aborts with the message: a broken promise of the reader that no sanitizer would see.
    [[noreturn]] void Fault(const char* message);

    // The input split at the first occurrence of the separator line "\n--8<--\n": the part
    // before and after it (after is empty without the separator). Lets one input carry two files.
    void Split(const uint8_t* data, std::size_t size, std::string& first, std::string& second);
}
