// Ogg Opus. The reader hands the whole stream to opusfile as a memory stream.
// The writer lays out the Ogg encapsulation itself: the identification header
// alone on the first page, the comment header after it, then one packet per
// 960-sample frame, with pages flushed early so that no page needs more than
// 255 segments and no page spans more than a second of audio.

#include "engine/audio/codecs/OpusCodec.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <ogg/ogg.h>
#include <opus/opus_multistream.h>
#include <opus/opusfile.h>

#include "engine/audio/Wave.hpp"
#include "engine/audio/codecs/WaveResampler.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Frames of the decoder's output buffer (120 ms at 48 kHz).
        constexpr int DecodeBufferFrames = 5760;

        // As in the Vorbis reader: the total from the last granule sizes the up-front
        // allocation only up to this many frames per byte of stream (about 24 kbit/s).
        constexpr int64 PlausibleFramesPerByte = 16;

        // Samples per packet at the coding rate.
        constexpr int FrameSamples = 960;

        // The longest a page may hold, in 48 kHz samples, before it is flushed.
        constexpr uint64 MaxPageDelay = 48000;

        // Bytes a page may fill before it is flushed (255 segments of 255 bytes).
        constexpr int PageFillBytes = 255 * 255;

        // Per stream: three frames of at most 1 275 bytes plus the packet's framing.
        constexpr int PacketBytesPerStream = 3 * 1275 + 7;

        constexpr char EncoderComment[] = "ENCODER=Zarnet January 2016";

        void PutLE(std::vector<uint8>& out, uint32 value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
            {
                out.push_back(static_cast<uint8>(value >> (8 * i)));
            }
        }

        void PutText(std::vector<uint8>& out, const char* text, size_t length)
        {
            out.insert(out.end(), text, text + length);
        }

        void LogEncodeFailure(const wchar_t* call, int result)
        {
            Log(LogLevel::Fail, Format(L"EncodeOpus: ", call, L" に失敗しました (", result, L")。"));
        }

        struct EncoderDeleter
        {
            void operator()(OpusMSEncoder* encoder) const { opus_multistream_encoder_destroy(encoder); }
        };

        struct DecoderDeleter
        {
            void operator()(OggOpusFile* file) const { op_free(file); }
        };

        // An Ogg stream that is cleared when it goes.
        struct OggStream
        {
            ogg_stream_state state;
            bool ready = false;

            ~OggStream()
            {
                if (ready)
                {
                    ogg_stream_clear(&state);
                }
            }
        };

        // Input of the writer: the wave at the coding rate, then silence from the padding
        // budget so that the encoder's look-ahead is flushed out.
        class OpusInput
        {
        public:
            OpusInput(const Wave& wave, uint32 codingRate, uint32 paddingBudget)
                : m_resampler(wave, codingRate), m_padding(paddingBudget)
            {
            }

            // Fills one frame of 960 stereo floats (zero beyond what is returned) and
            // returns how many of its frames hold data.
            uint32 read(float* frame)
            {
                std::fill(frame, frame + 2 * FrameSamples, 0.0f);
                const uint32 taken = m_resampler.read(frame, FrameSamples);
                m_taken += taken;
                if (taken == FrameSamples)
                {
                    return taken;
                }
                const uint32 rest = FrameSamples - taken;
                if (m_padding <= rest)
                {
                    const uint32 result = taken + m_padding;
                    m_padding = 0;
                    return result;
                }
                m_padding -= rest;
                return FrameSamples;
            }

            // Frames of the converted wave taken so far (padding excluded).
            uint64 taken() const { return m_taken; }

        private:
            WaveResampler m_resampler;
            uint32 m_padding;
            uint64 m_taken = 0;
        };

        // Writes pages produced by next(page) until it yields none; keeps the granule
        // position of the last page that ends a packet and the count of pending segments.
        template <class Next>
        bool WritePages(IWriter& writer, Next next, uint64& lastGranule, int& pendingSegments)
        {
            ogg_page page;
            while (next(page))
            {
                if (ogg_page_packets(&page) != 0)
                {
                    lastGranule = static_cast<uint64>(ogg_page_granulepos(&page));
                }
                pendingSegments -= page.header[26];
                const uint32 header = static_cast<uint32>(page.header_len);
                const uint32 body = static_cast<uint32>(page.body_len);
                if (writer.write(page.header, header) + writer.write(page.body, body) != header + body)
                {
                    Log(LogLevel::Fail, L"EncodeOpus: ページを書き込めませんでした。");
                    return false;
                }
            }
            return true;
        }

        // The stereo encoder at the coding rate, set up for bitrate kbit/s, with what the
        // stream needs to know of it.
        struct OpusEncoderSetup
        {
            std::unique_ptr<OpusMSEncoder, EncoderDeleter> encoder;
            int packetCapacity = 0;
            // The encoder's look-ahead in 48 kHz samples.
            uint32 preSkip = 0;
        };

        // Sets bitrate and quality and reads the look-ahead; false (logged) on the first
        // control the encoder refuses.
        bool ConfigureEncoder(OpusMSEncoder* encoder, int32 bitrate, opus_int32& lookahead)
        {
            const struct
            {
                const wchar_t* name;
                int result;
            } controls[] = {
                {L"OPUS_SET_BITRATE", opus_multistream_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate * 1000))},
                {L"OPUS_SET_VBR", opus_multistream_encoder_ctl(encoder, OPUS_SET_VBR(1))},
                {L"OPUS_SET_VBR_CONSTRAINT", opus_multistream_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(0))},
                {L"OPUS_SET_COMPLEXITY", opus_multistream_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(10))},
                {L"OPUS_SET_PACKET_LOSS_PERC", opus_multistream_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(0))},
                {L"OPUS_SET_LSB_DEPTH", opus_multistream_encoder_ctl(encoder, OPUS_SET_LSB_DEPTH(16))},
                {L"OPUS_GET_LOOKAHEAD", opus_multistream_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead))},
            };
            for (const auto& control : controls)
            {
                if (control.result != OPUS_OK)
                {
                    LogEncodeFailure(control.name, control.result);
                    return false;
                }
            }
            return true;
        }

        // The empty encoder (logged) when it cannot be made or set up.
        OpusEncoderSetup CreateEncoder(uint32 codingRate, int32 bitrate)
        {
            int error = 0;
            int streams = 0;
            int coupledStreams = 0;
            unsigned char mapping[2] = {};
            OpusEncoderSetup setup;
            setup.encoder.reset(opus_multistream_surround_encoder_create(
                static_cast<opus_int32>(codingRate), 2, 0, &streams, &coupledStreams, mapping, OPUS_APPLICATION_AUDIO, &error));
            if (!setup.encoder || error != OPUS_OK)
            {
                LogEncodeFailure(L"opus_multistream_surround_encoder_create()", error);
                return {};
            }
            setup.packetCapacity = streams * PacketBytesPerStream;
            opus_int32 lookahead = 0;
            if (!ConfigureEncoder(setup.encoder.get(), bitrate, lookahead))
            {
                return {};
            }
            setup.preSkip = (48000 / codingRate) * static_cast<uint32>(lookahead);
            return setup;
        }

        // The identification header: version 1, two channels, mapping family 0.
        std::vector<uint8> OpusHeadPacket(uint32 preSkip, uint32 codingRate)
        {
            std::vector<uint8> head;
            PutText(head, "OpusHead", 8);
            PutLE(head, 1, 1);
            PutLE(head, 2, 1);
            PutLE(head, preSkip, 2);
            PutLE(head, codingRate, 4);
            PutLE(head, 0, 2);
            PutLE(head, 0, 1);
            return head;
        }

        // The comment header: the library's vendor string and the encoder comment.
        std::vector<uint8> OpusTagsPacket()
        {
            std::vector<uint8> tags;
            const char* vendor = opus_get_version_string();
            PutText(tags, "OpusTags", 8);
            PutLE(tags, static_cast<uint32>(std::strlen(vendor)), 4);
            PutText(tags, vendor, std::strlen(vendor));
            PutLE(tags, 1, 4);
            PutLE(tags, sizeof(EncoderComment) - 1, 4);
            PutText(tags, EncoderComment, sizeof(EncoderComment) - 1);
            return tags;
        }

        // The Ogg side of the writer: the stream, the pages it writes out, and what decides
        // when a page is flushed (the granule of the last page written, the segments pending).
        class OpusPageWriter
        {
        public:
            explicit OpusPageWriter(IWriter& writer) : m_writer(writer) {}

            bool open()
            {
                if (ogg_stream_init(&m_stream.state, std::rand()) != 0)
                {
                    LogEncodeFailure(L"ogg_stream_init()", -1);
                    return false;
                }
                m_stream.ready = true;
                return true;
            }

            // Each header packet ends a page of its own.
            bool writeHeaders(std::vector<uint8> head, std::vector<uint8> tags)
            {
                ogg_packet header{};
                header.packet = head.data();
                header.bytes = static_cast<long>(head.size());
                header.b_o_s = 1;
                ogg_stream_packetin(&m_stream.state, &header);
                if (!writePages([this](ogg_page& page) { return flush(page); }))
                {
                    return false;
                }
                header.packet = tags.data();
                header.bytes = static_cast<long>(tags.size());
                header.b_o_s = 0;
                header.packetno = 1;
                ogg_stream_packetin(&m_stream.state, &header);
                if (!writePages([this](ogg_page& page) { return flush(page); }))
                {
                    return false;
                }
                m_pendingSegments = 0;
                return true;
            }

            // Before a packet of this many segments goes in: flush early when it would
            // otherwise continue onto a new page, or when the pending page already spans the
            // longest delay.
            bool flushBeforePacket(int segments, uint64 granule)
            {
                return writePages([&](ogg_page& page) {
                    return ((segments <= 255 && m_pendingSegments + segments > 255) ||
                            granule - m_lastGranule > MaxPageDelay) &&
                           flush(page);
                });
            }

            void putPacket(ogg_packet& packet, int segments)
            {
                ogg_stream_packetin(&m_stream.state, &packet);
                m_pendingSegments += segments;
            }

            // After a packet: the pages that are full, or all that is pending at the end, when
            // the next packet would pass the longest delay, or past 255 segments.
            bool writeAfterPacket(bool last, uint64 nextGranule)
            {
                return writePages([&](ogg_page& page) {
                    const bool flushNow = last || nextGranule - m_lastGranule > MaxPageDelay || m_pendingSegments >= 255;
                    return flushNow ? flush(page) : pageOut(page);
                });
            }

        private:
            bool flush(ogg_page& page) { return ogg_stream_flush_fill(&m_stream.state, &page, PageFillBytes) != 0; }
            bool pageOut(ogg_page& page) { return ogg_stream_pageout_fill(&m_stream.state, &page, PageFillBytes) != 0; }

            template <class Next>
            bool writePages(Next next)
            {
                return WritePages(m_writer, next, m_lastGranule, m_pendingSegments);
            }

            IWriter& m_writer;
            OggStream m_stream;
            uint64 m_lastGranule = 0;
            int m_pendingSegments = 0;
        };

        // Audio: one packet per frame; the frame after each packet is read ahead so that the
        // packet that ends the stream is known when it is put in.
        bool WriteAudioPackets(const OpusEncoderSetup& setup, OpusInput& input, OpusPageWriter& pages, uint32 codingRate)
        {
            const uint64 granuleStep = static_cast<uint64>(FrameSamples) * 48000 / codingRate;
            std::vector<unsigned char> packet(static_cast<size_t>(setup.packetCapacity));
            std::vector<float> frame(2 * FrameSamples);
            uint64 granule = 0;
            int64 packetNumber = 2;
            bool pending = false;
            bool nextIsLast = false;
            bool last = false;
            while (!last)
            {
                if (!pending)
                {
                    last = input.read(frame.data()) < FrameSamples;
                }
                last = last || nextIsLast;
                pending = false;

                const opus_int32 bytes = opus_multistream_encode_float(setup.encoder.get(), frame.data(), FrameSamples,
                                                                       packet.data(), setup.packetCapacity);
                if (bytes < 0)
                {
                    LogEncodeFailure(L"opus_multistream_encode_float()", bytes);
                    return false;
                }
                granule += granuleStep;
                const int segments = (bytes + 255) / 255;
                if (!pages.flushBeforePacket(segments, granule))
                {
                    return false;
                }

                if (!last)
                {
                    const uint32 ahead = input.read(frame.data());
                    pending = true;
                    nextIsLast = ahead < FrameSamples;
                    last = ahead == 0;
                }

                ogg_packet audio{};
                audio.packet = packet.data();
                audio.bytes = bytes;
                audio.e_o_s = last ? 1 : 0;
                // The last packet's granule position trims the padding: the decoder returns
                // exactly the converted frames (in 48 kHz samples, rounded up).
                audio.granulepos = static_cast<ogg_int64_t>(
                    last ? (input.taken() * 48000 + codingRate - 1) / codingRate + setup.preSkip : granule);
                audio.packetno = packetNumber++;
                pages.putPacket(audio, segments);
                if (!pages.writeAfterPacket(last, granule + granuleStep))
                {
                    return false;
                }
            }
            return true;
        }

        bool EncodeOpusStream(const Wave& wave, IWriter& writer, int32 bitrate, uint32 codingRate)
        {
            const OpusEncoderSetup setup = CreateEncoder(codingRate, bitrate);
            if (!setup.encoder)
            {
                return false;
            }
            OpusPageWriter pages(writer);
            if (!pages.open() || !pages.writeHeaders(OpusHeadPacket(setup.preSkip, codingRate), OpusTagsPacket()))
            {
                return false;
            }
            // Silence as long as the look-ahead flushes the encoder's last frames out.
            const uint32 paddingBudget = static_cast<uint32>(static_cast<uint64>(codingRate) * setup.preSkip / 48000);
            OpusInput input(wave, codingRate, paddingBudget);
            return WriteAudioPackets(setup, input, pages, codingRate);
        }
    }

    Wave DecodeOpus(IReader& reader)
    {
        if (!reader.isOpened())
        {
            return {};
        }
        std::vector<uint8> bytes;
        try
        {
            bytes.resize(static_cast<size_t>(std::max<int64>(0, reader.size() - reader.getPos())));
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"DecodeOpus: ストリームを読み込むメモリが足りません。");
            return {};
        }
        const int64 got = bytes.empty() ? 0 : reader.read(bytes.data(), static_cast<int64>(bytes.size()));
        bytes.resize(static_cast<size_t>(std::max<int64>(0, got)));

        int error = 0;
        std::unique_ptr<OggOpusFile, DecoderDeleter> file(op_open_memory(bytes.data(), bytes.size(), &error));
        if (!file)
        {
            Log(LogLevel::Fail, Format(L"DecodeOpus: op_open_memory() に失敗しました (", error, L")。"));
            return {};
        }

        try
        {
            Wave wave;
            wave.setSamplingRate(48000);
            const int64 total = op_pcm_total(file.get(), -1);
            if (total > 0)
            {
                const int64 plausible = static_cast<int64>(bytes.size()) * PlausibleFramesPerByte;
                wave.reserve(static_cast<uint32>(std::min({total, plausible, int64{std::numeric_limits<uint32>::max()}})));
            }

            std::vector<opus_int16> pcm(2 * DecodeBufferFrames);
            constexpr uint32 frameLimit = std::numeric_limits<uint32>::max() - DecodeBufferFrames;
            while (wave.size() < frameLimit)
            {
                const int frames = op_read_stereo(file.get(), pcm.data(), static_cast<int>(pcm.size()));
                if (frames < 0)
                {
                    // A hole or a damaged packet ends the stream here; what came before it is kept.
                    Log(LogLevel::Fail, Format(L"DecodeOpus: op_read_stereo() に失敗しました (", frames, L")。",
                                               wave.size(), L" フレームまでを使います。"));
                    break;
                }
                if (frames == 0)
                {
                    break;
                }
                for (int i = 0; i < frames; ++i)
                {
                    wave.push_back(WaveSample(pcm[2 * i], pcm[2 * i + 1]));
                }
            }
            if (wave.isEmpty())
            {
                Log(LogLevel::Fail, L"DecodeOpus: 音声データがありません。");
            }
            return wave;
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"DecodeOpus: メモリが足りません。");
            return {};
        }
    }

    uint32 OpusCodingRate(uint32 samplingRate) noexcept
    {
        if (samplingRate > 24000)
        {
            return 48000;
        }
        return samplingRate > 16000 ? 24000 : 16000;
    }

    bool EncodeOpus(const Wave& wave, IWriter& writer, int32 bitrateKbps)
    {
        const int32 bitrate = std::clamp(bitrateKbps, 6, 256);
        if (!writer.isOpened())
        {
            return false;
        }
        try
        {
            return EncodeOpusStream(wave, writer, bitrate, OpusCodingRate(wave.samplingRate()));
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"EncodeOpus: メモリが足りません。");
            return false;
        }
    }
}
