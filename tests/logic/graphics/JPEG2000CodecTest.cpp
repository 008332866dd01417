// JPEG 2000 files deeper than 8 bits, signed samples and other layouts, written with OpenJPEG
// itself (the engine's encoder writes 8-bit RGBA only); colour profiles made with Little CMS;
// files of a huge blank picture written by hand.

#include <gtest/gtest.h>

#define CMS_NO_REGISTER_KEYWORD 1
#include <lcms2.h>
#include <openjpeg-2.5/openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/JPEG2000Codec.hpp"
#include "tests/logic/graphics/CodecFixtures.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"
#include "tests/support/PeakMemory.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        struct Component
        {
            uint32 precision;
            bool isSigned;
            uint32 dx = 1;
            std::vector<int32> samples;  // full-resolution row-major samples (subsampled: fewer)
            uint32 dy = 1;
            uint16 alpha = 0;  // 1: the picture's opacity
        };

        // Writes a lossless JP2 file of the components (each w x h / dx) to path; the image's
        // top-left corner lies at (originX, originY) of the reference grid.
        bool WriteJP2(const String& path, uint32 width, uint32 height, const std::vector<Component>& components,
                      uint32 originX = 0, uint32 originY = 0, OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNSPECIFIED)
        {
            std::vector<opj_image_cmptparm_t> parameters(components.size());
            std::memset(parameters.data(), 0, parameters.size() * sizeof(opj_image_cmptparm_t));
            for (std::size_t i = 0; i < components.size(); ++i)
            {
                parameters[i].dx = components[i].dx;
                parameters[i].dy = components[i].dy;
                parameters[i].w = (width + components[i].dx - 1) / components[i].dx;
                parameters[i].h = (height + components[i].dy - 1) / components[i].dy;
                parameters[i].prec = components[i].precision;
                parameters[i].sgnd = components[i].isSigned;
                parameters[i].x0 = originX;
                parameters[i].y0 = originY;
            }
            if (space == OPJ_CLRSPC_UNSPECIFIED)
            {
                space = components.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
            }
            opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components.size()), parameters.data(), space);
            if (!image)
            {
                return false;
            }
            image->x0 = originX;
            image->y0 = originY;
            image->x1 = originX + width;
            image->y1 = originY + height;
            for (std::size_t i = 0; i < components.size(); ++i)
            {
                std::memcpy(image->comps[i].data, components[i].samples.data(),
                            components[i].samples.size() * sizeof(int32));
                image->comps[i].alpha = components[i].alpha;
            }
            opj_cparameters_t settings;
            opj_set_default_encoder_parameters(&settings);
            settings.tcp_numlayers = 1;
            settings.tcp_rates[0] = 0;
            settings.cp_disto_alloc = 1;
            while (settings.numresolution > 1 && (1u << (settings.numresolution - 1)) > std::min(width, height))
            {
                --settings.numresolution;
            }
            opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
            const std::string file = Narrow(path);
            opj_stream_t* stream = opj_stream_create_default_file_stream(file.c_str(), OPJ_FALSE);
            const bool ok = codec && stream && opj_setup_encoder(codec, &settings, image) &&
                            opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                            opj_end_compress(codec, stream);
            opj_stream_destroy(stream);
            opj_destroy_codec(codec);
            opj_image_destroy(image);
            return ok;
        }

        std::vector<int32> Repeat(std::initializer_list<int32> values, std::size_t times = 1)
        {
            std::vector<int32> out;
            for (std::size_t i = 0; i < times; ++i)
            {
                out.insert(out.end(), values);
            }
            return out;
        }

        uint32 ReadBE(const Bytes& b, std::size_t at)
        {
            return (uint32(b[at]) << 24) | (uint32(b[at + 1]) << 16) | (uint32(b[at + 2]) << 8) | uint32(b[at + 3]);
        }

        void PutBE(Bytes& b, uint32 v)
        {
            for (int shift = 24; shift >= 0; shift -= 8)
            {
                b.push_back(uint8(v >> shift));
            }
        }

        Bytes Box(const char* type, const Bytes& payload)
        {
            Bytes box;
            PutBE(box, uint32(8 + payload.size()));
            box.insert(box.end(), type, type + 4);
            box.insert(box.end(), payload.begin(), payload.end());
            return box;
        }

        void Append(Bytes& to, const Bytes& more)
        {
            to.insert(to.end(), more.begin(), more.end());
        }

        // The JP2 file with its colour box ("colr" in "jp2h") holding payload.
        Bytes WithColour(const Bytes& file, const Bytes& payload)
        {
            Bytes out;
            for (std::size_t at = 0; at + 8 <= file.size();)
            {
                const uint32 length = ReadBE(file, at);
                const std::size_t size = length == 0 ? file.size() - at : length;
                if (std::memcmp(file.data() + at + 4, "jp2h", 4) != 0)
                {
                    out.insert(out.end(), file.begin() + at, file.begin() + at + size);
                    at += size;
                    continue;
                }
                Bytes inner;
                for (std::size_t sub = at + 8; sub < at + size;)
                {
                    const uint32 subSize = ReadBE(file, sub);
                    if (std::memcmp(file.data() + sub + 4, "colr", 4) == 0)
                    {
                        Append(inner, Box("colr", payload));
                    }
                    else
                    {
                        inner.insert(inner.end(), file.begin() + sub, file.begin() + sub + subSize);
                    }
                    sub += subSize;
                }
                Append(out, Box("jp2h", inner));
                at += size;
            }
            return out;
        }

        // A colour box of an enumerated colour space (16 sRGB, 18 sYCC, 24 e-sYCC, 12 CMYK, 14 CIE Lab).
        Bytes Enumerated(uint32 space)
        {
            Bytes payload{1, 0, 0};
            PutBE(payload, space);
            return payload;
        }

        // A colour box holding an ICC profile.
        Bytes ProfileBox(const Bytes& profile)
        {
            Bytes payload{2, 0, 0};
            Append(payload, profile);
            return payload;
        }

        // A colour box with an RGB ICC profile that holds only a description, version 2 ('desc'
        // text) or version 4 ('mluc', UTF-16).
        Bytes WithProfile(const std::string& description, bool version4)
        {
            Bytes tag;
            if (version4)
            {
                tag.insert(tag.end(), {'m', 'l', 'u', 'c', 0, 0, 0, 0});
                PutBE(tag, 1);
                PutBE(tag, 12);
                tag.insert(tag.end(), {'e', 'n', 'U', 'S'});
                PutBE(tag, uint32(description.size() * 2));
                PutBE(tag, 28);
                for (char c : description)
                {
                    tag.push_back(0);
                    tag.push_back(uint8(c));
                }
            }
            else
            {
                tag.insert(tag.end(), {'d', 'e', 's', 'c', 0, 0, 0, 0});
                PutBE(tag, uint32(description.size() + 1));
                tag.insert(tag.end(), description.begin(), description.end());
                tag.push_back(0);
                tag.resize(tag.size() + 79, 0);
            }
            Bytes profile(128, 0);
            PutBE(profile, 1);
            profile.insert(profile.end(), {'d', 'e', 's', 'c'});
            PutBE(profile, 144);
            PutBE(profile, uint32(tag.size()));
            profile.insert(profile.end(), tag.begin(), tag.end());
            const uint32 size = uint32(profile.size());
            for (int i = 0; i < 4; ++i)
            {
                profile[i] = uint8(size >> (24 - 8 * i));
            }
            profile[8] = version4 ? 4 : 2;
            std::memcpy(profile.data() + 12, "mntrRGB XYZ ", 12);
            std::memcpy(profile.data() + 36, "acsp", 4);
            return ProfileBox(profile);
        }

        void PutBE16(Bytes& b, uint32 v)
        {
            b.push_back(uint8(v >> 8));
            b.push_back(uint8(v));
        }

        // A JP2 file of a blank picture, a few hundred bytes at any size: 8-bit components in one
        // tile whose packets are all empty (every sample 128); with a palette of `palette`
        // channels over the first component (its one entry: 200, 150, 100, 50, 0, ...).
        Bytes BlankJP2(uint32 width, uint32 height, uint16 components, uint8 palette = 0)
        {
            Bytes stream{0xFF, 0x4F, 0xFF, 0x51};
            PutBE16(stream, 38 + 3 * components);
            PutBE16(stream, 0);
            for (const uint32 v : {width, height, 0u, 0u, width, height, 0u, 0u})
            {
                PutBE(stream, v);
            }
            PutBE16(stream, components);
            for (uint16 c = 0; c < components; ++c)
            {
                stream.insert(stream.end(), {7, 1, 1});
            }
            // One layer, no wavelet levels, 64 x 64 code blocks, the reversible filter; no
            // quantisation, 2 guard bits.
            stream.insert(stream.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
            stream.insert(stream.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x40});
            // The tile part: one empty packet (a zero byte) per component.
            stream.insert(stream.end(), {0xFF, 0x90, 0, 10, 0, 0});
            PutBE(stream, 14u + components);
            stream.insert(stream.end(), {0, 1, 0xFF, 0x93});
            stream.insert(stream.end(), components, 0);
            stream.insert(stream.end(), {0xFF, 0xD9});

            Bytes ihdr;
            PutBE(ihdr, height);
            PutBE(ihdr, width);
            PutBE16(ihdr, components);
            ihdr.insert(ihdr.end(), {7, 7, 0, 0});
            Bytes colour = Enumerated(components >= 3 || palette >= 3 ? 16 : 17);
            Bytes header = Box("ihdr", ihdr);
            Append(header, Box("colr", colour));
            if (palette)
            {
                Bytes pclr;
                PutBE16(pclr, 1);
                pclr.push_back(palette);
                pclr.insert(pclr.end(), palette, 7);
                Bytes cmap;
                for (uint8 c = 0; c < palette; ++c)
                {
                    pclr.push_back(uint8(200 - 50 * c));
                    cmap.insert(cmap.end(), {0, 0, 1, c});
                }
                Append(header, Box("pclr", pclr));
                Append(header, Box("cmap", cmap));
            }
            Bytes file{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
            Append(file, Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}));
            Append(file, Box("jp2h", header));
            Append(file, Box("jp2c", stream));
            return file;
        }

        // A profile Little CMS made, under the description given, as the bytes of a file.
        Bytes SavedProfile(cmsHPROFILE profile, const char* description)
        {
            Bytes bytes;
            if (!profile)
            {
                return bytes;
            }
            if (description)
            {
                cmsMLU* text = cmsMLUalloc(nullptr, 1);
                cmsMLUsetASCII(text, "en", "US", description);
                cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
                cmsMLUfree(text);
            }
            cmsUInt32Number size = 0;
            if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0)
            {
                bytes.resize(size);
                if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
                {
                    bytes.clear();
                }
            }
            cmsCloseProfile(profile);
            return bytes;
        }

        // sRGB's white point and primaries with straight curves (samples are linear light): the
        // sRGB curve of each sample is what comes out.
        Bytes LinearProfile(bool grey, const char* description)
        {
            const cmsCIExyY white{0.3127, 0.3290, 1.0};
            const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
            cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
            cmsToneCurve* curves[3] = {linear, linear, linear};
            const Bytes bytes = SavedProfile(
                grey ? cmsCreateGrayProfile(&white, linear) : cmsCreateRGBProfile(&white, &primaries, curves), description);
            cmsFreeToneCurve(linear);
            return bytes;
        }

        // A linear light value 0..1 in the sRGB encoding, as 8 bits.
        uint8 SRGBByte(double linear)
        {
            const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
            return uint8(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
        }

        // The file with the channel type of its opacity component (in "cdef") set to type.
        Bytes WithOpacityType(Bytes file, uint8 type)
        {
            const uint8 cdef[] = {'c', 'd', 'e', 'f'};
            const auto at = std::search(file.begin(), file.end(), std::begin(cdef), std::end(cdef));
            if (at == file.end())
            {
                return {};
            }
            const std::size_t entries = std::size_t(at - file.begin()) + 4;
            const uint32 count = (uint32(file[entries]) << 8) | file[entries + 1];
            for (uint32 i = 0; i < count; ++i)
            {
                uint8* entry = file.data() + entries + 2 + i * 6;
                if (entry[2] == 0 && entry[3] == 1)
                {
                    entry[3] = type;
                }
            }
            return file;
        }

        Image DecodedJP2(const Bytes& bytes)
        {
            ByteArray reader = ReaderOf(bytes);
            return jp2IO::Decode(reader);
        }

        uint8 Rounded(double v)
        {
            return uint8(std::clamp(v, 0.0, 255.0) + 0.5);
        }

        // Full-range YCbCr to RGB as sYCC defines it.
        Color FromYCC(double y, double cb, double cr)
        {
            cb -= 128.0;
            cr -= 128.0;
            return Color(Rounded(y + 1.402 * cr), Rounded(y - 0.344136 * cb - 0.714136 * cr), Rounded(y + 1.772 * cb), 255);
        }
    }

    TEST(JPEG2000Codec, DeepSamplesAreScaledAndClamped)
    {
        TempFolder folder;
        const String path = folder.path(L"deep.jp2");
        // 12 bits: white (4095) stays 255 instead of wrapping to 0; 2048 is 128; 2047 rounds up.
        ASSERT_TRUE(WriteJP2(path, 4, 1,
                             {{12, false, 1, {0, 4095, 2048, 2047}},
                              {12, false, 1, {4095, 4095, 8, 7}},
                              {12, false, 1, {16, 4088, 4087, 24}}}));
        const Image image(path);
        ASSERT_EQ(image.size(), (Size{4, 1}));
        EXPECT_EQ(image.at(0, 0), Color(0, 255, 1, 255));
        EXPECT_EQ(image.at(1, 0), Color(255, 255, 255, 255));
        EXPECT_EQ(image.at(2, 0), Color(128, 1, 255, 255));
        EXPECT_EQ(image.at(3, 0), Color(128, 0, 2, 255));
    }

    TEST(JPEG2000Codec, SignedSamplesAreOffset)
    {
        TempFolder folder;
        const String path = folder.path(L"signed.jp2");
        ASSERT_TRUE(WriteJP2(path, 3, 1,
                             {{8, true, 1, {-128, 0, 127}}, {12, true, 1, {-2048, 0, 2047}}, {8, false, 1, {1, 2, 3}}}));
        const Image image(path);
        ASSERT_EQ(image.size(), (Size{3, 1}));
        EXPECT_EQ(image.at(0, 0), Color(0, 0, 1, 255));
        EXPECT_EQ(image.at(1, 0), Color(128, 128, 2, 255));
        EXPECT_EQ(image.at(2, 0), Color(255, 255, 3, 255));
    }

    TEST(JPEG2000Codec, ImagesAwayFromTheOriginHaveTheirOwnSize)
    {
        // The size is x1 - x0 by y1 - y0 of the reference grid, not x1 by y1; far from the origin
        // x1 alone lies beyond the largest image there is.
        const struct
        {
            uint32 x0;
            uint32 y0;
        } origins[] = {{5, 3}, {9000, 7}, {2, 10000}};
        TempFolder folder;
        for (const auto& origin : origins)
        {
            const String path = folder.path(L"offset.jp2");
            ASSERT_TRUE(WriteJP2(path, 3, 2,
                                 {{8, false, 1, {10, 20, 30, 40, 50, 60}},
                                  {8, false, 1, {1, 2, 3, 4, 5, 6}},
                                  {8, false, 1, {200, 201, 202, 203, 204, 205}}},
                                 origin.x0, origin.y0))
                << origin.x0 << ", " << origin.y0;
            LogCapture log;
            const Image image(path);
            ASSERT_EQ(image.size(), (Size{3, 2})) << origin.x0 << ", " << origin.y0;
            EXPECT_EQ(image.at(0, 0), Color(10, 1, 200, 255));
            EXPECT_EQ(image.at(2, 0), Color(30, 3, 202, 255));
            EXPECT_EQ(image.at(0, 1), Color(40, 4, 203, 255));
            EXPECT_EQ(image.at(2, 1), Color(60, 6, 205, 255));
            EXPECT_FALSE(LoggedFailure(log, L"jp2IO::Decode()"));
        }
    }

    TEST(JPEG2000Codec, GreyAndSubsampledLayouts)
    {
        TempFolder folder;
        const String grey = folder.path(L"grey.jp2");
        ASSERT_TRUE(WriteJP2(grey, 2, 2, {{8, false, 1, {0, 50, 100, 255}}}));
        const Image image(grey);
        ASSERT_EQ(image.size(), (Size{2, 2}));
        EXPECT_EQ(image.at(1, 0), Color(50, 50, 50, 255));
        EXPECT_EQ(image.at(1, 1), Color(255, 255, 255, 255));

        // Components at half the width are widened by repeating their samples.
        const String subsampled = folder.path(L"subsampled.jp2");
        ASSERT_TRUE(WriteJP2(subsampled, 4, 2,
                             {{8, false, 1, Repeat({1, 2, 3, 4}, 2)},
                              {8, false, 2, Repeat({5, 6}, 2)},
                              {8, false, 2, Repeat({7, 8}, 2)}}));
        LogCapture log;
        const Image widened(subsampled);
        ASSERT_EQ(widened.size(), (Size{4, 2}));
        EXPECT_EQ(widened.at(0, 0), Color(1, 5, 7, 255));
        EXPECT_EQ(widened.at(1, 0), Color(2, 5, 7, 255));
        EXPECT_EQ(widened.at(2, 1), Color(3, 6, 8, 255));
        EXPECT_EQ(widened.at(3, 1), Color(4, 6, 8, 255));
        EXPECT_FALSE(LoggedFailure(log, L""));
    }

    // Samples of fewer than 8 bits are scaled to the full range (a 4-bit 15 is 255, not a
    // near black 15), signed ones offset first.
    TEST(JPEG2000Codec, ShallowSamplesAreScaledToTheFullRange)
    {
        TempFolder folder;
        const String path = folder.path(L"shallow.jp2");
        ASSERT_TRUE(WriteJP2(path, 4, 1,
                             {{4, false, 1, {0, 15, 8, 3}}, {1, false, 1, {0, 1, 1, 0}}, {6, false, 1, {63, 32, 1, 0}}}));
        Image image(path);
        ASSERT_EQ(image.size(), (Size{4, 1}));
        EXPECT_EQ(image.at(0, 0), Color(0, 0, 255, 255));
        EXPECT_EQ(image.at(1, 0), Color(255, 255, 130, 255));
        EXPECT_EQ(image.at(2, 0), Color(136, 255, 4, 255));
        EXPECT_EQ(image.at(3, 0), Color(51, 0, 0, 255));

        ASSERT_TRUE(WriteJP2(path, 3, 1, {{4, true, 1, {-8, 0, 7}}}));
        image = Image(path);
        ASSERT_EQ(image.size(), (Size{3, 1}));
        EXPECT_EQ(image.pixels(), (std::vector<Color>{Color(0, 0, 0, 255), Color(136, 136, 136, 255),
                                                      Color(255, 255, 255, 255)}));
    }

    // sYCC and e-sYCC (also with chroma at half the width and height) and CMYK come back as
    // RGB, not as their raw components.
    TEST(JPEG2000Codec, ColourSpacesAreConvertedToRGB)
    {
        TempFolder folder;
        const String path = folder.path(L"colour.jp2");
        // Grey, red, green, blue, white, a skin tone, dark blue, black.
        const std::vector<int32> y{128, 76, 150, 29, 255, 180, 40, 0};
        const std::vector<int32> cb{128, 85, 44, 255, 128, 110, 170, 128};
        const std::vector<int32> cr{128, 255, 21, 107, 128, 160, 100, 128};
        ASSERT_TRUE(WriteJP2(path, 8, 1, {{8, false, 1, y}, {8, false, 1, cb}, {8, false, 1, cr}}, 0, 0, OPJ_CLRSPC_SYCC));
        const Bytes sycc = ReadFileBytes(path);
        const struct
        {
            const char* name;
            Bytes file;
        } spaces[] = {{"sYCC", sycc}, {"e-sYCC", WithColour(sycc, Enumerated(24))}};
        for (const auto& space : spaces)
        {
            LogCapture log;
            const Image image = DecodedJP2(space.file);
            ASSERT_EQ(image.size(), (Size{8, 1})) << space.name;
            Image expected(8, 1);
            for (uint32 x = 0; x < 8; ++x)
            {
                expected[0][x] = FromYCC(y[x], cb[x], cr[x]);
            }
            EXPECT_LE(Compare(image, expected).maximum, 1) << space.name;
            EXPECT_GE(image.at(1, 0).r, 250) << space.name;
            EXPECT_LE(image.at(1, 0).g, 5) << space.name;
            EXPECT_FALSE(LoggedFailure(log, L"")) << space.name;
        }

        // 4:2:0: one chroma sample for each 2 x 2 of luma.
        const std::vector<int32> luma{10, 60, 110, 160, 200, 150, 100, 50, 20, 70, 120, 170, 210, 160, 110, 60};
        ASSERT_TRUE(WriteJP2(path, 8, 2,
                             {{8, false, 1, luma}, {8, false, 2, {90, 128, 200, 60}, 2}, {8, false, 2, {200, 128, 90, 40}, 2}},
                             0, 0, OPJ_CLRSPC_SYCC));
        const Image image(path);
        ASSERT_EQ(image.size(), (Size{8, 2}));
        Image expected(8, 2);
        const int32 cb420[] = {90, 128, 200, 60};
        const int32 cr420[] = {200, 128, 90, 40};
        for (uint32 i = 0; i < 16; ++i)
        {
            expected[i / 8][i % 8] = FromYCC(luma[i], cb420[(i % 8) / 2], cr420[(i % 8) / 2]);
        }
        EXPECT_LE(Compare(image, expected).maximum, 1);

        // CMYK: cyan, magenta, yellow, black, white, and half cyan under half black.
        ASSERT_TRUE(WriteJP2(path, 6, 1,
                             {{8, false, 1, {255, 0, 0, 0, 0, 128}},
                              {8, false, 1, {0, 255, 0, 0, 0, 0}},
                              {8, false, 1, {0, 0, 255, 0, 0, 0}},
                              {8, false, 1, {0, 0, 0, 255, 0, 128}}}));
        const Image cmyk = DecodedJP2(WithColour(ReadFileBytes(path), Enumerated(12)));
        ASSERT_EQ(cmyk.size(), (Size{6, 1}));
        EXPECT_EQ(cmyk.pixels(), (std::vector<Color>{Color(0, 255, 255, 255), Color(255, 0, 255, 255),
                                                     Color(255, 255, 0, 255), Color(0, 0, 0, 255),
                                                     Color(255, 255, 255, 255), Color(63, 127, 127, 255)}));
    }

    // An embedded ICC profile is applied, whatever its description says: sRGB's primaries
    // with straight curves under the name "e-sRGB" give the sRGB curve of each sample, taken at
    // full depth (a 16-bit 100 is 5, where its top 8 bits would give 0); a real sRGB profile
    // leaves the colours as they are. CIE L*a*b* and profiles that cannot be taken to sRGB from
    // RGB or grey are refused with a line.
    TEST(JPEG2000Codec, EmbeddedProfilesAreAppliedToGiveSRGB)
    {
        TempFolder folder;
        const String path = folder.path(L"colour.jp2");
        const std::vector<int32> levels{0, 100, 32768, 65535};
        ASSERT_TRUE(WriteJP2(path, 4, 1, {{16, false, 1, levels}, {16, false, 1, {65535, 32768, 100, 0}},
                                          {16, false, 1, {3000, 3000, 60000, 60000}}}));
        const Bytes deep = ReadFileBytes(path);
        ASSERT_TRUE(WriteJP2(path, 2, 1, {{8, false, 1, {10, 200}}, {8, false, 1, {20, 210}}, {8, false, 1, {30, 220}}}));
        const Bytes rgb = ReadFileBytes(path);
        ASSERT_TRUE(WriteJP2(path, 4, 1, {{8, false, 1, {0, 64, 128, 255}}}));
        const Bytes grey = ReadFileBytes(path);
        const Bytes linearRGB = LinearProfile(false, "e-sRGB");
        const Bytes linearGrey = LinearProfile(true, "Linear grey");
        const Bytes srgb = SavedProfile(cmsCreate_sRGBProfile(), "sRGB IEC61966-2.1");
        ASSERT_FALSE(linearRGB.empty());
        ASSERT_FALSE(linearGrey.empty());
        ASSERT_FALSE(srgb.empty());

        const auto linearPixel = [](double r, double g, double b) {
            return Color(SRGBByte(r), SRGBByte(g), SRGBByte(b), 255);
        };
        const struct
        {
            const char* name;
            Bytes file;
            std::vector<Color> expected;
        } applied[] = {
            {"e-sRGB, 16 bits", WithColour(deep, ProfileBox(linearRGB)),
             {linearPixel(0, 1, 3000 / 65535.0), linearPixel(100 / 65535.0, 32768 / 65535.0, 3000 / 65535.0),
              linearPixel(32768 / 65535.0, 100 / 65535.0, 60000 / 65535.0), linearPixel(1, 0, 60000 / 65535.0)}},
            {"sRGB", WithColour(rgb, ProfileBox(srgb)), {Color(10, 20, 30, 255), Color(200, 210, 220, 255)}},
            {"linear grey", WithColour(grey, ProfileBox(linearGrey)),
             {linearPixel(0, 0, 0), linearPixel(64 / 255.0, 64 / 255.0, 64 / 255.0),
              linearPixel(128 / 255.0, 128 / 255.0, 128 / 255.0), linearPixel(1, 1, 1)}},
        };
        for (const auto& c : applied)
        {
            LogCapture log;
            const Image image = DecodedJP2(c.file);
            ASSERT_EQ(image.size(), (Size{int32(c.expected.size()), 1})) << c.name;
            Image expected(int32(c.expected.size()), 1);
            std::copy(c.expected.begin(), c.expected.end(), expected[0]);
            EXPECT_LE(Compare(image, expected).maximum, 1) << c.name;
            EXPECT_FALSE(LoggedFailure(log, L"")) << c.name;
        }
        EXPECT_EQ(SRGBByte(100 / 65535.0), 5);

        const struct
        {
            const char* name;
            Bytes colour;
            const wchar_t* logged;
        } refused[] = {
            {"CIE Lab", Enumerated(14), L"CIE L*a*b* colour is not read"},
            {"a profile of CIE Lab", ProfileBox(SavedProfile(cmsCreateLab4Profile(nullptr), nullptr)),
             L"ICC profile of colour space 'Lab ' is not applied"},
            // A description and nothing else: no transform can be made of it.
            {"Adobe RGB without its colorants", WithProfile("Adobe RGB (1998)", false), L"ICC profile not applied"},
            {"sRGB by name only", WithProfile("sRGB IEC61966-2.1", true), L"ICC profile not applied"},
            {"not a profile", ProfileBox(Bytes(200, 0x41)), L"ICC profile not read"},
        };
        for (const auto& c : refused)
        {
            LogCapture log;
            EXPECT_TRUE(DecodedJP2(WithColour(rgb, c.colour)).isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, c.logged)) << c.name;
        }
        EXPECT_EQ(DecodedJP2(WithColour(rgb, Enumerated(16))).pixels(),
                  (std::vector<Color>{Color(10, 20, 30, 255), Color(200, 210, 220, 255)}));
    }

    // The component marked as opacity is the alpha, wherever it stands; the engine's own files
    // mark theirs, so a picture saved and loaded again keeps its transparency. Colour that is
    // premultiplied by its opacity (channel type 2) comes back straight.
    TEST(JPEG2000Codec, OpacityComponentsAreTheAlpha)
    {
        Image translucent(4, 2);
        const uint8 alphas[] = {0, 1, 40, 128, 200, 254, 255, 90};
        for (uint32 i = 0; i < 8; ++i)
        {
            translucent[i / 4][i % 4] = Color(uint8(10 + i * 30), uint8(250 - i * 20), uint8(i * 7), alphas[i]);
        }
        MemoryWriter writer;
        ASSERT_TRUE(jp2IO::Encode(translucent, writer, 0.0));
        ByteArray bytes = writer.retrieve();
        const Image decoded(bytes);
        EXPECT_EQ(decoded.pixels(), translucent.pixels());

        TempFolder folder;
        const String path = folder.path(L"alpha.jp2");
        ASSERT_TRUE(WriteJP2(path, 3, 1, {{8, false, 1, {10, 20, 30}}, {8, false, 1, {0, 128, 255}, 1, 1}}));
        EXPECT_EQ(Image(path).pixels(),
                  (std::vector<Color>{Color(10, 10, 10, 0), Color(20, 20, 20, 128), Color(30, 30, 30, 255)}));

        ASSERT_TRUE(WriteJP2(path, 3, 1,
                             {{8, false, 1, {64, 100, 0}}, {8, false, 1, {32, 50, 0}}, {8, false, 1, {0, 25, 0}},
                              {8, false, 1, {128, 100, 0}, 1, 1}}));
        const Bytes premultiplied = WithOpacityType(ReadFileBytes(path), 2);
        ASSERT_FALSE(premultiplied.empty());
        EXPECT_EQ(DecodedJP2(premultiplied).pixels(),
                  (std::vector<Color>{Color(128, 64, 0, 128), Color(255, 128, 64, 100), Color(0, 0, 0, 0)}));
    }

    // A file of a few dozen bytes may describe a picture of any number of huge components, or a
    // palette of many channels over one: what the decode would hold at once is bounded before
    // it allocates anything (an 8192 x 8192 picture of four components at most), and beyond
    // that the file is refused with a line, its peak memory never near what it asks for.
    TEST(JPEG2000Codec, DecodesTooLargeForMemoryAreRefusedBeforeTheyAllocate)
    {
        // The blank files decode as what they describe.
        EXPECT_EQ(DecodedJP2(BlankJP2(16, 16, 3)).pixels(), std::vector<Color>(256, Color(128, 128, 128, 255)));
        EXPECT_EQ(DecodedJP2(BlankJP2(16, 8, 1, 3)).pixels(), std::vector<Color>(128, Color(200, 150, 100, 255)));

        const struct
        {
            const char* name;
            Bytes file;
        } cases[] = {
            {"16 components of 8192 x 8192", BlankJP2(8192, 8192, 16)},
            {"5 components of 8192 x 8192", BlankJP2(8192, 8192, 5)},
            {"a palette of 5 channels over 8192 x 8192", BlankJP2(8192, 8192, 1, 5)},
        };
        for (const auto& c : cases)
        {
            ASSERT_LT(c.file.size(), 300u) << c.name;
            LogCapture log;
            Image image;
            const uint64 growth = PeakGrowth([&] { image = DecodedJP2(c.file); });
            EXPECT_TRUE(image.isEmpty()) << c.name;
            EXPECT_TRUE(LoggedFailure(log, L"take more samples than")) << c.name;
            EXPECT_LT(growth, 64 * MiB) << c.name;
        }
    }

    // A picture of more samples than one band holds is decoded band by band: a blank 8192 x 8192
    // picture of four components (1 GiB of samples decoded whole) within little more than its
    // pixels, and a picture away from the origin (its first band short) comes back whole, each
    // row where it belongs.
    TEST(JPEG2000Codec, LargePicturesAreDecodedInBandsOfRows)
    {
        {
            const Bytes blank = BlankJP2(8192, 8192, 4);
            LogCapture log;
            Image image;
            const uint64 growth = PeakGrowth([&] { image = DecodedJP2(blank); });
            ASSERT_EQ(image.size(), (Size{8192, 8192}));
            EXPECT_TRUE(log.entries.empty());
            EXPECT_LT(growth, 640 * MiB);
            for (const Point p : { Point{0, 0}, Point{8191, 511}, Point{0, 512}, Point{4000, 6000}, Point{8191, 8191} })
            {
                EXPECT_EQ(image.at(p.x, p.y), Color(128, 128, 128, 255));
            }
        }

        TempFolder folder;
        const String path = folder.path(L"bands.jp2");
        const uint32 width = 8192;
        const uint32 height = 530;
        std::vector<Component> components(4, Component{8, false, 1, std::vector<int32>(std::size_t(width) * height)});
        for (uint32 y = 0; y < height; ++y)
        {
            for (uint32 x = 0; x < width; ++x)
            {
                const std::size_t i = std::size_t(y) * width + x;
                components[0].samples[i] = int32(x >> 5);
                components[1].samples[i] = int32(y & 255);
                components[2].samples[i] = int32(y >> 8) * 40;
                components[3].samples[i] = 200;
            }
        }
        components[3].alpha = 1;
        ASSERT_TRUE(WriteJP2(path, width, height, components, 0, 3));
        LogCapture log;
        const Image image = DecodedJP2(ReadFileBytes(path));
        ASSERT_EQ(image.size(), (Size{int32(width), int32(height)}));
        EXPECT_TRUE(log.entries.empty());
        uint32 wrong = 0;
        for (uint32 y = 0; y < height; ++y)
        {
            for (uint32 x = 0; x < width; ++x)
            {
                const Color expected(uint8(x >> 5), uint8(y & 255), uint8((y >> 8) * 40), 200);
                if (image.at(x, y) != expected && wrong++ < 5)
                {
                    ADD_FAILURE() << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);

        // sYCC with chroma at half the resolution both ways, one row below the origin: each band
        // begins on a chroma row, and each pixel takes the chroma sample at or before it.
        const uint32 tall = 1400;
        const uint32 chromaWidth = width / 2;
        const uint32 chromaRows = (tall + 1 + 1) / 2 - 1;  // ceil((1 + tall) / 2) - ceil(1 / 2)
        Component luma{8, false, 1, std::vector<int32>(std::size_t(width) * tall)};
        Component cb{8, false, 2, std::vector<int32>(std::size_t(chromaWidth) * chromaRows), 2};
        Component cr = cb;
        for (uint32 y = 0; y < tall; ++y)
        {
            for (uint32 x = 0; x < width; ++x)
            {
                luma.samples[std::size_t(y) * width + x] = int32(60 + (y & 127));
            }
        }
        for (uint32 y = 0; y < chromaRows; ++y)
        {
            for (uint32 x = 0; x < chromaWidth; ++x)
            {
                cb.samples[std::size_t(y) * chromaWidth + x] = int32(100 + y % 50);
                cr.samples[std::size_t(y) * chromaWidth + x] = int32(150 - (x >> 7));
            }
        }
        ASSERT_TRUE(WriteJP2(path, width, tall, {luma, cb, cr}, 0, 1, OPJ_CLRSPC_SYCC));
        const Image ycc = DecodedJP2(ReadFileBytes(path));
        ASSERT_EQ(ycc.size(), (Size{int32(width), int32(tall)}));
        wrong = 0;
        for (uint32 y = 0; y < tall; ++y)
        {
            const uint32 chromaRow = uint32(std::clamp<int32>(int32((y + 1) / 2) - 1, 0, int32(chromaRows) - 1));
            for (uint32 x = 0; x < width; x += 7)
            {
                const Color expected = FromYCC(luma.samples[std::size_t(y) * width + x],
                                               cb.samples[std::size_t(chromaRow) * chromaWidth + x / 2],
                                               cr.samples[std::size_t(chromaRow) * chromaWidth + x / 2]);
                const Color got = ycc.at(x, y);
                if (std::max({std::abs(got.r - expected.r), std::abs(got.g - expected.g), std::abs(got.b - expected.b)}) > 1 &&
                    wrong++ < 5)
                {
                    ADD_FAILURE() << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }

    // Profiles are applied from 16-bit samples through tables: every level of a ramp that
    // includes the darkest ones comes out as the exact (floating-point) transform gives it,
    // within one level for RGB and exactly for grey, where a linear profile is steepest.
    TEST(JPEG2000Codec, ProfileTablesKeepTheDarkLevels)
    {
        TempFolder folder;
        const String path = folder.path(L"ramp.jp2");
        // 0-1023 one by one, then every 61st level to the top.
        std::vector<int32> ramp;
        for (int32 v = 0; v < 1024; ++v)
        {
            ramp.push_back(v);
        }
        for (int32 v = 1024; v < 65536; v += 61)
        {
            ramp.push_back(v);
        }
        ramp.push_back(65535);
        const uint32 count = uint32(ramp.size());
        std::vector<int32> half(ramp.size());
        std::vector<int32> reversed(ramp.rbegin(), ramp.rend());
        std::transform(ramp.begin(), ramp.end(), half.begin(), [](int32 v) { return v / 2; });
        ASSERT_TRUE(WriteJP2(path, count, 1, {{16, false, 1, ramp}, {16, false, 1, half}, {16, false, 1, reversed}}));
        const Bytes rgb = ReadFileBytes(path);
        ASSERT_TRUE(WriteJP2(path, count, 1, {{16, false, 1, ramp}}));
        const Bytes grey = ReadFileBytes(path);
        const Bytes linearRGB = LinearProfile(false, "linear RGB");
        const Bytes linearGrey = LinearProfile(true, "linear grey");
        const Bytes gamma = [] {
            cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
            const cmsCIExyY white{0.3127, 0.3290, 1.0};
            const Bytes bytes = SavedProfile(cmsCreateGrayProfile(&white, curve), "grey 1.8");
            cmsFreeToneCurve(curve);
            return bytes;
        }();

        const struct
        {
            const char* name;
            Bytes file;
            Bytes profile;
            uint32 channels;
            int32 tolerance;
        } cases[] = {
            {"linear RGB", rgb, linearRGB, 3, 1},
            {"linear grey", grey, linearGrey, 1, 0},
            {"grey of gamma 1.8", grey, gamma, 1, 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            ASSERT_FALSE(c.profile.empty());
            LogCapture log;
            const Image image = DecodedJP2(WithColour(c.file, ProfileBox(c.profile)));
            ASSERT_EQ(image.size(), (Size{int32(count), 1}));
            EXPECT_TRUE(log.entries.empty());

            cmsHPROFILE input = cmsOpenProfileFromMem(c.profile.data(), cmsUInt32Number(c.profile.size()));
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            cmsHTRANSFORM exact = cmsCreateTransform(input, c.channels == 3 ? TYPE_RGB_FLT : TYPE_GRAY_FLT, srgb, TYPE_RGB_8,
                                                     cmsGetHeaderRenderingIntent(input), 0);
            ASSERT_NE(exact, nullptr);
            std::vector<float> in;
            for (uint32 x = 0; x < count; ++x)
            {
                in.push_back(float(ramp[x] / 65535.0));
                if (c.channels == 3)
                {
                    in.push_back(float(half[x] / 65535.0));
                    in.push_back(float(reversed[x] / 65535.0));
                }
            }
            std::vector<uint8> out(std::size_t(count) * 3);
            cmsDoTransform(exact, in.data(), out.data(), count);
            cmsDeleteTransform(exact);
            cmsCloseProfile(srgb);
            cmsCloseProfile(input);
            int32 worst = 0;
            uint32 worstAt = 0;
            for (uint32 x = 0; x < count; ++x)
            {
                const Color got = image.at(x, 0);
                const int32 d = std::max({std::abs(got.r - out[x * 3]), std::abs(got.g - out[x * 3 + 1]), std::abs(got.b - out[x * 3 + 2])});
                if (d > worst)
                {
                    worst = d;
                    worstAt = x;
                }
            }
            EXPECT_LE(worst, c.tolerance) << "at level " << ramp[worstAt];
        }
    }
}
