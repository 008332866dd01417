// The engine's benchmark: a program like the game, whose Main measures, as the run's settings
// ask, the frame (start-up to the first presented frame, the empty frame, moving sprites and
// their draw calls), image decoding through Image against the libraries called directly,
// reading the game's archive through FileArchive against a plain file of the same bytes, or
// sound: sampling-rate conversion of the files tools/bench.sh makes, and the MP3 decoding of the
// game's music through the engine against libmpg123 called directly.
#include "bench/BenchShared.hpp"
#undef LoadImage
#undef DrawText
#undef MessageBox
#undef PlaySound

#include <png.h>
#include <turbojpeg.h>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/CMP3.hpp"
#include "engine/audio/codecs/WAVECodec.hpp"
#include "engine/audio/codecs/WaveResampler.hpp"
#include "engine/foundation/ArchivedFileReader.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/runtime/system/CSystem.hpp"
#include "engine/runtime/system/System.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <type_traits>

namespace zarn
{
    namespace
    {
        using namespace bench;

        // The frame figures; every run starts with the start-up time to its first present.
        void MeasureFrames(double startUp)
        {
            // Report appends to the result file, so the figures stand there in the order of the
            // calls made here.
            Report("startup_s", startUp);
            const uint32 samples = GetGraphics()->getMSAA().sampleCount;
            Report("samples", samples);
            // Frames as fast as the device takes them: the pacer would hold them to the display.
            if (auto* system = dynamic_cast<CSystem*>(GetSystem()))
                system->setFramePacing(false);

            // FramesPerSecond gives up and returns 0 as soon as the frame function returns false.
            // An empty_fps of 0 therefore means that System::Update returned false while
            // measuring, not that the device was slow.
            Report("empty_fps", FramesPerSecond([] { return System::Update(); }));

            Image image(32, 32);
            const std::vector<uint32_t> texels = SpriteTexels();
            // One copy of 32 * 32 * 4 = 4096 bytes fills the whole picture, which relies on the
            // image's rows following one another without a gap from image[0] on. The three colour
            // bytes of a texel are all 255, so just the place of the alpha byte has to agree with
            // the image's layout.
            std::memcpy(static_cast<void*>(image[0]), texels.data(), texels.size() * 4);
            const Texture sprite(image);
            const Color white(255, 255, 255, 255);
            for (const int count : SpriteCounts())
            {
                // The sprites bounce inside the same 640 x 480 area as in the limit program.
                // MovingSprites starts from a fixed seed and moves by frames, not by time, so both
                // programs draw the same sprites on the same paths.
                MovingSprites sprites(count, 640, 480);
                const double fps = FramesPerSecond([&] {
                    // Moving the sprites belongs to the timed frame, here as in the limit program,
                    // so its cost weighs on both figures alike.
                    sprites.step();
                    for (const MovingSprites::Sprite& s : sprites.sprites())
                        sprite.draw(Vec2(s.x, s.y), white);
                    return System::Update();
                });
                const std::string n = std::to_string(count);
                // The product makes runs with different counts comparable: 50 frames per second
                // with 10000 sprites gives 500000.
                Report("sprites_per_s_" + n, fps * count);
                // The frame just finished drew the same sprites.
                const DrawCallCounts& calls = GetProfiler()->drawCallStats();
                // The four counters are added up, so the figure is the whole frame's number of
                // calls. A sum below the sprite count means that several sprites went out in one
                // call.
                Report("draw_calls_" + n, calls[0] + calls[1] + calls[2] + calls[3]);
            }
        }

        // libpng on its own, from memory, into 8-bit RGBA as the engine's codec asks of it.
        struct MemoryInput
        {
            const uint8* data;
            std::size_t size;
            // Bytes already handed to libpng. It stays at or below size, because the read callback
            // checks what is left before it copies and advances.
            std::size_t pos;
        };

        bool DecodePNGDirectly(const uint8* data, std::size_t size, std::vector<uint8>& out)
        {
            // Null error handlers leave libpng's default in place, which jumps back to the setjmp
            // below. The version string lets libpng refuse a header that does not match the
            // library.
            png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png ? png_create_info_struct(png) : nullptr;
            if (!info)
            {
                // Reached when either structure could not be made. libpng accepts a null png here,
                // so one call covers both cases.
                png_destroy_read_struct(&png, nullptr, nullptr);
                return false;
            }
            // The input and the row table are declared ahead of setjmp, so a jump back lands
            // inside their scope and skips no destructor. The callback keeps a pointer to input,
            // which must therefore live until reading ends.
            MemoryInput input{ data, size, 0 };
            std::vector<png_bytep> rows;
            // setjmp returns 0 when first called. An error in a later libpng call comes back here
            // with a nonzero value, so this branch is the single exit for damaged or truncated
            // data. It has to be set before the first call that reads.
            if (setjmp(png_jmpbuf(png)))
            {
                png_destroy_read_struct(&png, &info, nullptr);
                return false;
            }
            png_set_read_fn(png, &input, [](png_structp p, png_bytep dst, png_size_t n) {
                auto* in = static_cast<MemoryInput*>(png_get_io_ptr(p));
                // Comparing with the remainder avoids a sum that could wrap. With size 100 and pos
                // 96, a request for 8 bytes finds 4 left and fails; png_error does not return, so
                // the copy below is not reached.
                if (in->size - in->pos < n)
                    png_error(p, "short");
                std::memcpy(dst, in->data + in->pos, n);
                in->pos += n;
            });
            png_read_info(png, info);
            // The conversions bring the colour types of PNG to one layout. Expanding turns palette
            // and low-depth grey into 8-bit samples and a transparency chunk into alpha, 16-bit
            // samples are scaled to 8, and grey becomes three channels.
            png_set_expand(png);
            png_set_scale_16(png);
            png_set_gray_to_rgb(png);
            // The filler adds an opaque fourth byte to pixels that have no alpha. Pixels that
            // already carry alpha keep it, so both kinds end up four bytes wide.
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            // Has to be asked for before the update below, so that png_read_image combines the
            // passes of an interlaced picture into full rows.
            png_set_interlace_handling(png);
            // Makes the conversions take effect. It must follow all of them and come before the
            // rows are read, or the rows would not have the width the buffer is laid out for.
            png_read_update_info(png, info);
            const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
            // Four bytes a pixel after the conversions: 100 x 50 needs 20000. Widening to size_t
            // first keeps the product from overflowing 32 bits.
            out.resize(std::size_t(width) * height * 4);
            rows.resize(height);
            // The row pointers lead into out, so it must not be resized again before the image is
            // read.
            for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = out.data() + std::size_t(y) * width * 4;
            png_read_image(png, rows.data());
            // Reads on to the end of the file, so data that breaks off after the pixels still
            // counts as a failure.
            png_read_end(png, nullptr);
            png_destroy_read_struct(&png, &info, nullptr);
            return true;
        }

        bool DecodeJPEGDirectly(const uint8* data, std::size_t size, std::vector<uint8>& out)
        {
            tjhandle decoder = tjInitDecompress();
            int width = 0, height = 0, subsampling = 0, colourspace = 0;
            // The header call returns 0 on success and gives the size that the buffer needs. The
            // subsampling and colour space are outputs the call asks for; the decoding does not
            // use them.
            bool ok = tjDecompressHeader3(decoder, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                                          &colourspace) == 0;
            if (ok)
            {
                out.resize(std::size_t(width) * height * 4);
                // Rows are packed at width * 4 bytes. The X in the pixel format means that the
                // fourth byte carries no defined value, which is why the later comparison leaves
                // it out.
                ok = tjDecompress2(decoder, data, static_cast<unsigned long>(size), out.data(), width, width * 4, height,
                                   TJPF_RGBX, 0) == 0;
            }
            tjDestroy(decoder);
            return ok;
        }

        // The largest member of the archive whose name ends in one of the extensions.
        String LargestMember(const FileArchive& archive, std::initializer_list<const wchar_t*> extensions)
        {
            String best;
            // Starting below zero lets a matching member of size 0 win over nothing. With no match
            // at all the name returned stays empty.
            int64 bestSize = -1;
            for (const String& name : archive.list())
            {
                const bool match = std::any_of(extensions.begin(), extensions.end(), [&](const wchar_t* e) {
                    const std::size_t n = std::wcslen(e);
                    // The name must be longer than the extension, which keeps the subtraction from
                    // wrapping and rules out a bare ".png". The comparison is case-sensitive.
                    return name.size() > n && name.compare(name.size() - n, n, e) == 0;
                });
                if (!match)
                    continue;
                // The size comes from opening the member, so a search opens the matching members
                // one by one. It is done before anything is timed.
                const int64 size = archive.load(name).size();
                // Strictly greater, so of two members of equal size the one listed first is kept.
                if (size > bestSize)
                {
                    best = name;
                    bestSize = size;
                }
            }
            return best;
        }

        std::vector<uint8> MemberBytes(const FileArchive& archive, const String& name)
        {
            ArchivedFileReader reader = archive.load(name);
            // A negative size from the reader is taken as 0, since the cast alone would turn it
            // into an enormous length. Callers treat an empty result as nothing to measure.
            std::vector<uint8> bytes(static_cast<std::size_t>(std::max<int64>(reader.size(), 0)));
            reader.read(bytes.data(), 0, int64(bytes.size()));
            return bytes;
        }

        // Seconds per call of each of the two, taken in rounds that alternate them (and which goes
        // first); the median round of each.
        template <class A, class B> std::pair<double, double> Interleaved(int rounds, int calls, A&& a, B&& b)
        {
            // Both rounds and calls must be at least 1: the median is read from a list with one
            // entry per round, and each time is divided by calls.
            std::vector<double> ta, tb;
            const auto time = [calls](auto& f) {
                const double start = Now();
                for (int i = 0; i < calls; ++i)
                    f();
                return (Now() - start) / calls;
            };
            for (int r = 0; r < rounds; ++r)
            {
                // Even rounds run a first and odd rounds b first, so a drift of the machine, or an
                // advantage of going second, falls on both sides.
                if (r % 2 == 0)
                {
                    ta.push_back(time(a));
                    tb.push_back(time(b));
                }
                else
                {
                    tb.push_back(time(b));
                    ta.push_back(time(a));
                }
            }
            std::sort(ta.begin(), ta.end());
            std::sort(tb.begin(), tb.end());
            // After sorting, the middle entry is the median: index 3 of 7 rounds, index 2 of 5.
            // One round disturbed by other work then moves the result little, where a mean would
            // carry it in full.
            return { ta[ta.size() / 2], tb[tb.size() / 2] };
        }

        // The picture as JPEG bytes (quality 90, 4:2:0), for a game that carries no JPEG of its own.
        std::vector<uint8> EncodeJPEG(const Image& image)
        {
            tjhandle encoder = tjInitCompress();
            // A null buffer with size 0 makes the library allocate the output itself, so it has to
            // be released with tjFree and its bytes copied out before that.
            unsigned char* data = nullptr;
            unsigned long size = 0;
            std::vector<uint8> bytes;
            // The pitch of width * 4 takes the image's rows as packed. The fourth byte is ignored,
            // so transparency does not reach the JPEG. On failure nothing is assigned and the
            // caller gets an empty vector.
            if (tjCompress2(encoder, reinterpret_cast<const unsigned char*>(image[0]), int(image.width()),
                            int(image.width()) * 4, int(image.height()), TJPF_RGBX, &data, &size, TJSAMP_420, 90, 0)
                == 0)
                bytes.assign(data, data + size);
            tjFree(data);
            tjDestroy(encoder);
            return bytes;
        }

        // Whether the library's own decoding gave the engine's pixels (alpha aside for JPEG).
        bool SamePixels(const Image& image, const std::vector<uint8>& direct, bool compareAlpha)
        {
            // Comparing the sizes first keeps the loop within both pictures, as its bound comes
            // from the direct result alone.
            if (direct.size() != std::size_t(image.width()) * image.height() * 4)
                return false;
            for (std::size_t i = 0; i < direct.size(); ++i)
            {
                // Byte 3 of each group of four is alpha. Without compareAlpha, bytes 3, 7, 11 and
                // so on are passed over and the colour bytes must still be equal.
                if ((compareAlpha || i % 4 != 3) && reinterpret_cast<const uint8*>(image[0])[i] != direct[i])
                    return false;
            }
            return true;
        }

        void MeasureDecoding()
        {
            const FileArchive archive(L"/1010");
            const std::vector<uint8> png = MemberBytes(archive, LargestMember(archive, { L".png" }));
            ByteArray pngReader(png.data(), int64(png.size()));
            const Image picture(pngReader);
            if (picture.isEmpty())
                return;
            // The archive's own JPEG when it has one, else the largest picture made into one.
            std::vector<uint8> jpeg = MemberBytes(archive, LargestMember(archive, { L".jpg", L".jpeg" }));
            if (jpeg.empty())
                jpeg = EncodeJPEG(picture);
            // The table holds references to png and jpeg, so both vectors have to outlive the
            // loop. JPEG goes without the alpha comparison because its direct decoder leaves that
            // byte undefined.
            const struct
            {
                const char* figure;
                const std::vector<uint8>& bytes;
                bool (*direct)(const uint8*, std::size_t, std::vector<uint8>&);
                bool compareAlpha;
            } formats[] = { { "png", png, &DecodePNGDirectly, true }, { "jpeg", jpeg, &DecodeJPEGDirectly, false } };
            for (const auto& format : formats)
            {
                const std::vector<uint8>& bytes = format.bytes;
                // An empty entry here means that no JPEG was found and encoding one failed as
                // well; its figures are then left out.
                if (bytes.empty())
                    continue;
                const std::string figure = format.figure;
                {
                    ByteArray reader(bytes.data(), int64(bytes.size()));
                    std::vector<uint8> direct;
                    const Image image(reader);
                    // The direct decoding runs first and fills the buffer that SamePixels reads;
                    // if it fails, the comparison is skipped. The figure is 1 for equal pixels and
                    // 0 otherwise, and shows whether the two times are for the same work.
                    Report(figure + "_same_pixels", format.direct(bytes.data(), bytes.size(), direct)
                                                        && SamePixels(image, direct, format.compareAlpha));
                }
                // Both decode the same bytes in memory, and each call makes a picture of its own.
                const auto [engine, direct] = Interleaved(
                    7, 10,
                    [&] {
                        ByteArray reader(bytes.data(), int64(bytes.size()));
                        const Image image(reader);
                    },
                    [&] {
                        // Declared inside the call, so that allocating the output counts on this
                        // side as making the Image does on the other.
                        std::vector<uint8> out;
                        format.direct(bytes.data(), bytes.size(), out);
                    });
                Report(figure + "_decode_engine_s", engine);
                Report(figure + "_decode_direct_s", direct);
                Report(figure + "_bytes", double(bytes.size()));
                Report(figure + "_pixels", double(picture.width()) * picture.height());
            }
        }

        void MeasureArchiveReads()
        {
            // The same bytes as a plain file: every member, one after the other.
            const FileArchive archive(L"/1010");
            const std::vector<String> names = archive.list();
            std::vector<int64> sizes;
            std::vector<uint8> all;
            for (const String& name : names)
            {
                // This first pass is not timed. It notes the members' sizes in the order of names,
                // and the plain file holds the bytes in that same order.
                const std::vector<uint8> bytes = MemberBytes(archive, name);
                sizes.push_back(int64(bytes.size()));
                all.insert(all.end(), bytes.begin(), bytes.end());
            }
            const wchar_t* plainPath = L"bench-archive-members.bin";
            HANDLE out = ::CreateFileW(plainPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            ::WriteFile(out, all.data(), DWORD(all.size()), &written, nullptr);
            ::CloseHandle(out);

            // One buffer, large enough for the largest member, serves both sides, so its
            // allocation is in neither time.
            std::vector<uint8> buffer(std::size_t(*std::max_element(sizes.begin(), sizes.end())) + 1);
            const auto [throughArchive, plain] = Interleaved(
                5, 3,
                [&] {
                    // The archive is opened anew in each call, as the plain file is on the other
                    // side, so both times include opening.
                    const FileArchive a(L"/1010");
                    for (const String& name : names)
                    {
                        ArchivedFileReader reader = a.load(name);
                        reader.read(buffer.data(), 0, reader.size());
                    }
                },
                [&] {
                    HANDLE in = ::CreateFileW(plainPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
                    // Reading in pieces of the members' sizes gives the plain side as many reads
                    // as the archive side. The file position moves on by itself from one piece to
                    // the next.
                    for (const int64 size : sizes)
                    {
                        DWORD read = 0;
                        ::ReadFile(in, buffer.data(), DWORD(size), &read, nullptr);
                    }
                    ::CloseHandle(in);
                });
            ::DeleteFileW(plainPath);
            Report("archive_read_engine_s", throughArchive);
            Report("archive_read_plain_s", plain);
            Report("archive_bytes", double(all.size()));
            Report("archive_members", double(names.size()));
        }

        // One minute of stereo at 44.1 and at 48 kHz (ZARNET_BENCH_SOUND_44100, _48000), each
        // converted to the other rate: seconds per conversion, which is seconds per minute of sound.
        void MeasureConversion()
        {
            const struct
            {
                const char* setting;
                uint32 from, to;
            } conversions[] = { { "ZARNET_BENCH_SOUND_44100", 44100, 48000 }, { "ZARNET_BENCH_SOUND_48000", 48000, 44100 } };
            for (const auto& c : conversions)
            {
                const std::string path = Setting(c.setting, "");
                if (path.empty())
                    continue;
                // The path is widened character by character, which holds for ASCII paths.
                BinaryReader reader(String(path.begin(), path.end()));
                const Wave source = DecodeWAVE(reader);
                // A file at another rate would be timed under a figure name that states the wrong
                // conversion, and an empty one would lead to a division by zero below.
                if (source.samplingRate() != c.from || source.isEmpty())
                    continue;
                std::vector<double> times;
                uint64 frames = 0;
                for (int i = 0; i < 5; ++i)
                {
                    const double start = Now();
                    const Wave converted = ResampleWave(source, c.from, c.to);
                    // The clock is read while converted still exists, so freeing the result is not
                    // timed.
                    times.push_back(Now() - start);
                    frames = converted.size();
                }
                std::sort(times.begin(), times.end());
                const std::string name = "convert_" + std::to_string(c.from) + "_" + std::to_string(c.to);
                // Scales the median to exactly one minute of sound. At 44100 Hz a minute is
                // 2646000 frames, so a file of 1323000 frames has its time doubled.
                Report(name + "_s_per_minute", times[times.size() / 2] * 60.0 * c.from / source.size());
                // The expected length is the exact ratio rounded up: one frame from 44100 to 48000
                // gives (48000 + 44099) / 44100 = 2. The 64-bit product is needed, as a minute of
                // sound already exceeds 32 bits.
                Report(name + "_exact_length", frames == (uint64(source.size()) * c.to + c.from - 1) / c.from);
            }
        }

        // libmpg123 on its own: the whole file fed at once, 16-bit frames gathered as they come.
        struct DirectMPG123
        {
            using Handle = MPG123Functions::Handle;
            int (*init)() = nullptr;
            Handle* (*create)(const char*, int*) = nullptr;
            void (*destroy)(Handle*) = nullptr;
            int (*openFeed)(Handle*) = nullptr;
            int (*feed)(Handle*, const unsigned char*, std::size_t) = nullptr;
            int (*decodeFrame)(Handle*, long*, unsigned char**, std::size_t*) = nullptr;

            bool load()
            {
                const LibraryHandle module = LoadEngineLibrary(CMP3::LibraryPath);
                if (!module)
                    return false;
                bool complete = true;
                // The type of the member passed in decides the cast, so a member's declaration
                // must match the library's function exactly. One missing name leaves complete
                // false for good.
                const auto fetch = [&](auto& entry, const char* name) {
                    FARPROC address = ::GetProcAddress(module, name);
                    complete = complete && address;
                    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(reinterpret_cast<void*>(address));
                };
                fetch(init, "mpg123_init");
                fetch(create, "mpg123_new");
                fetch(destroy, "mpg123_delete");
                fetch(openFeed, "mpg123_open_feed");
                fetch(feed, "mpg123_feed");
                fetch(decodeFrame, "mpg123_decode_frame");
                // The order matters: with an entry missing, init is not called, since it could
                // itself be null.
                return complete && init() == 0;
            }

            // The frames decoded (channels counted apart).
            std::size_t decode(const std::vector<uint8>& bytes, std::vector<int16>& samples) const
            {
                // Clearing keeps the capacity, so a vector reused from file to file soon stops
                // allocating.
                samples.clear();
                Handle* handle = create(nullptr, nullptr);
                if (!handle || openFeed(handle) != 0 || feed(handle, bytes.data(), bytes.size()) != 0)
                {
                    if (handle)
                        destroy(handle);
                    return 0;
                }
                constexpr int NewFormat = -11;
                for (;;)
                {
                    long frame = 0;
                    unsigned char* audio = nullptr;
                    std::size_t size = 0;
                    const int status = decodeFrame(handle, &frame, &audio, &size);
                    // NewFormat announces the sound's format and is no end, so the loop goes on.
                    // Since nothing more is fed, the library's request for more data is the normal
                    // end; a decoding error ends the loop too, and what was decoded so far is
                    // kept.
                    if (status != 0 && status != NewFormat)
                        break;
                    const auto* first = reinterpret_cast<const int16*>(audio);
                    // The buffer belongs to the library and is reused by the next call, so the
                    // samples are copied at once. Size is in bytes: a stereo frame of 1152 samples
                    // a channel has 4608 bytes and adds 2304 values. With size 0 nothing is added.
                    samples.insert(samples.end(), first, first + size / 2);
                }
                destroy(handle);
                return samples.size();
            }
        };

        // Every MP3 of the game's music, decoded through the engine's MP3 component (from the
        // archive's reader, as the game loads it) and by libmpg123 alone (from the same bytes in
        // memory): seconds for all of them.
        void MeasureMP3Decoding()
        {
            const FileArchive archive(L"/1010");
            std::vector<String> names;
            for (const String& name : archive.list())
            {
                // Names are stored in lower case.
                if (name.rfind(L"assets/sound/original/original/", 0) == 0 && name.size() > 4 &&
                    name.compare(name.size() - 4, 4, L".mp3") == 0)
                    names.push_back(name);
            }
            CMP3 mp3;
            DirectMPG123 direct;
            // Without music, or when either decoder cannot be set up, no MP3 figure is written at
            // all.
            if (names.empty() || !mp3.init() || !direct.load())
                return;
            // The bytes are fetched ahead of the timing, so the direct side's time is decoding
            // alone.
            std::vector<std::vector<uint8>> files;
            for (const String& name : names)
                files.push_back(MemberBytes(archive, name));
            double seconds = 0.0;
            for (const String& name : names)
            {
                ArchivedFileReader reader = archive.load(name);
                const Wave wave = mp3.decode(reader);
                // The playing length in seconds: 4410000 frames at 44100 Hz add 100. The lower
                // bound of 1 avoids dividing by zero when a wave has no sampling rate.
                seconds += double(wave.size()) / std::max<uint32>(wave.samplingRate(), 1);
            }
            std::vector<int16> samples;
            // One call already decodes the whole list, so a single call in each of the 5 rounds is
            // enough.
            const auto [engine, library] = Interleaved(
                5, 1,
                [&] {
                    for (const String& name : names)
                    {
                        ArchivedFileReader reader = archive.load(name);
                        const Wave wave = mp3.decode(reader);
                    }
                },
                [&] {
                    for (const std::vector<uint8>& bytes : files)
                        direct.decode(bytes, samples);
                });
            Report("mp3_decode_engine_s", engine);
            Report("mp3_decode_direct_s", library);
            Report("mp3_sound_s", seconds);
            Report("mp3_files", double(names.size()));
        }
    }

    void Main()
    {
        // Start-up splits into the engine's initialisation (up to here) and the first frame.
        const double initialised = SinceProcessStart();
        // The first update shows the window, the second presents the first frame.
        System::Update();
        const double shown = SinceProcessStart();
        System::Update();
        const double startUp = SinceProcessStart();
        // The two updates above run in every mode, so the window has been through its start-up
        // before any measurement. An unknown mode writes no figures.
        const std::string mode = Setting("ZARNET_BENCH_MODE", "frames");
        if (mode == "frames")
        {
            // These times and startup_s all count from the creation of the process, so a stage is
            // the difference of two: 0.20, 0.25 and 0.32 mean 0.05 for the first update and 0.07
            // for the second.
            Report("initialised_s", initialised);
            Report("window_shown_s", shown);
            MeasureFrames(startUp);
            // The last figure: from here to the end of the process is the engine's shutdown.
            Report("end_clock", WallClock());
        }
        else if (mode == "decode")
            MeasureDecoding();
        else if (mode == "archive")
            MeasureArchiveReads();
        else if (mode == "sound")
        {
            MeasureConversion();
            MeasureMP3Decoding();
        }
    }
}
