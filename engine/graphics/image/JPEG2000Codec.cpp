#include "engine/graphics/image/JPEG2000Codec.hpp"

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

        // The description of an ICC profile (its 'desc' tag, as a version 2 text or a
        // version 4 multi-language text), empty when it has none that can be read.
        String ProfileDescription(const uint8* profile, std::size_t size)
        {
            if (size < 132)
            {
                return {};
            }
            const uint64 tags = BigEndian32(profile + 128);
            for (uint64 i = 0; i < tags && 132 + (i + 1) * 12 <= size; ++i)
            {
                const uint8* entry = profile + 132 + i * 12;
                const uint64 offset = BigEndian32(entry + 4);
                const uint64 length = BigEndian32(entry + 8);
                if (std::memcmp(entry, "desc", 4) != 0 || offset + length > size || length < 12)
                {
                    continue;
                }
                const uint8* tag = profile + offset;
                String text;
                if (std::memcmp(tag, "desc", 4) == 0)
                {
                    const uint64 count = std::min<uint64>(BigEndian32(tag + 8), length - 12);
                    for (uint64 k = 0; k < count && tag[12 + k] != 0; ++k)
                    {
                        text.push_back(wchar_t(tag[12 + k]));
                    }
                }
                else if (std::memcmp(tag, "mluc", 4) == 0 && length >= 28 && BigEndian32(tag + 8) > 0)
                {
                    const uint64 bytes = BigEndian32(tag + 20);
                    const uint64 at = BigEndian32(tag + 24);
                    for (uint64 k = 0; k + 1 < bytes && at + k + 2 <= length; k += 2)
                    {
                        text.push_back(wchar_t((tag[at + k] << 8) | tag[at + k + 1]));
                    }
                }
                return text;
            }
            return {};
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

        // How the colour components make red, green and blue.
        enum class Model
        {
            Grey,
            RGB,
            YCC,
            CMYK,
        };

        // The decoded components as an image; empty (logged) for what it does not read: CIE
        // L*a*b* colour and ICC profiles other than sRGB. Alpha is not read: opaque.
        Image Convert(const opj_image_t& decoded)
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
            if (decoded.icc_profile_buf && decoded.icc_profile_len > 0)
            {
                // An sRGB profile describes what the pixels are taken for anyway; any other would
                // need a colour engine to show the right colours.
                const String description = ProfileDescription(decoded.icc_profile_buf, decoded.icc_profile_len);
                if (description.find(L"sRGB") == String::npos)
                {
                    imageImpl::LogDecodeFailure(operation, L"ICC profile \"" + description + L"\" is not applied");
                    return {};
                }
            }
            // The colour components, in order; those marked as opacity are left out.
            std::vector<const opj_image_comp_t*> colour;
            for (uint32 c = 0; c < decoded.numcomps; ++c)
            {
                if (decoded.comps[c].alpha == 0)
                {
                    colour.push_back(&decoded.comps[c]);
                }
            }
            Model model = colour.size() >= 3 ? Model::RGB : Model::Grey;
            if (decoded.color_space == OPJ_CLRSPC_SYCC || decoded.color_space == OPJ_CLRSPC_EYCC)
            {
                model = Model::YCC;
            }
            else if (decoded.color_space == OPJ_CLRSPC_CMYK)
            {
                model = Model::CMYK;
            }
            const std::size_t needed = model == Model::Grey ? 1 : model == Model::CMYK ? 4 : 3;
            if (colour.size() < needed)
            {
                imageImpl::LogDecodeFailure(operation, Format(colour.size(), L" colour components for ", needed));
                return {};
            }
            const opj_image_comp_t& first = *colour[0];
            if (!imageImpl::CheckDecodedSize(operation, first.w, first.h))
            {
                return {};
            }
            for (std::size_t c = 0; c < needed; ++c)
            {
                if (!colour[c]->data || colour[c]->w == 0 || colour[c]->h == 0)
                {
                    imageImpl::LogDecodeFailure(operation, L"a component without samples");
                    return {};
                }
            }
            Image image(static_cast<int32>(first.w), static_cast<int32>(first.h));
            std::vector<uint32> columns[4];
            std::vector<uint32> rows[4];
            for (std::size_t c = 0; c < needed; ++c)
            {
                const opj_image_comp_t& comp = *colour[c];
                columns[c] = SamplePositions(first.w, first.x0, first.dx, comp.x0, comp.dx, comp.w);
                rows[c] = SamplePositions(first.h, first.y0, first.dy, comp.y0, comp.dy, comp.h);
            }
            for (uint32 y = 0; y < first.h; ++y)
            {
                Color* out = image[y];
                for (uint32 x = 0; x < first.w; ++x)
                {
                    OPJ_INT32 v[4] = {};
                    for (std::size_t c = 0; c < needed; ++c)
                    {
                        v[c] = colour[c]->data[std::size_t(rows[c][y]) * colour[c]->w + columns[c][x]];
                    }
                    Color& pixel = out[x];
                    pixel.a = 255;
                    switch (model)
                    {
                    case Model::Grey:
                        pixel.r = pixel.g = pixel.b = ToByte(v[0], first.prec, first.sgnd != 0);
                        break;
                    case Model::RGB:
                        pixel.r = ToByte(v[0], colour[0]->prec, colour[0]->sgnd != 0);
                        pixel.g = ToByte(v[1], colour[1]->prec, colour[1]->sgnd != 0);
                        pixel.b = ToByte(v[2], colour[2]->prec, colour[2]->sgnd != 0);
                        break;
                    case Model::YCC:
                    {
                        // Full-range YCbCr of sYCC (e-sYCC the same, its wider gamut clipped).
                        const double luma = Unit(v[0], *colour[0], false);
                        const double cb = Unit(v[1], *colour[1], true);
                        const double cr = Unit(v[2], *colour[2], true);
                        pixel.r = UnitToByte(luma + 1.402 * cr);
                        pixel.g = UnitToByte(luma - 0.344136 * cb - 0.714136 * cr);
                        pixel.b = UnitToByte(luma + 1.772 * cb);
                        break;
                    }
                    case Model::CMYK:
                    {
                        const double white = 1.0 - Unit(v[3], *colour[3], false);
                        pixel.r = UnitToByte((1.0 - Unit(v[0], *colour[0], false)) * white);
                        pixel.g = UnitToByte((1.0 - Unit(v[1], *colour[1], false)) * white);
                        pixel.b = UnitToByte((1.0 - Unit(v[2], *colour[2], false)) * white);
                        break;
                    }
                    }
                }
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
        std::string error;
        Codec codec{opj_create_decompress(OPJ_CODEC_JP2)};
        if (!codec.codec)
        {
            imageImpl::LogDecodeFailure(L"jp2IO::Decode()", L"opj_create_decompress");
            return {};
        }
        InstallHandlers(codec.codec, error);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        Stream stream{opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE)};
        if (!opj_setup_decoder(codec.codec, &parameters) || !stream.stream)
        {
            imageImpl::LogDecodeFailure(L"jp2IO::Decode()", Detail(error, L"opj_setup_decoder"));
            return {};
        }
        opj_stream_set_user_data(stream.stream, &input, nullptr);
        opj_stream_set_user_data_length(stream.stream, input.bytes.size());
        opj_stream_set_read_function(stream.stream, &ReadMemory);
        opj_stream_set_skip_function(stream.stream, &SkipInput);
        opj_stream_set_seek_function(stream.stream, &SeekInput);

        OwnedImage decoded;
        if (!opj_read_header(stream.stream, codec.codec, &decoded.image) || !decoded.image)
        {
            imageImpl::LogDecodeFailure(L"jp2IO::Decode()", Detail(error, L"opj_read_header"));
            return {};
        }
        // The first component's size from the header, checked before decoding allocates it.
        if (decoded.image->numcomps > 0)
        {
            const opj_image_comp_t& first = decoded.image->comps[0];
            const int64 dx = std::max<OPJ_UINT32>(first.dx, 1);
            const int64 dy = std::max<OPJ_UINT32>(first.dy, 1);
            const int64 width = CeilDiv(decoded.image->x1, dx) - CeilDiv(decoded.image->x0, dx);
            const int64 height = CeilDiv(decoded.image->y1, dy) - CeilDiv(decoded.image->y0, dy);
            if (!imageImpl::CheckDecodedSize(L"jp2IO::Decode()", static_cast<uint64>(std::max<int64>(width, 0)),
                                             static_cast<uint64>(std::max<int64>(height, 0))))
            {
                return {};
            }
        }
        if (!opj_decode(codec.codec, stream.stream, decoded.image) || !opj_end_decompress(codec.codec, stream.stream))
        {
            imageImpl::LogDecodeFailure(L"jp2IO::Decode()", Detail(error, L"opj_decode"));
            return {};
        }
        return Convert(*decoded.image);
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
