#include "engine/graphics/image/JPEG2000Codec.hpp"

// C++17 has no "register": Little CMS leaves the keyword out of its declarations.
#define CMS_NO_REGISTER_KEYWORD 1
#include <lcms2.h>
#include <openjpeg-2.5/openjpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::jp2IO
{
    namespace
    {
        // The bytes an OpenJPEG stream reads from, or collects while writing.
        struct MemoryStream
        {
            std::vector<uint8> bytes;
            std::size_t pos = 0;
        };

        OPJ_SIZE_T ReadMemory(void* dst, OPJ_SIZE_T size, void* user)
        {
            MemoryStream& stream = *static_cast<MemoryStream*>(user);
            if (stream.pos >= stream.bytes.size())
            {
                return static_cast<OPJ_SIZE_T>(-1);
            }
            const std::size_t count = std::min<std::size_t>(size, stream.bytes.size() - stream.pos);
            std::memcpy(dst, stream.bytes.data() + stream.pos, count);
            stream.pos += count;
            return count;
        }

        OPJ_SIZE_T WriteMemory(void* src, OPJ_SIZE_T size, void* user)
        {
            MemoryStream& stream = *static_cast<MemoryStream*>(user);
            if (stream.bytes.size() < stream.pos + size)
            {
                stream.bytes.resize(stream.pos + size);
            }
            std::memcpy(stream.bytes.data() + stream.pos, src, size);
            stream.pos += size;
            return size;
        }

        // Reading stops at the end of the bytes; writing may skip past it (filled on write).
        OPJ_OFF_T SkipInput(OPJ_OFF_T offset, void* user)
        {
            MemoryStream& stream = *static_cast<MemoryStream*>(user);
            const int64 target = std::clamp<int64>(int64(stream.pos) + offset, 0, int64(stream.bytes.size()));
            const OPJ_OFF_T moved = target - int64(stream.pos);
            stream.pos = static_cast<std::size_t>(target);
            return moved;
        }

        OPJ_OFF_T SkipOutput(OPJ_OFF_T offset, void* user)
        {
            MemoryStream& stream = *static_cast<MemoryStream*>(user);
            if (int64(stream.pos) + offset < 0)
            {
                return -1;
            }
            stream.pos = static_cast<std::size_t>(int64(stream.pos) + offset);
            return offset;
        }

        OPJ_BOOL SeekInput(OPJ_OFF_T pos, void* user)
        {
            MemoryStream& stream = *static_cast<MemoryStream*>(user);
            if (pos < 0 || static_cast<uint64>(pos) > stream.bytes.size())
            {
                return OPJ_FALSE;
            }
            stream.pos = static_cast<std::size_t>(pos);
            return OPJ_TRUE;
        }

        OPJ_BOOL SeekOutput(OPJ_OFF_T pos, void* user)
        {
            if (pos < 0)
            {
                return OPJ_FALSE;
            }
            static_cast<MemoryStream*>(user)->pos = static_cast<std::size_t>(pos);
            return OPJ_TRUE;
        }

        // Keeps the first error message of a call.
        void OnError(const char* message, void* user)
        {
            std::string& first = *static_cast<std::string*>(user);
            if (first.empty() && message)
            {
                first = message;
                while (!first.empty() && (first.back() == '\n' || first.back() == '\r'))
                {
                    first.pop_back();
                }
            }
        }

        void OnMessage(const char*, void*) {}

        // Owners of the library's objects.
        struct Codec
        {
            opj_codec_t* codec = nullptr;
            ~Codec() { opj_destroy_codec(codec); }
        };
        struct Stream
        {
            opj_stream_t* stream = nullptr;
            ~Stream() { opj_stream_destroy(stream); }
        };
        struct OwnedImage
        {
            opj_image_t* image = nullptr;
            ~OwnedImage() { opj_image_destroy(image); }
        };

        void InstallHandlers(opj_codec_t* codec, std::string& error)
        {
            opj_set_error_handler(codec, &OnError, &error);
            opj_set_warning_handler(codec, &OnMessage, nullptr);
            opj_set_info_handler(codec, &OnMessage, nullptr);
        }

        String Detail(const std::string& error, const wchar_t* step)
        {
            return error.empty() ? String(step) : Widen(error);
        }

        int64 CeilDiv(int64 a, int64 b)
        {
            return (a + b - 1) / b;
        }

        // A sample as 8 bits, signed ones offset by half the range first: deeper ones are
        // shifted down with rounding, then clamped, so a full-scale sample stays 255; shallower
        // ones are scaled to the full range (a 4-bit 15 is 255).
        uint8 ToByte(OPJ_INT32 sample, OPJ_UINT32 precision, bool isSigned)
        {
            const int32 shift = precision > 8 ? static_cast<int32>(precision) - 8 : 0;
            const int64 offset = (isSigned && precision > 0) ? (int64(1) << (precision - 1)) : 0;
            const int64 v = int64(sample) + offset;
            if (precision > 0 && precision < 8)
            {
                const int64 max = (int64(1) << precision) - 1;
                return static_cast<uint8>((std::clamp<int64>(v, 0, max) * 255 + max / 2) / max);
            }
            const int64 value = shift > 0 ? (v >> shift) + ((v >> (shift - 1)) % 2) : v;
            return static_cast<uint8>(std::clamp<int64>(value, 0, 255));
        }

        // A sample as a fraction of its component's full range: 0..1, or -0.5..0.5 for a
        // chroma component (centred).
        double Unit(OPJ_INT32 sample, const opj_image_comp_t& comp, bool centred)
        {
            const uint32 precision = std::clamp<uint32>(comp.prec, 1, 31);
            const double max = double((int64(1) << precision) - 1);
            const double half = double(int64(1) << (precision - 1));
            double v = double(sample);
            if (comp.sgnd && !centred)
            {
                v += half;
            }
            else if (!comp.sgnd && centred)
            {
                v -= half;
            }
            return v / max;
        }

        uint8 UnitToByte(double value)
        {
            return static_cast<uint8>(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
        }

        uint32 BigEndian32(const uint8* p)
        {
            return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
        }

        // Where each output column (or row) of the first component samples another one: the
        // nearest sample at or before it on the reference grid, so subsampled components are
        // widened by repeating their samples.
        std::vector<uint32> SamplePositions(uint32 count, uint32 firstOrigin, uint32 firstStep, uint32 origin,
                                            uint32 step, uint32 size)
        {
            std::vector<uint32> positions(count);
            const uint64 s = std::max<uint32>(step, 1);
            for (uint32 i = 0; i < count; ++i)
            {
                const int64 reference = (int64(firstOrigin) + i) * std::max<uint32>(firstStep, 1);
                const int64 index = reference / int64(s) - int64(origin);
                positions[i] = static_cast<uint32>(std::clamp<int64>(index, 0, int64(size) - 1));
            }
            return positions;
        }

        // A component's samples as the picture's pixels see them (subsampled ones repeated).
        struct Channel
        {
            const opj_image_comp_t* comp = nullptr;
            std::vector<uint32> columns;
            std::vector<uint32> rows;

            OPJ_INT32 at(uint32 x, uint32 y) const { return comp->data[std::size_t(rows[y]) * comp->w + columns[x]]; }
            uint8 byte(uint32 x, uint32 y) const { return ToByte(at(x, y), comp->prec, comp->sgnd != 0); }
            double unit(uint32 x, uint32 y, bool centred) const { return Unit(at(x, y), *comp, centred); }
        };

        Channel ChannelOf(const opj_image_comp_t& comp, const opj_image_comp_t& first)
        {
            return {&comp, SamplePositions(first.w, first.x0, first.dx, comp.x0, comp.dx, comp.w),
                    SamplePositions(first.h, first.y0, first.dy, comp.y0, comp.dy, comp.h)};
        }

        // How the colour components make red, green and blue.
        enum class Model
        {
            Grey,
            RGB,
            YCC,
            CMYK,
        };

        // The components a picture is made of: its colour, and the first one marked as opacity.
        struct Components
        {
            Model model = Model::Grey;
            std::vector<Channel> colour;
            Channel alpha;
            bool premultiplied = false;
        };

        // Every component the codestream has, each at its own subsampling, and the channels a
        // palette expands the first into: an 8192 x 8192 picture of four components (RGBA,
        // CMYK) is the most a picture may have.
        constexpr uint64 MaxDecodedSamples = uint64(MaxImageSize) * MaxImageSize * 4;

        // A picture of more samples is decoded in bands of rows, each holding at most about
        // this many (64 MiB of OpenJPEG's 32-bit samples), so that the samples of the whole
        // picture are never held beside its pixels.
        constexpr uint64 MaxBandSamples = uint64(MaxImageSize) * 512 * 4;

        // Band boundaries fall on rows every component has a sample on; components subsampled
        // by steps whose least common multiple exceeds this are decoded whole.
        constexpr uint64 MaxBandStep = 256;

        // The channels the palette box of the JP2 header ("pclr" in "jp2h") makes; 0 without one.
        uint32 PaletteChannels(const std::vector<uint8>& file)
        {
            using Range = std::pair<std::size_t, std::size_t>;
            // The payload of the first box of the type between from and to; {0, 0} without one.
            const auto find = [&](std::size_t from, std::size_t to, const char* type) -> Range {
                for (std::size_t at = from; at + 8 <= to;)
                {
                    uint64 length = BigEndian32(file.data() + at);
                    std::size_t header = 8;
                    if (length == 1 && at + 16 <= to)
                    {
                        length = (uint64(BigEndian32(file.data() + at + 8)) << 32) | BigEndian32(file.data() + at + 12);
                        header = 16;
                    }
                    else if (length == 0)
                    {
                        length = to - at;
                    }
                    if (length < header || length > to - at)
                    {
                        break;
                    }
                    if (std::memcmp(file.data() + at + 4, type, 4) == 0)
                    {
                        return {at + header, at + std::size_t(length)};
                    }
                    at += std::size_t(length);
                }
                return {0, 0};
            };
            const auto [headerFrom, headerTo] = find(0, file.size(), "jp2h");
            const auto [paletteFrom, paletteTo] = find(headerFrom, headerTo, "pclr");
            return paletteTo >= paletteFrom + 3 && paletteTo > 0 ? file[paletteFrom + 2] : 0;
        }

        // Before decoding allocates anything: the first component within the side limit, and
        // all the samples the decode will hold within MaxDecodedSamples; logged otherwise.
        bool CheckDecodeSize(const opj_image_t& header, uint32 paletteChannels)
        {
            const wchar_t* operation = L"jp2IO::Decode()";
            uint64 total = 0;
            uint64 largest = 0;
            for (uint32 c = 0; c < header.numcomps; ++c)
            {
                const opj_image_comp_t& comp = header.comps[c];
                const int64 dx = std::max<OPJ_UINT32>(comp.dx, 1);
                const int64 dy = std::max<OPJ_UINT32>(comp.dy, 1);
                const uint64 width = uint64(std::max<int64>(CeilDiv(header.x1, dx) - CeilDiv(header.x0, dx), 0));
                const uint64 height = uint64(std::max<int64>(CeilDiv(header.y1, dy) - CeilDiv(header.y0, dy), 0));
                if (c == 0 && !imageImpl::CheckDecodedSize(operation, width, height))
                {
                    return false;
                }
                // Sides are below 2^32: the product cannot overflow, the sum is stopped early.
                const uint64 samples = width * height;
                largest = std::max(largest, samples);
                total += samples;
                if (total > MaxDecodedSamples)
                {
                    break;
                }
            }
            if (total <= MaxDecodedSamples && paletteChannels * largest <= MaxDecodedSamples - total)
            {
                return true;
            }
            imageImpl::LogDecodeFailure(operation, Format(header.numcomps, L" components",
                                                          paletteChannels ? L" and a palette" : L"",
                                                          L" take more samples than ", MaxDecodedSamples));
            return false;
        }

        // Which components make the colour (all but opacity ones, in order) and which the alpha;
        // false (logged) when there are too few or they hold no samples. colourCount: what an
        // ICC profile takes, 0 for the colour space's own count.
        bool ChooseComponents(const opj_image_t& decoded, std::size_t colourCount, Components& chosen)
        {
            const wchar_t* operation = L"jp2IO::Decode()";
            std::vector<const opj_image_comp_t*> colour;
            const opj_image_comp_t* alpha = nullptr;
            for (uint32 c = 0; c < decoded.numcomps; ++c)
            {
                const opj_image_comp_t& comp = decoded.comps[c];
                if (comp.alpha == 0)
                {
                    colour.push_back(&comp);
                }
                else if ((comp.alpha == 1 || comp.alpha == 2) && !alpha)
                {
                    // 1: opacity, 2: opacity the colour is premultiplied by.
                    alpha = &comp;
                    chosen.premultiplied = comp.alpha == 2;
                }
            }
            chosen.model = colour.size() >= 3 ? Model::RGB : Model::Grey;
            if (decoded.color_space == OPJ_CLRSPC_SYCC || decoded.color_space == OPJ_CLRSPC_EYCC)
            {
                chosen.model = Model::YCC;
            }
            else if (decoded.color_space == OPJ_CLRSPC_CMYK)
            {
                chosen.model = Model::CMYK;
            }
            if (colourCount != 0)
            {
                chosen.model = colourCount == 3 ? Model::RGB : Model::Grey;
            }
            const std::size_t needed = chosen.model == Model::Grey ? 1 : chosen.model == Model::CMYK ? 4 : 3;
            if (colour.size() < needed)
            {
                imageImpl::LogDecodeFailure(operation, Format(colour.size(), L" colour components for ", needed));
                return false;
            }
            const opj_image_comp_t& first = *colour[0];
            if (!imageImpl::CheckDecodedSize(operation, first.w, first.h))
            {
                return false;
            }
            colour.resize(needed);
            if (alpha)
            {
                colour.push_back(alpha);
            }
            for (const opj_image_comp_t* comp : colour)
            {
                if (!comp->data || comp->w == 0 || comp->h == 0)
                {
                    imageImpl::LogDecodeFailure(operation, L"a component without samples");
                    return false;
                }
                chosen.colour.push_back(ChannelOf(*comp, first));
            }
            if (alpha)
            {
                chosen.alpha = std::move(chosen.colour.back());
                chosen.colour.pop_back();
            }
            return true;
        }

        // The colour of every pixel by its colour space; alpha 255.
        void ReadColour(const Components& chosen, Image& image)
        {
            const std::vector<Channel>& c = chosen.colour;
            for (uint32 y = 0; y < image.height(); ++y)
            {
                Color* out = image[y];
                for (uint32 x = 0; x < image.width(); ++x)
                {
                    Color& pixel = out[x];
                    pixel.a = 255;
                    switch (chosen.model)
                    {
                    case Model::Grey: pixel.r = pixel.g = pixel.b = c[0].byte(x, y); break;
                    case Model::RGB:
                        pixel.r = c[0].byte(x, y);
                        pixel.g = c[1].byte(x, y);
                        pixel.b = c[2].byte(x, y);
                        break;
                    case Model::YCC:
                    {
                        // Full-range YCbCr of sYCC (e-sYCC the same, its wider gamut clipped).
                        const double luma = c[0].unit(x, y, false);
                        const double cb = c[1].unit(x, y, true);
                        const double cr = c[2].unit(x, y, true);
                        pixel.r = UnitToByte(luma + 1.402 * cr);
                        pixel.g = UnitToByte(luma - 0.344136 * cb - 0.714136 * cr);
                        pixel.b = UnitToByte(luma + 1.772 * cb);
                        break;
                    }
                    case Model::CMYK:
                    {
                        const double white = 1.0 - c[3].unit(x, y, false);
                        pixel.r = UnitToByte((1.0 - c[0].unit(x, y, false)) * white);
                        pixel.g = UnitToByte((1.0 - c[1].unit(x, y, false)) * white);
                        pixel.b = UnitToByte((1.0 - c[2].unit(x, y, false)) * white);
                        break;
                    }
                    }
                }
            }
        }

        // Owners of Little CMS objects (which must not be given a null handle).
        struct ColourContext
        {
            cmsContext context = nullptr;
            ~ColourContext()
            {
                if (context)
                {
                    cmsDeleteContext(context);
                }
            }
        };
        struct Profile
        {
            cmsHPROFILE profile = nullptr;
            ~Profile()
            {
                if (profile)
                {
                    cmsCloseProfile(profile);
                }
            }
        };
        struct Transform
        {
            cmsHTRANSFORM transform = nullptr;
            ~Transform()
            {
                if (transform)
                {
                    cmsDeleteTransform(transform);
                }
            }
        };

        // Keeps the first error Little CMS reports.
        void OnColourError(cmsContext context, cmsUInt32Number, const char* text)
        {
            std::string& first = *static_cast<std::string*>(cmsGetContextUserData(context));
            if (first.empty() && text)
            {
                first = text;
            }
        }

        // The embedded ICC profile's transform to sRGB. RGB goes in as 16-bit samples through
        // Little CMS's precalculated table of high resolution; grey through a table of every
        // 16-bit level made once by the exact (floating-point) transform, as a table of the
        // transform's own would lose levels in the dark.
        struct ProfileToSRGB
        {
            std::string error;
            ColourContext context;
            Profile input;
            Profile srgb;
            Transform transform;
            std::size_t channels = 0;
            std::vector<uint8> greyLevels;  // the sRGB red, green and blue of each 16-bit grey level

            // False (logged) when the profile cannot be read, is of another colour space or
            // makes no transform.
            bool open(const uint8* bytes, std::size_t size)
            {
                const wchar_t* operation = L"jp2IO::Decode()";
                context.context = cmsCreateContext(nullptr, &error);
                if (!context.context)
                {
                    imageImpl::LogDecodeFailure(operation, L"cmsCreateContext");
                    return false;
                }
                cmsSetLogErrorHandlerTHR(context.context, &OnColourError);
                input.profile = cmsOpenProfileFromMemTHR(context.context, bytes, static_cast<cmsUInt32Number>(size));
                if (!input.profile)
                {
                    imageImpl::LogDecodeFailure(operation, L"ICC profile not read: " + Widen(error));
                    return false;
                }
                const cmsColorSpaceSignature space = cmsGetColorSpace(input.profile);
                channels = space == cmsSigRgbData ? 3 : space == cmsSigGrayData ? 1 : 0;
                if (channels == 0)
                {
                    const uint32 code = uint32(space);
                    const char name[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
                    imageImpl::LogDecodeFailure(operation, WidenAscii(std::string("ICC profile of colour space '") +
                                                                      name + "' is not applied"));
                    return false;
                }
                srgb.profile = cmsCreate_sRGBProfileTHR(context.context);
                const cmsUInt32Number format = channels == 3 ? TYPE_RGB_16 : TYPE_GRAY_FLT;
                const cmsUInt32Number flags = channels == 3 ? cmsFLAGS_HIGHRESPRECALC : 0;
                const cmsUInt32Number intent = cmsGetHeaderRenderingIntent(input.profile);
                if (srgb.profile)
                {
                    transform.transform = cmsCreateTransformTHR(context.context, input.profile, format, srgb.profile,
                                                                TYPE_RGB_8, intent, flags);
                }
                if (!transform.transform)
                {
                    imageImpl::LogDecodeFailure(operation, L"ICC profile not applied: " + Widen(error));
                    return false;
                }
                if (channels == 1)
                {
                    std::vector<float> levels(65536);
                    for (std::size_t v = 0; v < levels.size(); ++v)
                    {
                        levels[v] = float(double(v) / 65535.0);
                    }
                    greyLevels.resize(levels.size() * 3);
                    cmsDoTransform(transform.transform, levels.data(), greyLevels.data(), cmsUInt32Number(levels.size()));
                }
                return true;
            }

            // Every pixel's colour through the transform, from the samples at 16 bits.
            void apply(const Components& chosen, Image& image) const
            {
                const auto level = [&](std::size_t c, uint32 x, uint32 y) {
                    return uint16(std::clamp(chosen.colour[c].unit(x, y, false), 0.0, 1.0) * 65535.0 + 0.5);
                };
                if (channels == 1)
                {
                    for (uint32 y = 0; y < image.height(); ++y)
                    {
                        Color* row = image[y];
                        for (uint32 x = 0; x < image.width(); ++x)
                        {
                            const uint8* rgb = greyLevels.data() + std::size_t(level(0, x, y)) * 3;
                            row[x] = Color(rgb[0], rgb[1], rgb[2], 255);
                        }
                    }
                    return;
                }
                std::vector<uint16> in(std::size_t(image.width()) * 3);
                std::vector<uint8> out(std::size_t(image.width()) * 3);
                for (uint32 y = 0; y < image.height(); ++y)
                {
                    for (uint32 x = 0; x < image.width(); ++x)
                    {
                        for (std::size_t c = 0; c < 3; ++c)
                        {
                            in[x * 3 + c] = level(c, x, y);
                        }
                    }
                    cmsDoTransform(transform.transform, in.data(), out.data(), image.width());
                    Color* row = image[y];
                    for (uint32 x = 0; x < image.width(); ++x)
                    {
                        row[x] = Color(out[x * 3], out[x * 3 + 1], out[x * 3 + 2], 255);
                    }
                }
            }
        };

        // Alpha from the opacity component; colour premultiplied by it made straight.
        void ReadAlpha(const Components& chosen, Image& image)
        {
            if (!chosen.alpha.comp)
            {
                return;
            }
            for (uint32 y = 0; y < image.height(); ++y)
            {
                Color* row = image[y];
                for (uint32 x = 0; x < image.width(); ++x)
                {
                    row[x].a = chosen.alpha.byte(x, y);
                }
            }
            if (chosen.premultiplied)
            {
                imageImpl::Unpremultiply(image);
            }
        }

        // The decoded components as an image; empty (logged) for what it does not read: CIE
        // L*a*b* colour and ICC profiles Little CMS cannot take to sRGB from RGB or grey.
        Image Convert(const opj_image_t& decoded, uint32* firstStep = nullptr)
        {
            const wchar_t* operation = L"jp2IO::Decode()";
            if (decoded.numcomps == 0 || !decoded.comps)
            {
                imageImpl::LogDecodeFailure(operation, L"no components");
                return {};
            }
            if (decoded.icc_profile_buf && decoded.icc_profile_len == 0)
            {
                // OpenJPEG keeps the CIE L*a*b* parameters where a profile would be.
                imageImpl::LogDecodeFailure(operation, L"CIE L*a*b* colour is not read");
                return {};
            }
            ProfileToSRGB profile;
            const bool hasProfile = decoded.icc_profile_buf && decoded.icc_profile_len > 0;
            if (hasProfile && !profile.open(decoded.icc_profile_buf, decoded.icc_profile_len))
            {
                return {};
            }
            Components chosen;
            if (!ChooseComponents(decoded, profile.channels, chosen))
            {
                return {};
            }
            const opj_image_comp_t& first = *chosen.colour[0].comp;
            if (firstStep)
            {
                *firstStep = std::max<OPJ_UINT32>(first.dy, 1);
            }
            Image image(static_cast<int32>(first.w), static_cast<int32>(first.h));
            if (hasProfile)
            {
                profile.apply(chosen, image);
            }
            else
            {
                ReadColour(chosen, image);
            }
            ReadAlpha(chosen, image);
            return image;
        }
    }

    namespace
    {
        // One decoder over the file's bytes, its header read.
        struct Decoder
        {
            std::string error;
            Codec codec;
            Stream stream;
            OwnedImage image;

            bool open(MemoryStream& input)
            {
                input.pos = 0;
                codec.codec = opj_create_decompress(OPJ_CODEC_JP2);
                if (!codec.codec)
                {
                    imageImpl::LogDecodeFailure(L"jp2IO::Decode()", L"opj_create_decompress");
                    return false;
                }
                InstallHandlers(codec.codec, error);
                opj_dparameters_t parameters;
                opj_set_default_decoder_parameters(&parameters);
                stream.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
                if (!opj_setup_decoder(codec.codec, &parameters) || !stream.stream)
                {
                    imageImpl::LogDecodeFailure(L"jp2IO::Decode()", Detail(error, L"opj_setup_decoder"));
                    return false;
                }
                opj_stream_set_user_data(stream.stream, &input, nullptr);
                opj_stream_set_user_data_length(stream.stream, input.bytes.size());
                opj_stream_set_read_function(stream.stream, &ReadMemory);
                opj_stream_set_skip_function(stream.stream, &SkipInput);
                opj_stream_set_seek_function(stream.stream, &SeekInput);
                if (!opj_read_header(stream.stream, codec.codec, &image.image) || !image.image)
                {
                    imageImpl::LogDecodeFailure(L"jp2IO::Decode()", Detail(error, L"opj_read_header"));
                    return false;
                }
                return true;
            }

            // The samples of reference-grid rows y0..y1 (all of them when y1 is 0).
            bool decode(uint32 y0, uint32 y1)
            {
                opj_image_t& header = *image.image;
                if (y1 != 0 && !opj_set_decode_area(codec.codec, &header, int32(header.x0), int32(y0), int32(header.x1), int32(y1)))
                {
                    imageImpl::LogDecodeFailure(L"jp2IO::Decode()", Detail(error, L"opj_set_decode_area"));
                    return false;
                }
                if (!opj_decode(codec.codec, stream.stream, &header) || !opj_end_decompress(codec.codec, stream.stream))
                {
                    imageImpl::LogDecodeFailure(L"jp2IO::Decode()", Detail(error, L"opj_decode"));
                    return false;
                }
                return true;
            }
        };

        uint64 GreatestCommonDivisor(uint64 a, uint64 b)
        {
            while (b != 0)
            {
                a %= b;
                std::swap(a, b);
            }
            return a;
        }

        // The reference-grid rows of one band: a multiple of every component's row step, so
        // that each band begins on a row of every component; 0 when the picture is decoded whole.
        uint32 BandRows(const opj_image_t& header, uint32 paletteChannels)
        {
            uint64 step = 1;
            double samplesPerRow = 0;
            for (uint32 c = 0; c < header.numcomps; ++c)
            {
                const opj_image_comp_t& comp = header.comps[c];
                const uint64 dx = std::max<OPJ_UINT32>(comp.dx, 1);
                const uint64 dy = std::max<OPJ_UINT32>(comp.dy, 1);
                step = step / GreatestCommonDivisor(step, dy) * dy;
                if (step > MaxBandStep)
                {
                    return 0;
                }
                const double columns = double(CeilDiv(header.x1, int64(dx)) - CeilDiv(header.x0, int64(dx)));
                samplesPerRow += columns / double(dy) * (c == 0 ? 1 + paletteChannels : 1);
            }
            const uint64 rows = uint64(double(MaxBandSamples) / std::max(samplesPerRow, 1.0)) / step * step;
            const uint64 height = header.y1 > header.y0 ? header.y1 - header.y0 : 0;
            return rows >= height ? 0 : uint32(std::max(rows, step));
        }

        // A picture of many samples band by band, each band's samples freed once its pixels are
        // made: every band decoded afresh from the file's bytes over its rows only.
        Image DecodeInBands(MemoryStream& input, const opj_image_t& header, uint32 bandRows)
        {
            const wchar_t* operation = L"jp2IO::Decode()";
            const uint32 top = header.y0;
            const uint32 bottom = header.y1;
            Image image;
            uint32 step = 1;
            for (uint32 y0 = top; y0 < bottom;)
            {
                const uint32 y1 = uint32(std::min<uint64>(bottom, (uint64(y0) / bandRows + 1) * bandRows));
                Decoder band;
                if (!band.open(input) || !band.decode(y0, y1))
                {
                    return {};
                }
                const Image piece = Convert(*band.image.image, &step);
                if (piece.isEmpty())
                {
                    return {};
                }
                const int64 firstRow = CeilDiv(top, step);
                if (image.isEmpty())
                {
                    image = Image(static_cast<int32>(piece.width()), static_cast<int32>(CeilDiv(bottom, step) - firstRow));
                }
                const int64 at = CeilDiv(y0, step) - firstRow;
                if (piece.width() != image.width() || at < 0 || at + piece.height() > image.height())
                {
                    imageImpl::LogDecodeFailure(operation, Format(L"rows ", y0, L"-", y1, L" decoded as ", piece.width(), L"x",
                                                                  piece.height(), L" pixels"));
                    return {};
                }
                for (uint32 y = 0; y < piece.height(); ++y)
                {
                    std::memcpy(image[uint32(at) + y], piece[y], std::size_t(piece.width()) * sizeof(Color));
                }
                y0 = y1;
            }
            return image;
        }
    }

    Image Decode(IReader& reader)
    {
        MemoryStream input;
        if (!imageImpl::ReadRemaining(reader, input.bytes))
        {
            imageImpl::LogDecodeFailure(L"jp2IO::Decode()", L"read failed");
            return {};
        }
        Decoder whole;
        if (!whole.open(input))
        {
            return {};
        }
        const uint32 paletteChannels = PaletteChannels(input.bytes);
        if (!CheckDecodeSize(*whole.image.image, paletteChannels))
        {
            return {};
        }
        if (const uint32 bandRows = BandRows(*whole.image.image, paletteChannels))
        {
            return DecodeInBands(input, *whole.image.image, bandRows);
        }
        if (!whole.decode(0, 0))
        {
            return {};
        }
        return Convert(*whole.image.image);
    }

    bool Encode(const Image& image, IWriter& writer, double rate)
    {
        if (image.isEmpty())
        {
            return false;
        }
        rate = std::clamp(rate, 0.0, 1000.0);
        const uint32 width = image.width();
        const uint32 height = image.height();
        opj_image_cmptparm_t components[4];
        std::memset(components, 0, sizeof(components));
        for (opj_image_cmptparm_t& component : components)
        {
            component.dx = 1;
            component.dy = 1;
            component.w = width;
            component.h = height;
            component.prec = 8;
            component.sgnd = 0;
        }
        OwnedImage source{opj_image_create(4, components, OPJ_CLRSPC_SRGB)};
        if (!source.image)
        {
            imageImpl::LogEncodeFailure(L"jp2IO::Encode()", L"opj_image_create");
            return false;
        }
        // The fourth component is the opacity of the whole picture (a "cdef" box says so).
        source.image->comps[3].alpha = 1;
        source.image->x0 = 0;
        source.image->y0 = 0;
        source.image->x1 = width;
        source.image->y1 = height;
        const Color* pixels = image.data();
        for (std::size_t i = 0; i < image.num_pixels(); ++i)
        {
            source.image->comps[0].data[i] = pixels[i].r;
            source.image->comps[1].data[i] = pixels[i].g;
            source.image->comps[2].data[i] = pixels[i].b;
            source.image->comps[3].data[i] = pixels[i].a;
        }

        opj_cparameters_t parameters;
        opj_set_default_encoder_parameters(&parameters);
        parameters.cp_disto_alloc = 1;
        parameters.tcp_numlayers = 1;
        parameters.tcp_rates[0] = static_cast<float>(rate);
        parameters.tcp_mct = 1;
        // OpenJPEG needs every side to span the lowest resolution level: small images get
        // fewer levels than its default of 6.
        const uint32 shorter = std::min(width, height);
        while (parameters.numresolution > 1 && (1u << (parameters.numresolution - 1)) > shorter)
        {
            --parameters.numresolution;
        }

        std::string error;
        Codec codec{opj_create_compress(OPJ_CODEC_JP2)};
        if (!codec.codec)
        {
            imageImpl::LogEncodeFailure(L"jp2IO::Encode()", L"opj_create_compress");
            return false;
        }
        InstallHandlers(codec.codec, error);
        MemoryStream output;
        Stream stream{opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE)};
        if (!stream.stream || !opj_setup_encoder(codec.codec, &parameters, source.image))
        {
            imageImpl::LogEncodeFailure(L"jp2IO::Encode()", Detail(error, L"opj_setup_encoder"));
            return false;
        }
        opj_stream_set_user_data(stream.stream, &output, nullptr);
        opj_stream_set_write_function(stream.stream, &WriteMemory);
        opj_stream_set_skip_function(stream.stream, &SkipOutput);
        opj_stream_set_seek_function(stream.stream, &SeekOutput);
        if (!opj_start_compress(codec.codec, source.image, stream.stream) || !opj_encode(codec.codec, stream.stream) ||
            !opj_end_compress(codec.codec, stream.stream))
        {
            imageImpl::LogEncodeFailure(L"jp2IO::Encode()", Detail(error, L"opj_encode"));
            return false;
        }
        if (output.bytes.size() > 0xFFFFFFFFu ||
            writer.write(output.bytes.data(), static_cast<uint32>(output.bytes.size())) != output.bytes.size())
        {
            imageImpl::LogEncodeFailure(L"jp2IO::Encode()", L"write failed");
            return false;
        }
        return true;
    }
}
