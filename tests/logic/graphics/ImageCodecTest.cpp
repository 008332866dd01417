/*
 * Exercises the PNG, JPEG, JPEG 2000 and WebP coders in both directions. The encoders are called
 * directly and write to a memory writer or to one that runs out of room; decoding goes through
 * Image or pngIO::Decode, and the pixels are then held against the source picture, stored pixels
 * or a digest. Damaged input comes from the embedded fixtures, from cutting or altering their
 * bytes, and from JPEGs built here. A refusal shows as false or an empty image, and where a
 * LogCapture is open also as a fail-level line, so the capture has to exist before the call it
 * watches. Several tests run tables of cases, in which a failed ASSERT ends the whole test while a
 * failed EXPECT lets the next case run.
 */
#include <gtest/gtest.h>

// libjpeg's header needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/MD5.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/JPEG2000Codec.hpp"
#include "engine/graphics/image/JPEGCodec.hpp"
#include "engine/graphics/image/PNGCodec.hpp"
#include "engine/graphics/image/WebPCodec.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"
#include "tests/support/PeakMemory.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        using Encoder = std::function<bool(const Image&, IWriter&)>;

        // Gives an empty array when the encoder returns false, even if it had already written
        // something, so callers detect a failure by the size alone.
        ByteArray EncodeToMemory(const Encoder& encode, const Image& image)
        {
            MemoryWriter writer;
            if (!encode(image, writer))
            {
                return {};
            }
            return writer.retrieve();
        }

        // Whether the bytes contain text (a chunk or box name).
        bool Holds(const ByteArray& bytes, const char* text)
        {
            // The length is passed along because image files contain zero bytes; a string built
            // from the pointer alone would end at the first of them.
            const std::string all(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
            return all.find(text) != std::string::npos;
        }

        // Two empty arrays do not count as the same. EncodeToMemory returns an empty array on
        // failure, so two failed encodings cannot pass for equal output.
        bool SameBytes(const ByteArray& a, const ByteArray& b)
        {
            return a.size() == b.size() && a.size() > 0 && std::memcmp(a.data(), b.data(), std::size_t(a.size())) == 0;
        }

        // Opaque noise: what the lossless coders must keep exactly.
        Image OpaqueNoise(int32 w, int32 h, uint32 seed)
        {
            // NoiseImage fills alpha with noise as well, so it has to be overwritten in every
            // pixel.
            Image image = NoiseImage(w, h, seed);
            for (Color& pixel : image)
            {
                pixel.a = 255;
            }
            return image;
        }
    }

    TEST(ImageCodec, RoundTripsInMemory)
    {
        Image translucent = NoiseImage(31, 9, 5);
        for (Color& pixel : translucent)
        {
            // WebP's lossless coder may change the colour of invisible pixels.
            pixel.a = std::max<uint8>(pixel.a, 1);
        }
        const Image opaque = OpaqueNoise(23, 11, 6);
        const Image gradient = GradientImage(96, 64);
        const Image single(1, 1, Color(1, 2, 3, 4));
        // Stated tolerances (largest channel error, mean error) of the lossy coders on a smooth
        // 96 x 64 picture, about 1.3 times what they measured: JPEG 90 (15, 1.19), 100 (7, 0.61),
        // 50 (22, 2.49); JPEG 2000 at rate 10 (2, 0.09); WebP 95 (11, 1.33), 60 at method 0
        // (27, 2.94). The lossless ones (PNG, JPEG 2000 rate 0, WebP 100) are exact.
        const struct
        {
            const char* name;
            // The coder with its settings bound in. The png rows pass a filter mask: 0xF8 includes
            // both the 0x08 of the "no filter" row and the 0x80 of the "paeth" row.
            Encoder encode;
            // Only a reference: the pictures above must outlive the table.
            const Image& image;
            int32 maxDifference;
            double meanDifference;
            // Chooses the alpha expected after decoding: 255 throughout when true, the source
            // pixel's own when false. Either way it must match exactly, since the tolerances above
            // cover only the colour channels.
            bool opaqueResult;
        } cases[] = {
            {"png all filters", [](const Image& i, IWriter& w) { return pngIO::Encode(i, w, 0xF8); }, translucent, 0, 0, false},
            {"png no filter", [](const Image& i, IWriter& w) { return pngIO::Encode(i, w, 0x08); }, translucent, 0, 0, false},
            {"png paeth", [](const Image& i, IWriter& w) { return pngIO::Encode(i, w, 0x80); }, opaque, 0, 0, false},
            {"png 1x1", [](const Image& i, IWriter& w) { return pngIO::Encode(i, w, 0xF8); }, single, 0, 0, false},
            {"jpeg 90", [](const Image& i, IWriter& w) { return jpegIO::Encode(i, w, 90); }, gradient, 20, 1.5, true},
            {"jpeg 100", [](const Image& i, IWriter& w) { return jpegIO::Encode(i, w, 100); }, gradient, 10, 1.0, true},
            {"jpeg 50", [](const Image& i, IWriter& w) { return jpegIO::Encode(i, w, 50); }, gradient, 32, 3.5, true},
            {"jp2 lossless", [](const Image& i, IWriter& w) { return jp2IO::Encode(i, w, 0.0); }, translucent, 0, 0, false},
            {"jp2 opaque", [](const Image& i, IWriter& w) { return jp2IO::Encode(i, w, 0.0); }, opaque, 0, 0, true},
            {"jp2 1x1", [](const Image& i, IWriter& w) { return jp2IO::Encode(i, w, 0.0); }, single, 0, 0, false},
            {"jp2 rate 10", [](const Image& i, IWriter& w) { return jp2IO::Encode(i, w, 10.0); }, gradient, 6, 0.5, true},
            {"webp lossless", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 100.0, 1); }, translucent, 0, 0, false},
            {"webp 95", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 95.0, 1); }, gradient, 16, 2.0, false},
            {"webp 95 slowest", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 95.0, 3); }, gradient, 16, 2.0, false},
            {"webp 60 fastest", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 60.0, 0); }, gradient, 36, 4.0, false},
        };
        for (const auto& c : cases)
        {
            // A new capture for each case, kept open over both the encoding and the decoding, so
            // that a logged failure is tied to the case that caused it.
            LogCapture log;
            ByteArray bytes = EncodeToMemory(c.encode, c.image);
            ASSERT_GT(bytes.size(), 0) << c.name;
            const Image decoded(bytes);
            // Fatal, because the alpha loop below indexes both pictures with the decoded one's
            // pixel count.
            ASSERT_EQ(decoded.size(), c.image.size()) << c.name;
            // Alpha is left out, so the mean is taken over three channels. For the 96 x 64
            // gradient that is 18432 values, and a mean of 1.5 allows a summed error of 27648.
            const PixelDifference rgb = Compare(decoded, c.image, false);
            EXPECT_LE(rgb.maximum, c.maxDifference) << c.name;
            EXPECT_LE(rgb.mean, c.meanDifference) << c.name;
            for (std::size_t i = 0; i < decoded.num_pixels(); ++i)
            {
                const uint8 alpha = c.opaqueResult ? 255 : c.image.data()[i].a;
                ASSERT_EQ(decoded.data()[i].a, alpha) << c.name << " pixel " << i;
            }
            EXPECT_FALSE(LoggedFailure(log, L"")) << c.name;
        }
    }

    // The limits are found by comparing output: a setting beyond the range has to give the very
    // bytes of the setting at its end.
    TEST(ImageCodec, EncoderSettingsAreClamped)
    {
        const Image image = GradientImage(40, 24);
        const auto jpeg = [&](int32 quality) {
            return EncodeToMemory([quality](const Image& i, IWriter& w) { return jpegIO::Encode(i, w, quality); }, image);
        };
        EXPECT_TRUE(SameBytes(jpeg(150), jpeg(100)));
        EXPECT_TRUE(SameBytes(jpeg(-5), jpeg(0)));
        // Shows that quality has an effect at all; without it an encoder that ignored the setting
        // would pass the two checks above. Those also prove that neither side is empty here.
        EXPECT_FALSE(SameBytes(jpeg(0), jpeg(100)));

        const auto jp2 = [&](double rate) {
            return EncodeToMemory([rate](const Image& i, IWriter& w) { return jp2IO::Encode(i, w, rate); }, image);
        };
        // Together with the next line this fixes the range of the rate at 0 to 1000.
        EXPECT_TRUE(SameBytes(jp2(-3.0), jp2(0.0)));
        EXPECT_TRUE(SameBytes(jp2(5000.0), jp2(1000.0)));
        // Rate 0 is the lossless setting, not the strongest compression, so its file must be
        // larger than the one at rate 10.
        EXPECT_GT(jp2(0.0).size(), jp2(10.0).size());

        // Quality 100 makes a lossless (VP8L) file, the save default of 95 a lossy (VP8) one.
        const auto webp = [&](double quality) {
            return EncodeToMemory([quality](const Image& i, IWriter& w) { return webpIO::Encode(i, w, quality, 1); },
                                  image);
        };
        EXPECT_TRUE(Holds(webp(100.0), "VP8L"));
        EXPECT_TRUE(Holds(webp(150.0), "VP8L"));
        // The space belongs to the name: chunk names have four characters, and a search for "VP8"
        // alone would also find "VP8L".
        EXPECT_TRUE(Holds(webp(95.0), "VP8 "));
        EXPECT_FALSE(Holds(webp(95.0), "VP8L"));

        // The encoders refuse an empty image; Image's own entry points give empty bytes.
        MemoryWriter writer;
        EXPECT_FALSE(pngIO::Encode(Image(), writer, 0xF8));
        EXPECT_FALSE(jpegIO::Encode(Image(), writer, 90));
        EXPECT_FALSE(jp2IO::Encode(Image(), writer, 0.0));
        EXPECT_FALSE(webpIO::Encode(Image(), writer, 95.0, 1));
        // One writer served all four calls, so a size of 0 proves that each encoder refused before
        // it wrote its first byte.
        EXPECT_EQ(writer.size(), 0);
        EXPECT_TRUE(Holds(image.encodePNG(), "IDAT"));
        ByteArray jfif = image.encodeJPEG(90);
        // Fatal, because the next lines read the first two bytes, which in a JPEG are the
        // start-of-image marker FF D8.
        ASSERT_GT(jfif.size(), 4);
        EXPECT_EQ(jfif.data()[0], 0xFF);
        EXPECT_EQ(jfif.data()[1], 0xD8);
        EXPECT_EQ(Image(jfif).size(), image.size());
    }

    TEST(ImageCodec, EncodersReportAWriterThatFellShort)
    {
        // Noise hardly compresses (64 x 64 pixels are 16384 bytes raw), which keeps the encoded
        // files above the largest limit of 1000 bytes. A smooth or smaller picture might fit, and
        // the encoder would then rightly succeed.
        const Image image = NoiseImage(64, 64, 8);
        const struct
        {
            const char* name;
            Encoder encode;
            // The function name expected in the fail-level line, so that a failure reported by
            // another coder does not count.
            const wchar_t* logged;
        } cases[] = {
            {"png", [](const Image& i, IWriter& w) { return pngIO::Encode(i, w, 0xF8); }, L"pngIO::Encode()"},
            {"jpeg", [](const Image& i, IWriter& w) { return jpegIO::Encode(i, w, 90); }, L"jpegIO::Encode()"},
            {"jp2", [](const Image& i, IWriter& w) { return jp2IO::Encode(i, w, 0.0); }, L"jp2IO::Encode()"},
            {"webp", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 100.0, 1); }, L"webpIO::Encode()"},
            {"webp lossy", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 95.0, 1); }, L"webpIO::Encode()"},
        };
        for (const auto& c : cases)
        {
            // From a writer that takes nothing to one that gives out well into the file, so that a
            // short write is noticed at the start and also later on.
            for (const int64 limit : {int64(0), int64(10), int64(1000)})
            {
                LogCapture log;
                ShortWriter writer(limit);
                EXPECT_FALSE(c.encode(image, writer)) << c.name << " limit " << limit;
                EXPECT_TRUE(LoggedFailure(log, c.logged)) << c.name << " limit " << limit;
            }
            // The control: with 16 MiB of room the same call succeeds, so the failures above come
            // from the limit and not from the picture or the settings.
            ShortWriter roomy(1 << 24);
            EXPECT_TRUE(c.encode(image, roomy)) << c.name;
        }
    }

    TEST(ImageCodec, DecodesTheFixtures)
    {
        // PNG and lossless files exactly; lossy ones against PIL's decoding of the same file.
        const struct
        {
            const wchar_t* name;
            // The largest difference allowed in any channel, alpha included. A tolerance of 1
            // leaves room for rounding that differs between two decoders.
            int32 tolerance;
        } cases[] = {
            {L"png/gray1.png", 0},        {L"png/palette-trns.png", 0}, {L"png/rgba16.png", 0},
            {L"png/rgb-interlaced.png", 0}, {L"png/gray-alpha.png", 0}, {L"png/gamma.png", 1},
            {L"png/plain.png", 0},        {L"jpeg/photo.jpg", 1},       {L"jpeg/exif.jpg", 1},
            {L"jp2/rgb.jp2", 0},          {L"jp2/gray16.jp2", 0},       {L"webp/lossless.webp", 0},
            {L"webp/lossy.webp", 1},
        };
        for (const auto& c : cases)
        {
            LogCapture log;
            ArchivedFileReader reader = FixtureMember(c.name);
            ASSERT_TRUE(reader.isOpened()) << String(c.name);
            const Image decoded(reader);
            // jpeg/exif.jpg holds the same picture as jpeg/photo.jpg.
            const String expectedName = String(c.name) == L"jpeg/exif.jpg" ? String(L"jpeg/photo.jpg") : String(c.name);
            const Image expected = ExpectedPixels(expectedName);
            // Missing or ill-fitting stored pixels also come back as an empty image. Without this
            // check a failed decoding would agree with them in size and the case would pass.
            ASSERT_FALSE(expected.isEmpty()) << String(c.name);
            ASSERT_EQ(decoded.size(), expected.size()) << String(c.name);
            EXPECT_LE(Compare(decoded, expected).maximum, c.tolerance) << String(c.name);
            EXPECT_FALSE(LoggedFailure(log, L"")) << String(c.name);
        }
    }

    TEST(ImageCodec, BrokenFilesComeBackEmptyAndLogged)
    {
        const struct
        {
            const wchar_t* name;
            // Text the fail-level line must contain. The huge files expect the message about their
            // size and the others the general one, so a file that is refused for the wrong reason
            // fails the test.
            const wchar_t* logged;
        } cases[] = {
            {L"png/truncated.png", L"pngIO::Decode() : デコードに失敗しました。"},
            {L"png/bad-crc.png", L"pngIO::Decode() : デコードに失敗しました。"},
            {L"png/garbage.png", L"pngIO::Decode() : デコードに失敗しました。"},
            {L"png/huge.png", L"pngIO::Decode() : 画像サイズ 9000x9000 は扱えません"},
            {L"jpeg/truncated.jpg", L"jpegIO::Decode() : デコードに失敗しました。"},
            {L"jpeg/corrupt.jpg", L"jpegIO::Decode() : デコードに失敗しました。"},
            {L"jpeg/huge.jpg", L"jpegIO::Decode() : 画像サイズ 9000x9000 は扱えません"},
            {L"jp2/truncated.jp2", L"jp2IO::Decode() : デコードに失敗しました。"},
            {L"jp2/huge.jp2", L"jp2IO::Decode() : 画像サイズ 9000x9000 は扱えません"},
            {L"webp/truncated.webp", L"webpIO::Decode() : デコードに失敗しました。"},
            {L"webp/huge.webp", L"webpIO::Decode() : 画像サイズ 9000x9000 は扱えません"},
        };
        TempFolder folder;
        for (const auto& c : cases)
        {
            // Through a stream (format by content) and through a file path.
            {
                // The capture lives in this inner block, and the file pass below opens its own. A
                // line logged for the stream therefore cannot satisfy the check for the path.
                LogCapture log;
                ArchivedFileReader reader = FixtureMember(c.name);
                ASSERT_TRUE(reader.isOpened()) << String(c.name);
                const Image image(reader);
                EXPECT_TRUE(image.isEmpty()) << String(c.name);
                EXPECT_EQ(image.size(), (Size{0, 0})) << String(c.name);
                EXPECT_TRUE(LoggedFailure(log, c.logged)) << String(c.name);
            }
            // Turns "png/huge.png" into "png-huge.png": the file lands directly in the folder,
            // with no subfolder to create, and keeps its extension.
            const String path = folder.path(String(c.name).replaced(L'/', L'-').c_str());
            WriteFileBytes(path, FixtureBytes(c.name));
            LogCapture log;
            EXPECT_TRUE(Image(path).isEmpty()) << path;
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << path;
        }
    }

    namespace
    {
        // A progressive JPEG made by hand: one 8 x 8 grey block whose coefficients are all zero,
        // a DC scan and per AC coefficient one first scan at the given bit shift followed by that
        // many refinement scans (1 + 63 x (shift + 1) scans in all). Every Huffman table holds one
        // code, '0', for symbol 0: a zero DC difference, an end of band.
        Bytes ProgressiveJPEG(uint32 shift)
        {
            ByteBuilder b;
            b.u8(0xFF).u8(0xD8);
            // The JFIF segment. Its length of 16 counts the two length bytes, "JFIF" with its zero
            // (5), version (2), unit (1), densities (4) and thumbnail size (2). The lengths of the
            // segments below count themselves too and must be changed along with the contents.
            b.u8(0xFF).u8(0xE0).u8(0).u8(16).text("JFIF").u8(0).u8(1).u8(1).u8(0).u8(0).u8(1).u8(0).u8(1).u8(0).u8(0);
            // One quantization table of 64 ones: 67 = 2 + 1 + 64.
            b.u8(0xFF).u8(0xDB).u8(0).u8(67).u8(0).append(Bytes(64, 1));
            // FF C2 marks the frame as progressive. Its length is 11 = 8 + 3 for the single
            // component; the fields are 8-bit samples, height 8, width 8, then the component with
            // sampling 1 x 1 and table 0.
            b.u8(0xFF).u8(0xC2).u8(0).u8(11).u8(8).u8(0).u8(8).u8(0).u8(8).u8(1).u8(1).u8(0x11).u8(0);
            // Holds both tables written by the loop: 38 = 2 + 2 x (1 + 16 + 1), each with an
            // identifier, 16 counts of codes by length and one symbol. 0x00 is DC table 0 and 0x10
            // is AC table 0.
            b.u8(0xFF).u8(0xC4).u8(0).u8(38);
            for (uint32 table : {0x00u, 0x10u})
            {
                b.u8(table).u8(1).zeros(15).u8(0);
            }
            // Writes one scan for the single component: coefficients start to end, where high is
            // the bit position reached by the scan before (0 for a first scan) and low the one
            // this scan reaches.
            const auto scan = [&b](uint32 start, uint32 end, uint32 high, uint32 low) {
                b.u8(0xFF).u8(0xDA).u8(0).u8(8).u8(1).u8(1).u8(0).u8(start).u8(end).u8((high << 4) | low);
                b.u8(0x7F);  // the code '0', padded with ones
            };
            scan(0, 0, 0, 0);
            for (uint32 k = 1; k < 64; ++k)
            {
                scan(k, k, 0, shift);
                // Each refinement goes down by exactly one bit and names the position before it.
                // With a shift of 2, coefficient k gets the (high, low) pairs (0, 2), (2, 1) and
                // (1, 0).
                for (uint32 bit = shift; bit > 0; --bit)
                {
                    scan(k, k, bit, bit - 1);
                }
            }
            b.u8(0xFF).u8(0xD9);
            return b.bytes;
        }
    }

    // Every scan of a progressive file is a pass over the whole image: a file of more scans
    // than encoders write (here 568) is refused, logged; one of 127 scans decodes.
    TEST(ImageCodec, AProgressiveJPEGOfTooManyScansIsRefused)
    {
        // A shift of 1 gives 1 + 63 x 2 = 127 scans.
        ByteArray plain = ReaderOf(ProgressiveJPEG(1));
        LogCapture log;
        const Image grey(plain, ImageFormat::JPEG);
        ASSERT_EQ(grey.size(), (Size{8, 8}));
        // With all coefficients zero each sample sits at the middle level, 128 for 8-bit JPEG;
        // grey spreads to all three colours and alpha is filled in as opaque.
        EXPECT_EQ(grey.pixels(), std::vector<Color>(64, Color(128, 128, 128, 255)));
        EXPECT_FALSE(LoggedFailure(log, L""));

        // A shift of 8 gives 1 + 63 x 9 = 568 scans, above the 500 named in the log line. This
        // file must come second: both share one capture, and the plain file's check for failures
        // has to be done by now.
        ByteArray many = ReaderOf(ProgressiveJPEG(8));
        EXPECT_TRUE(Image(many, ImageFormat::JPEG).isEmpty());
        EXPECT_TRUE(LoggedFailure(log, L"jpegIO::Decode() : デコードに失敗しました。"));
        EXPECT_TRUE(LoggedFailure(log, L"more than 500 scans"));
    }

    namespace
    {
        // A 48 × 40 JPEG written through libjpeg: RGB with the given sampling factors (h, v) of
        // Y, Cb and Cr, or CMYK (Adobe's marker) with a JFIF marker before it. Pixel (x, y) of
        // the RGB picture is (100 + x, 80 + y, 150), smooth enough for any sampling.
        Bytes WrittenJPEG(const int (&factors)[3][2], bool cmyk = false)
        {
            jpeg_compress_struct c{};
            jpeg_error_mgr error{};
            // The error manager has to be in place before jpeg_create_compress, which may already
            // report through it.
            c.err = jpeg_std_error(&error);
            jpeg_create_compress(&c);
            unsigned char* out = nullptr;
            unsigned long size = 0;
            // With a null pointer and size 0 libjpeg allocates the buffer itself and enlarges it
            // as needed. The caller owns it, and out and size are final only after
            // jpeg_finish_compress.
            jpeg_mem_dest(&c, &out, &size);
            c.image_width = 48;
            c.image_height = 40;
            c.input_components = cmyk ? 4 : 3;
            c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
            // Needs in_color_space to be set, and resets the other parameters, so the quality, the
            // JFIF flag and the sampling factors must follow it.
            jpeg_set_defaults(&c);
            jpeg_set_quality(&c, 95, TRUE);
            // For CMYK the defaults turn on Adobe's marker and leave JFIF's off; setting this
            // produces a file with both, JFIF first.
            c.write_JFIF_header = TRUE;
            // Factors apply only to the three components of the RGB picture. For CMYK the argument
            // is never read.
            for (int i = 0; i < 3 && !cmyk; ++i)
            {
                c.comp_info[i].h_samp_factor = factors[i][0];
                c.comp_info[i].v_samp_factor = factors[i][1];
            }
            jpeg_start_compress(&c, TRUE);
            // Wide enough for four components; an RGB row uses 144 of the 192 bytes.
            std::vector<unsigned char> row(48 * 4);
            // jpeg_write_scanlines advances next_scanline, which serves both as the loop counter
            // and as the y of the picture.
            while (c.next_scanline < c.image_height)
            {
                for (int x = 0; x < 48; ++x)
                {
                    // The values stay between 80 and 150, so no cast overflows. The fourth one,
                    // 30, is copied only for CMYK.
                    const unsigned char pixel[4] = {static_cast<unsigned char>(100 + x),
                                                    static_cast<unsigned char>(80 + c.next_scanline), 150, 30};
                    std::copy(pixel, pixel + c.input_components, row.begin() + x * c.input_components);
                }
                JSAMPROW rows[1] = {row.data()};
                jpeg_write_scanlines(&c, rows, 1);
            }
            jpeg_finish_compress(&c);
            jpeg_destroy_compress(&c);
            // Copied before the free below. The buffer outlives jpeg_destroy_compress, which does
            // not release it.
            Bytes bytes(out, out + size);
            std::free(out);
            return bytes;
        }
    }

    // Sampling factors that TurboJPEG has no name for (4:1:0, 1 × 3, mixed) are valid JPEG:
    // the pictures decode, their pixels the picture written within the loss of the coding.
    TEST(ImageCodec, JPEGsOfUncommonSamplingDecode)
    {
        const struct
        {
            const char* name;
            // Horizontal and vertical factors of Y, Cb and Cr. A component's size follows from its
            // share of the largest factor: with {4, 2}, {1, 1}, {1, 1} the 48 x 40 picture has
            // chroma planes of 12 x 20; in the mixed case Cb is 48 x 20 and Cr 24 x 40.
            int factors[3][2];
        } cases[] = {
            {"4:1:0", {{4, 2}, {1, 1}, {1, 1}}},
            {"1 x 3", {{1, 3}, {1, 1}, {1, 1}}},
            {"3 x 1", {{3, 1}, {1, 1}, {1, 1}}},
            {"mixed 2x2, 2x1, 1x2", {{2, 2}, {2, 1}, {1, 2}}},
            {"4:2:0, a name it knows", {{2, 2}, {1, 1}, {1, 1}}},
        };
        for (const auto& c : cases)
        {
            // Adds the case name to every failure below, so the checks need not repeat it.
            SCOPED_TRACE(c.name);
            ByteArray bytes = ReaderOf(WrittenJPEG(c.factors));
            ASSERT_EQ(DetectImageFormat(bytes, String()), ImageFormat::JPEG);
            LogCapture log;
            const Image image(bytes, ImageFormat::JPEG);
            EXPECT_FALSE(LoggedFailure(log, L""));
            ASSERT_EQ(image.size(), (Size{48, 40}));
            int worst = 0;
            for (int32 y = 0; y < 40; ++y)
            {
                for (int32 x = 0; x < 48; ++x)
                {
                    const Color pixel = image[y][x];
                    // Tracks the largest error over the picture against the formula of
                    // WrittenJPEG: pixel (10, 5) should be near (110, 85, 150). The channels are
                    // promoted to int, so a value below the target gives a negative difference for
                    // abs.
                    worst = std::max({worst, std::abs(pixel.r - (100 + x)), std::abs(pixel.g - (80 + y)), std::abs(pixel.b - 150)});
                    ASSERT_EQ(pixel.a, 255);
                }
            }
            EXPECT_LE(worst, 6);
        }
    }

    // A CMYK JPEG whose JFIF marker comes before Adobe's is identified as JPEG, and refused as a
    // CMYK JPEG, by its line, not by a failed colour conversion.
    TEST(ImageCodec, ACMYKJPEGAfterAJFIFMarkerIsRefusedAsCMYK)
    {
        // Only fills the parameter; WrittenJPEG skips the sampling factors for CMYK.
        const int unused[3][2] = {};
        const Bytes written = WrittenJPEG(unused, true);
        // Confirms the order of the markers that this test depends on: start of image (2 bytes),
        // segment marker (2) and length (2) put the name at offset 6.
        ASSERT_EQ(std::memcmp(written.data() + 6, "JFIF", 4), 0);
        ByteArray bytes = ReaderOf(written);
        ASSERT_EQ(DetectImageFormat(bytes, String()), ImageFormat::JPEG);
        LogCapture log;
        EXPECT_TRUE(Image(bytes, ImageFormat::JPEG).isEmpty());
        // Exactly one line, so a second message, for example from a colour conversion tried before
        // the refusal, fails the test.
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_TRUE(LoggedFailure(log, L"jpegIO::Decode() : デコードに失敗しました。(CMYK の JPEG は読み込めません"));
    }

    // A chunk whose length is damaged fails at its header, before libpng allocates what it claims.
    TEST(ImageCodec, PNGChunksClaimingHugeLengthsFailFast)
    {
        // The limit on memory growth below means something only if the peak can be measured here.
        ASSERT_GT(PeakWorkingSet(), 0u);
        const Bytes texts = FixtureBytes(L"png/texts.png");
        {
            ByteArray bytes(texts.data(), static_cast<int64>(texts.size()));
            EXPECT_EQ(pngIO::Decode(bytes).pixels(), ExpectedPixels(L"png/texts.png").pixels()) << "intact, the chunks are read";
        }
        struct Case
        {
            String name;
            Bytes bytes;
        };
        std::vector<Case> cases;
        for (const wchar_t* kind : {L"text", L"ztxt", L"itxt", L"splt", L"pcal", L"scal", L"exif"})
        {
            const String name = String(L"png/claim-") + kind + L".png";
            cases.push_back({name, FixtureBytes(name)});
            // 41 bytes hold the 8-byte signature, an IHDR chunk of 25 and the 8-byte header of one
            // more chunk, with none of its data. Any large growth while decoding therefore comes
            // from the claimed length.
            EXPECT_EQ(cases.back().bytes.size(), 41u) << name;
        }
        // One flipped bit in the length of an ordinary text chunk: 512 MiB more.
        Bytes flipped = texts;
        const auto text = std::search(flipped.begin(), flipped.end(), std::begin("tEXt"), std::end("tEXt") - 1);
        // A chunk's four-byte length, highest byte first, stands right before its type. Thus text
        // - 4 is the top byte, and 0x20 in it is bit 24 + 5 = 29 of the length. The name must be
        // found before stepping back from it.
        ASSERT_NE(text, flipped.end());
        *(text - 4) ^= 0x20;
        cases.push_back({L"texts.png, tEXt length with bit 29 flipped", flipped});

        for (const Case& c : cases)
        {
            LogCapture log;
            // Declared outside the lambda so that the result can be checked after the measurement.
            Image image;
            const uint64 growth = PeakGrowth([&] {
                ByteArray bytes(c.bytes.data(), static_cast<int64>(c.bytes.size()));
                image = pngIO::Decode(bytes);
            });
            EXPECT_TRUE(image.isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"pngIO::Decode() : デコードに失敗しました。")) << c.name;
            // The input is tiny, so 64 MiB leaves ample room for ordinary work yet lies far below
            // the 512 MiB that the flipped bit adds.
            EXPECT_LT(growth, 64 * MiB) << c.name;
        }
    }

    TEST(ImageCodec, EveryTruncationOfAPNGFails)
    {
        const Bytes good = FixtureBytes(L"png/gray-alpha.png");
        // Covers each proper prefix, from no bytes at all to a file that lacks only its last byte.
        for (std::size_t size = 0; size < good.size(); ++size)
        {
            ByteArray bytes(good.data(), static_cast<int64>(size));
            EXPECT_TRUE(pngIO::Decode(bytes).isEmpty()) << size;
        }
        ByteArray whole(good.data(), static_cast<int64>(good.size()));
        // The control for the loop: the complete file decodes. It also catches a missing fixture,
        // for which the loop would have run zero times.
        EXPECT_EQ(pngIO::Decode(whole).size(), (Size{7, 5}));
    }

    TEST(ImageCodec, TheGamePicturesDecodeFromItsArchive)
    {
        const ByteArray list = [] {
            BinaryReader reader(GamePicturesResource);
            return reader.readAll();
        }();
        ASSERT_GT(list.size(), 0);
        // Rows of name, width, height and digest separated by white space, so a name cannot
        // contain a space.
        std::istringstream lines(std::string(reinterpret_cast<const char*>(list.data()), std::size_t(list.size())));
        const FileArchive game(L"/1010");
        ASSERT_TRUE(game.isOpened());
        std::string name, digest;
        int32 width = 0, height = 0;
        int count = 0;
        // Ends at the first row that does not parse as well as at the end of the list, which is
        // why the rows are counted.
        while (lines >> name >> width >> height >> digest)
        {
            ArchivedFileReader member = game.load(WidenAscii(name));
            const Image image(member);
            ASSERT_EQ(image.size(), (Size{width, height})) << name;
            // The digest covers the raw pixels, four bytes each, so a single differing channel
            // value shows. It is compared as text, so its letter case matters too.
            EXPECT_EQ(MD5::Encrypt(image.data(), image.num_pixels() * 4).asString(), WidenAscii(digest)) << name;
            ++count;
        }
        // Keeps a list that is cut short or misread near its start from passing with few or no
        // pictures compared.
        EXPECT_GT(count, 10);
    }
}
