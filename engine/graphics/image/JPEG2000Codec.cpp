#include "engine/graphics/image/JPEG2000Codec.hpp"

#include <openjpeg-2.5/openjpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

        // A sample as 8 bits: deeper ones are shifted down with rounding, then clamped, so a
        // full-scale sample stays 255.
        uint8 ToByte(OPJ_INT32 sample, OPJ_UINT32 precision, bool isSigned)
        {
            const int32 shift = precision > 8 ? static_cast<int32>(precision) - 8 : 0;
            const int64 offset = (isSigned && precision > 0) ? (int64(1) << (precision - 1)) : 0;
            const int64 v = int64(sample) + offset;
            const int64 value = shift > 0 ? (v >> shift) + ((v >> (shift - 1)) % 2) : v;
            return static_cast<uint8>(std::clamp<int64>(value, 0, 255));
        }

        // The decoded components as an image; empty (logged) for layouts it does not read.
        Image Convert(const opj_image_t& decoded)
        {
            if (decoded.numcomps == 0 || !decoded.comps)
            {
                imageImpl::LogDecodeFailure(L"jp2IO::Decode()", L"no components");
                return {};
            }
            const opj_image_comp_t& first = decoded.comps[0];
            if (!imageImpl::CheckDecodedSize(L"jp2IO::Decode()", first.w, first.h))
            {
                return {};
            }
            const uint32 channels = decoded.numcomps >= 3 ? 3 : 1;
            for (uint32 c = 0; c < channels; ++c)
            {
                const opj_image_comp_t& comp = decoded.comps[c];
                if (comp.w != first.w || comp.h != first.h || !comp.data)
                {
                    imageImpl::LogDecodeFailure(L"jp2IO::Decode()", L"subsampled components");
                    return {};
                }
            }
            Image image(static_cast<int32>(first.w), static_cast<int32>(first.h));
            const std::size_t count = image.num_pixels();
            const opj_image_comp_t* comps[3] = {&decoded.comps[0], &decoded.comps[channels == 3 ? 1 : 0],
                                                &decoded.comps[channels == 3 ? 2 : 0]};
            Color* out = image.data();
            for (std::size_t i = 0; i < count; ++i)
            {
                out[i].r = ToByte(comps[0]->data[i], comps[0]->prec, comps[0]->sgnd != 0);
                out[i].g = ToByte(comps[1]->data[i], comps[1]->prec, comps[1]->sgnd != 0);
                out[i].b = ToByte(comps[2]->data[i], comps[2]->prec, comps[2]->sgnd != 0);
                out[i].a = 255;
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
