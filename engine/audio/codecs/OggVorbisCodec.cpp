// Ogg Vorbis through libvorbis, vorbisfile, vorbisenc and libogg.

#include "engine/audio/codecs/OggVorbisCodec.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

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
        // Bytes asked of vorbisfile per request.
        constexpr int DecodeRequestBytes = 4096;

        // Frames handed to the analysis per block.
        constexpr uint32 EncodeBlockFrames = 4096;

        // The frame total vorbisfile takes from the last granule position sizes the
        // up-front allocation only up to this many frames per byte of stream (about
        // 22 kbit/s for 44.1 kHz stereo); a damaged last page cannot claim more, and a
        // stream that really is longer grows the wave as it decodes.
        constexpr int64 PlausibleFramesPerByte = 16;

        // The library's view of the reader: positions count from where the stream begins.
        struct Source
        {
            IReader& reader;
            int64 base;
        };

        size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
        {
            IReader& reader = static_cast<Source*>(source)->reader;
            if (size == 0)
            {
                return 0;
            }
            const int64 remaining = std::max<int64>(0, reader.size() - reader.getPos());
            const int64 wanted = std::min<int64>(static_cast<int64>(size * count), remaining);
            const int64 got = wanted > 0 ? reader.read(buffer, wanted) : 0;
            return static_cast<size_t>(std::max<int64>(0, got)) / size;
        }

        // A target outside the stream is refused by the reader and reported as a failed seek.
        int SeekCallback(void* source, ogg_int64_t offset, int origin)
        {
            const Source& s = *static_cast<Source*>(source);
            int64 target;
            switch (origin)
            {
            case SEEK_SET: target = s.base + offset; break;
            case SEEK_CUR: target = s.reader.getPos() + offset; break;
            case SEEK_END: target = s.reader.size() + offset; break;
            default: return -1;
            }
            return target >= s.base && s.reader.setPos(target) ? 0 : -1;
        }

        long TellCallback(void* source)
        {
            const Source& s = *static_cast<Source*>(source);
            return static_cast<long>(s.reader.getPos() - s.base);
        }

        int CloseCallback(void*)
        {
            return 0;
        }

        void LogDecodeFailure(const wchar_t* call, long result)
        {
            Log(LogLevel::Fail, Format(L"DecodeOggVorbis: ", call, L" に失敗しました (", static_cast<int64>(result), L")。"));
        }

        // Appends interleaved 16-bit samples of a mono or stereo link as frames.
        void AppendFrames(Wave& wave, const int16* samples, uint32 count, int channels)
        {
            if (channels == 2)
            {
                for (uint32 i = 0; i + 1 < count; i += 2)
                {
                    wave.push_back(WaveSample(samples[i], samples[i + 1]));
                }
            }
            else
            {
                for (uint32 i = 0; i < count; ++i)
                {
                    wave.push_back(WaveSample::Mono(samples[i]));
                }
            }
        }

        // A vorbisfile stream that is cleared when it goes.
        struct VorbisFile
        {
            OggVorbis_File file;
            bool opened = false;

            VorbisFile() = default;
            ~VorbisFile()
            {
                if (opened)
                {
                    ov_clear(&file);
                }
            }
            VorbisFile(const VorbisFile&) = delete;
            VorbisFile& operator=(const VorbisFile&) = delete;
        };

        // The Vorbis encoder's state, released in reverse order of set-up.
        struct VorbisEncoder
        {
            vorbis_info info;
            vorbis_comment comment;
            vorbis_dsp_state dsp;
            vorbis_block block;
            ogg_stream_state stream;
            bool analysing = false;
            bool streaming = false;

            VorbisEncoder()
            {
                vorbis_info_init(&info);
                vorbis_comment_init(&comment);
            }

            ~VorbisEncoder()
            {
                if (streaming)
                {
                    ogg_stream_clear(&stream);
                }
                if (analysing)
                {
                    vorbis_block_clear(&block);
                    vorbis_dsp_clear(&dsp);
                }
                vorbis_comment_clear(&comment);
                vorbis_info_clear(&info);
            }

            VorbisEncoder(const VorbisEncoder&) = delete;
            VorbisEncoder& operator=(const VorbisEncoder&) = delete;
        };

        bool WritePage(IWriter& writer, const ogg_page& page)
        {
            const uint32 header = static_cast<uint32>(page.header_len);
            const uint32 body = static_cast<uint32>(page.body_len);
            return writer.write(page.header, header) == header && writer.write(page.body, body) == body;
        }

        // Drains the analysis: every finished block becomes packets, every full page is
        // written. False when a page could not be written whole.
        bool DrainAnalysis(VorbisEncoder& encoder, IWriter& writer, bool& endOfStream)
        {
            while (vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1)
            {
                vorbis_analysis(&encoder.block, nullptr);
                vorbis_bitrate_addblock(&encoder.block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&encoder.dsp, &packet) == 1)
                {
                    ogg_stream_packetin(&encoder.stream, &packet);
                    ogg_page page;
                    while (!endOfStream && ogg_stream_pageout(&encoder.stream, &page) != 0)
                    {
                        if (!WritePage(writer, page))
                        {
                            return false;
                        }
                        endOfStream = ogg_page_eos(&page) != 0;
                    }
                }
            }
            return true;
        }

        // The frames of the links as they decode: a link at the first link's rate goes straight
        // into the wave; a link at another rate collects at its own rate and joins the wave
        // converted to the first link's rate when it ends. (So does a first link at a rate the
        // wave cannot hold, converted to the nearest limit.)
        class LinkFrames
        {
        public:
            static constexpr uint32 FrameLimit = std::numeric_limits<uint32>::max() - DecodeRequestBytes;

            explicit LinkFrames(Wave& wave) : m_wave(wave), m_waveRate(wave.samplingRate()) {}

            bool full() const noexcept { return m_wave.size() >= FrameLimit || m_other.size() >= FrameLimit; }

            // Appends count interleaved samples of a link of channels channels at rate. False
            // when the frames collected before at another rate could not be converted.
            bool append(const int16* samples, uint32 count, int channels, uint32 rate)
            {
                if (rate != m_otherRate)
                {
                    if (!join())
                    {
                        return false;
                    }
                    m_otherRate = rate == m_waveRate ? 0 : rate;
                }
                AppendFrames(m_otherRate == 0 ? m_wave : m_other, samples, count, channels);
                return true;
            }

            // Converts the frames collected at another rate and appends them to the wave. False
            // when the converter fails (it logs the line).
            bool join()
            {
                if (m_other.isEmpty())
                {
                    return true;
                }
                const Wave converted = ResampleWave(m_other, m_otherRate, m_waveRate);
                if (converted.isEmpty())
                {
                    return false;
                }
                const uint32 at = m_wave.size();
                const uint32 count = static_cast<uint32>(std::min<uint64>(converted.size(), FrameLimit - std::min(at, FrameLimit)));
                m_wave.resize(at + count);
                std::copy(converted.begin(), converted.begin() + count, m_wave.begin() + at);
                m_other.clear();
                return true;
            }

        private:
            Wave& m_wave;
            const uint32 m_waveRate;
            Wave m_other;
            // The rate of the frames in m_other; 0 while the frames go straight into the wave.
            uint32 m_otherRate = 0;
        };

        // Opens the stream and goes back to its very start. False, with a line, when it cannot.
        bool OpenStream(Source& source, VorbisFile& stream)
        {
            const ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
            if (const int result = ov_open_callbacks(&source, &stream.file, nullptr, 0, callbacks); result != 0)
            {
                LogDecodeFailure(L"ov_open_callbacks()", result);
                return false;
            }
            stream.opened = true;
            // Back to the very start: the open leaves the reading position at the first link's
            // audio, where a first link whose audio fits on its end page would be passed over.
            if (const int result = ov_raw_seek(&stream.file, 0); result != 0)
            {
                LogDecodeFailure(L"ov_raw_seek()", result);
                return false;
            }
            return true;
        }

        // An empty wave at the first link's rate with room for the frames the stream claims,
        // as far as its bytes make them plausible.
        Wave PreparedWave(OggVorbis_File& file, const vorbis_info& info, int64 streamBytes)
        {
            Wave wave;
            wave.setSamplingRate(static_cast<uint32>(info.rate));
            const int64 total = ov_pcm_total(&file, -1);
            const int64 plausible = std::max<int64>(0, streamBytes) * PlausibleFramesPerByte;
            if (total > 0)
            {
                wave.reserve(static_cast<uint32>(std::min({total, plausible, int64{std::numeric_limits<uint32>::max()}})));
            }
            return wave;
        }

        // Whether a link's rate is one the readers take (the WAV reader's bounds).
        bool IsDecodedRate(long rate)
        {
            return rate >= static_cast<long>(Wave::MinDecodedSamplingRate) && rate <= static_cast<long>(Wave::MaxDecodedSamplingRate);
        }

        // Logs that a link is not read for its rate: refused when it is the first, passed over
        // when it is a later one.
        void LogRateRefused(LogLevel level, int link, long rate)
        {
            Log(level, Format(L"DecodeOggVorbis: ", link + 1, L" 番目のリンクはサンプリングレート ", static_cast<int64>(rate),
                              L" Hz のため読み込めません (", Wave::MinDecodedSamplingRate, L"～", Wave::MaxDecodedSamplingRate,
                              level == LogLevel::Fail ? L" Hz)。" : L" Hz)。飛ばしました。"));
        }

        // Decodes every link into the wave. False, with a line, when a read fails, a link's
        // form cannot be read or a conversion fails; a later link of more than two channels or
        // of a rate outside the readers' bounds is passed over with a line.
        bool DecodeLinks(OggVorbis_File& file, Wave& wave)
        {
            LinkFrames frames(wave);
            int16 buffer[DecodeRequestBytes / 2];
            int skippedLink = -1;
            while (!frames.full())
            {
                int link = 0;
                const long got = ov_read(&file, reinterpret_cast<char*>(buffer), DecodeRequestBytes, 0, 2, 1, &link);
                if (got == 0)
                {
                    break;
                }
                if (got < 0)
                {
                    LogDecodeFailure(L"ov_read()", got);
                    return false;
                }
                const vorbis_info* linkInfo = ov_info(&file, link);
                if (!linkInfo || linkInfo->rate <= 0 || linkInfo->channels <= 0)
                {
                    Log(LogLevel::Fail, Format(L"DecodeOggVorbis: ", link + 1, L" 番目のリンクの形式を読めません。"));
                    return false;
                }
                const bool decodedRate = IsDecodedRate(linkInfo->rate);
                if (!decodedRate || (linkInfo->channels != 1 && linkInfo->channels != 2))
                {
                    if (link != skippedLink)
                    {
                        if (!decodedRate)
                        {
                            LogRateRefused(LogLevel::Warning, link, linkInfo->rate);
                        }
                        else
                        {
                            Log(LogLevel::Warning, Format(L"DecodeOggVorbis: ", link + 1, L" 番目のリンクは ", linkInfo->channels,
                                                          L" チャンネルのため読み込まず、飛ばしました。"));
                        }
                        skippedLink = link;
                    }
                    continue;
                }
                if (!frames.append(buffer, static_cast<uint32>(got / 2), linkInfo->channels, static_cast<uint32>(linkInfo->rate)))
                {
                    return false;
                }
            }
            return frames.join();
        }
    }

    Wave DecodeOggVorbis(IReader& reader)
    {
        if (!reader.isOpened())
        {
            return {};
        }
        Source source{reader, reader.getPos()};
        VorbisFile stream;
        if (!OpenStream(source, stream))
        {
            return {};
        }
        const vorbis_info* info = ov_info(&stream.file, -1);
        if (!info || (info->channels != 1 && info->channels != 2))
        {
            Log(LogLevel::Fail, Format(L"DecodeOggVorbis: 対応していないチャンネル数です (", info ? info->channels : 0, L")。"));
            return {};
        }
        if (!IsDecodedRate(info->rate))
        {
            LogRateRefused(LogLevel::Fail, 0, info->rate);
            return {};
        }
        try
        {
            Wave wave = PreparedWave(stream.file, *info, reader.size() - source.base);
            if (!DecodeLinks(stream.file, wave))
            {
                return {};
            }
            if (wave.isEmpty())
            {
                Log(LogLevel::Fail, L"DecodeOggVorbis: 音声データがありません。");
            }
            return wave;
        }
        catch (const std::bad_alloc&)
        {
            Log(LogLevel::Fail, L"DecodeOggVorbis: メモリが足りません。");
            return {};
        }
    }

    bool EncodeOggVorbis(const Wave& wave, IWriter& writer, int32 quality, const Optional<VorbisLoopRange>& loop)
    {
        if (!writer.isOpened())
        {
            return false;
        }
        if (loop && (loop->start > wave.size() || static_cast<uint64>(loop->start) + loop->length > wave.size()))
        {
            Log(LogLevel::Fail, L"EncodeOggVorbis: ループ範囲が波形の外にあります。");
            return false;
        }

        // The library would take a quality above 1.0 as its highest; it is refused instead.
        if (quality > 100)
        {
            Log(LogLevel::Fail, Format(L"EncodeOggVorbis: 品質 ", quality, L" は範囲外です。"));
            return false;
        }
        VorbisEncoder encoder;
        const float baseQuality = quality == 0 ? -0.1f : static_cast<float>(quality) * 0.01f;
        if (const int result = vorbis_encode_init_vbr(&encoder.info, 2, static_cast<long>(wave.samplingRate()), baseQuality);
            result != 0)
        {
            Log(LogLevel::Fail, Format(L"EncodeOggVorbis: vorbis_encode_init_vbr() に失敗しました (", result, L")。"));
            return false;
        }

        vorbis_comment_add_tag(&encoder.comment, "ENCODER", "Zarnet");
        if (loop)
        {
            vorbis_comment_add_tag(&encoder.comment, "LOOPSTART", std::to_string(loop->start).c_str());
            vorbis_comment_add_tag(&encoder.comment, "LOOPLENGTH", std::to_string(loop->length).c_str());
        }

        vorbis_analysis_init(&encoder.dsp, &encoder.info);
        vorbis_block_init(&encoder.dsp, &encoder.block);
        encoder.analysing = true;
        ogg_stream_init(&encoder.stream, std::rand());
        encoder.streaming = true;

        ogg_packet identification, comments, setup;
        vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &identification, &comments, &setup);
        ogg_stream_packetin(&encoder.stream, &identification);
        ogg_stream_packetin(&encoder.stream, &comments);
        ogg_stream_packetin(&encoder.stream, &setup);
        ogg_page page;
        while (ogg_stream_flush(&encoder.stream, &page) != 0)
        {
            if (!WritePage(writer, page))
            {
                return false;
            }
        }

        bool endOfStream = false;
        for (uint32 done = 0; done < wave.size();)
        {
            const uint32 count = std::min(EncodeBlockFrames, wave.size() - done);
            float** channels = vorbis_analysis_buffer(&encoder.dsp, static_cast<int>(count));
            for (uint32 i = 0; i < count; ++i)
            {
                channels[0][i] = wave[done + i].left * (1.0f / 32768.0f);
                channels[1][i] = wave[done + i].right * (1.0f / 32768.0f);
            }
            vorbis_analysis_wrote(&encoder.dsp, static_cast<int>(count));
            if (!DrainAnalysis(encoder, writer, endOfStream))
            {
                return false;
            }
            done += count;
        }
        vorbis_analysis_wrote(&encoder.dsp, 0);
        return DrainAnalysis(encoder, writer, endOfStream);
    }
}
