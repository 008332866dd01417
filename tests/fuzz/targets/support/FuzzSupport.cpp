/*
 * Gives the fuzz targets a private work folder, a meter for heap use and readers that visit a
 * whole result. A target calls StartCounting before decoding, passes the result to Touch, and
 * hands the byte count Touch returns to CheckPeak, which compares the peak with a bound. The
 * allocation hooks feed the meter through shared atomic counters. Broken expectations end in an
 * abort, which the fuzzer records as a crash.
 */
#include "tests/fuzz/targets/support/FuzzSupport.hpp"

#include <sanitizer/allocator_interface.h>
#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/audio/Wave.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn::fuzz
{
    namespace
    {
        int RemoveEntry(const char* path, const struct stat*, int, struct FTW* at)
        {
            // Level 0 is the work folder itself, which stays so that the next input can use it.
            // Returning 0 keeps the walk going even when an entry could not be removed.
            if (at->level > 0)
            {
                std::remove(path);
            }
            return 0;
        }

        void RemoveWorkFolder()
        {
            // rmdir refuses a folder that still has entries, so emptying comes first.
            EmptyWorkFolder();
            rmdir(WorkFolder().c_str());
        }

        // Sums what it reads; the volatile sink keeps the reads.
        volatile uint64_t sink = 0;

        // Heap bytes held, and the most held since StartCounting, from the sanitizer's hooks.
        std::atomic<std::size_t> held{0};
        std::atomic<std::size_t> peak{0};
        std::atomic<std::size_t> start{0};

        void OnMalloc(const volatile void*, std::size_t size)
        {
            const std::size_t now = held.fetch_add(size, std::memory_order_relaxed) + size;
            std::size_t top = peak.load(std::memory_order_relaxed);
            // Raises the peak without a lock. A failed exchange reloads top with the current peak,
            // so the loop ends once this thread has stored its value or another has stored one at
            // least as high.
            while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed))
            {
            }
        }

        void OnFree(const volatile void* p)
        {
            if (p)
            {
                // The hook gets no size, so the allocator is asked for it while the block still
                // exists.
                held.fetch_sub(__sanitizer_get_allocated_size(const_cast<const void*>(p)), std::memory_order_relaxed);
            }
        }

        // Initialising this constant installs the hooks during start-up; no target has to do it.
        [[maybe_unused]] const int hooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    }

    void StartCounting()
    {
        // The peak restarts at what is held now, so memory from before this call, such as a
        // decoder kept between inputs, does not count against the input.
        const std::size_t now = held.load(std::memory_order_relaxed);
        start.store(now, std::memory_order_relaxed);
        peak.store(now, std::memory_order_relaxed);
    }

    void CheckPeak(const MemoryBound& bound, std::size_t inputBytes, std::size_t outputBytes)
    {
        const std::size_t used = peak.load(std::memory_order_relaxed) - start.load(std::memory_order_relaxed);
        // A result of 0 bytes counts as a refusal and gets its own bound, without a share for
        // output. The shift by 20 turns MiB into bytes: 2 becomes 2097152.
        const std::size_t limit = outputBytes == 0
                                      ? (bound.refusedMiB << 20) + bound.refusedPerInput * inputBytes
                                      : (bound.baseMiB << 20) + bound.perInput * inputBytes + bound.perOutput * outputBytes;
        if (used > limit && outputBytes == 0)
        {
            std::fprintf(stderr,
                         "fuzz target: held %zu bytes at the peak of a refusal, above the bound of %zu (%zu MiB + %zu per "
                         "input byte x %zu)\n",
                         used, limit, bound.refusedMiB, bound.refusedPerInput, inputBytes);
            std::abort();
        }
        if (used > limit)
        {
            std::fprintf(stderr,
                         "fuzz target: held %zu bytes at the peak, above the bound of %zu (%zu MiB + %zu per input "
                         "byte x %zu + %zu per result byte x %zu)\n",
                         used, limit, bound.baseMiB, bound.perInput, inputBytes, bound.perOutput, outputBytes);
            std::abort();
        }
    }

    const std::string& WorkFolder()
    {
        static const std::string folder = [] {
            char name[] = "/tmp/zarnet-fuzz-XXXXXX";
            if (!mkdtemp(name))
            {
                Fault("no work folder below /tmp");
            }
            std::atexit(RemoveWorkFolder);
            return std::string(name);
        }();
        return folder;
    }

    std::string HostPath(const char* name)
    {
        return WorkFolder() + "/" + name;
    }

    String EnginePath(const char* name)
    {
        return FromUTF8(HostPath(name));
    }

    String WriteFile(const char* name, const uint8_t* data, std::size_t size)
    {
        const std::string path = HostPath(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        // The size test skips fwrite for an empty input, which still leaves an empty file. fclose
        // is checked too, because buffered bytes may fail to reach the disk only then.
        if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        {
            Fault("cannot write into the work folder");
        }
        return FromUTF8(path);
    }

    bool HasEntriesBeside(const char* name)
    {
        DIR* folder = opendir(WorkFolder().c_str());
        if (!folder)
        {
            Fault("cannot list the work folder");
        }
        bool others = false;
        while (const dirent* entry = readdir(folder))
        {
            const std::string_view entryName(entry->d_name);
            others = others || (entryName != "." && entryName != ".." && entryName != name);
        }
        closedir(folder);
        return others;
    }

    void EmptyWorkFolder()
    {
        // FTW_DEPTH visits a folder's contents before the folder, which must be empty to be
        // removed. FTW_PHYS does not follow symbolic links, so nothing they point to is deleted.
        nftw(WorkFolder().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::size_t Touch(const Image& image)
    {
        if (image.isEmpty())
        {
            if (image.width() != 0 || image.height() != 0)
            {
                Fault("an empty image with a size");
            }
            return 0;
        }
        // Checked before the pixels are read: a picture of 8192 by 8192 must hold exactly 67108864
        // of them.
        if (image.width() == 0 || image.height() == 0 || image.width() > 8192 || image.height() > 8192 ||
            image.num_pixels() != std::size_t(image.width()) * image.height())
        {
            Fault("an image whose sizes do not match its pixels");
        }
        uint64_t sum = 0;
        for (const Color& c : image)
        {
            sum += c.r + c.g + c.b + c.a;
        }
        sink = sink + sum;
        return image.num_pixels() * sizeof(Color);
    }

    std::size_t Touch(const Wave& wave)
    {
        if (wave.isEmpty())
        {
            return 0;
        }
        if (wave.samplingRate() < Wave::MinSamplingRate || wave.samplingRate() > Wave::MaxSamplingRate)
        {
            Fault("a wave at a rate outside the engine's range");
        }
        uint64_t sum = 0;
        for (const WaveSample& s : wave)
        {
            // The casts keep negative samples from being sign-extended in the 64-bit sum: -1 adds
            // 65535.
            sum += static_cast<uint16_t>(s.left) + static_cast<uint16_t>(s.right);
        }
        sink = sink + sum;
        return std::size_t(wave.size()) * sizeof(WaveSample);
    }

    void Touch(const String& text)
    {
        uint64_t sum = 0;
        for (wchar_t c : text)
        {
            sum += static_cast<uint16_t>(c);
        }
        sink = sink + sum;
    }

    void Fault(const char* message)
    {
        std::fprintf(stderr, "fuzz target: %s\n", message);
        // Does not return, so callers go on without handling the failure themselves.
        std::abort();
    }

    void Split(const uint8_t* data, std::size_t size, std::string& first, std::string& second)
    {
        const std::string_view all(reinterpret_cast<const char*>(data), size);
        // The line breaks belong to the separator: "a\n--8<--\nb" gives "a" and "b". Only the
        // first separator splits; later ones stay in the second text. Without one, the whole input
        // is the first text and the second is empty.
        constexpr std::string_view separator = "\n--8<--\n";
        const std::size_t at = all.find(separator);
        if (at == std::string_view::npos)
        {
            first.assign(all);
            second.clear();
            return;
        }
        first.assign(all.substr(0, at));
        second.assign(all.substr(at + separator.size()));
    }
}
