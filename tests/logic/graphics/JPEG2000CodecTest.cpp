// JPEG 2000 files deeper than 8 bits, signed samples and other layouts, written with OpenJPEG
// itself (the engine's encoder writes 8-bit RGBA only).

#include <gtest/gtest.h>

#include <openjpeg-2.5/openjpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/JPEG2000Codec.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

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
        };

        // Writes a lossless JP2 file of the components (each w x h / dx) to path; the image's
        // top-left corner lies at (originX, originY) of the reference grid.
        bool WriteJP2(const String& path, uint32 width, uint32 height, const std::vector<Component>& components,
                      uint32 originX = 0, uint32 originY = 0)
        {
            std::vector<opj_image_cmptparm_t> parameters(components.size());
            std::memset(parameters.data(), 0, parameters.size() * sizeof(opj_image_cmptparm_t));
            for (std::size_t i = 0; i < components.size(); ++i)
            {
                parameters[i].dx = components[i].dx;
                parameters[i].dy = 1;
                parameters[i].w = (width + components[i].dx - 1) / components[i].dx;
                parameters[i].h = height;
                parameters[i].prec = components[i].precision;
                parameters[i].sgnd = components[i].isSigned;
                parameters[i].x0 = originX;
                parameters[i].y0 = originY;
            }
            opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components.size()), parameters.data(),
                                                  components.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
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

        // Chroma at half the width: refused, logged.
        const String subsampled = folder.path(L"subsampled.jp2");
        ASSERT_TRUE(WriteJP2(subsampled, 4, 2,
                             {{8, false, 1, Repeat({1, 2, 3, 4}, 2)},
                              {8, false, 2, Repeat({5, 6}, 2)},
                              {8, false, 2, Repeat({7, 8}, 2)}}));
        LogCapture log;
        EXPECT_TRUE(Image(subsampled).isEmpty());
        EXPECT_TRUE(LoggedFailure(log, L"jp2IO::Decode()"));
    }

    TEST(JPEG2000Codec, AlphaIsNotReadBack)
    {
        // The encoder stores alpha as a fourth component; the decoder reads colour only.
        const Image translucent(3, 2, Color(10, 20, 30, 40));
        MemoryWriter writer;
        ASSERT_TRUE(jp2IO::Encode(translucent, writer, 0.0));
        ByteArray bytes = writer.retrieve();
        const Image decoded(bytes);
        EXPECT_EQ(decoded.pixels(), std::vector<Color>(6, Color(10, 20, 30, 255)));
    }
}
