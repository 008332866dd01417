// Recognising formats by extension and by content, routing loads and saves,
// loading embedded WAV fixtures and the game's own sounds from its archive.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/codecs/AudioFormat.hpp"
#include "engine/audio/codecs/OggVorbisCodec.hpp"
#include "engine/audio/codecs/OpusCodec.hpp"
#include "engine/audio/codecs/WAVECodec.hpp"
#include "engine/audio/Wave.hpp"
#include "engine/foundation/FileArchive.hpp"
#include "tests/logic/audio/AudioTestSupport.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;
        using test::LogCapture;

        using namespace std::string_view_literals;

        // size bytes beginning with prefix (which may hold zero bytes), zeros after it.
        Bytes WithPrefix(std::string_view prefix, size_t size)
        {
            // size must not be less than the length of prefix, since the copy does not check it.
            // Callers write prefixes with the sv suffix; a plain char pointer would end at the
            // first zero byte.
            Bytes bytes(size, 0);
            std::copy(prefix.begin(), prefix.end(), bytes.begin());
            return bytes;
        }

        // Whether at least one entry of level Fail was logged, whatever its text or number. Tests
        // that fix the exact message look at the entries themselves.
        bool HasFail(const LogCapture& log)
        {
            for (const auto& entry : log.entries)
            {
                if (entry.level == LogLevel::Fail)
                {
                    return true;
                }
            }
            return false;
        }

        // Works on the text of the path alone. Case does not matter, only the last part of the
        // path counts (dir.wav/file has no extension), and neither .wave nor .flac stands for a
        // format.
        TEST(AudioFormatTest, FormatFromExtension)
        {
            const struct
            {
                const wchar_t* path;
                AudioFormat format;
            } cases[] = {
                {L"a.wav", AudioFormat::WAVE},      {L"C:/x/A.WAV", AudioFormat::WAVE},   {L"b.ogg", AudioFormat::OggVorbis},
                {L"c.opus", AudioFormat::Opus},     {L"c.Opus", AudioFormat::Opus},       {L"d.mp3", AudioFormat::MP3},
                {L"e.m4a", AudioFormat::AAC},       {L"f.wma", AudioFormat::WMA},         {L"g.flac", AudioFormat::Unspecified},
                {L"h.wave", AudioFormat::Unspecified}, {L"noext", AudioFormat::Unspecified}, {L"dir.wav/file", AudioFormat::Unspecified},
                {L"/1010", AudioFormat::Unspecified}, {L"", AudioFormat::Unspecified},
            };
            for (const auto& c : cases)
            {
                EXPECT_EQ(AudioFormatFromExtension(c.path), c.format) << String(c.path);
            }
        }

        // Detection from the first bytes, with the path as a hint. Each row gives the data, the
        // path and the format expected; the rows that differ by one field or one byte mark where
        // recognition ends.
        TEST(AudioFormatTest, FormatFromContent)
        {
            // The identifier of the ASF header object, with which WMA files begin.
            const uint8 asf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
            Bytes wma(asf, asf + 16);
            Bytes notWma = wma;
            // Turns the last byte from 0x6C into 0x6D, to show that the comparison reaches the end
            // of the 16 bytes.
            notWma[15] ^= 1;
            // The listed bytes, filled up with zeros to size, for headers of which only the first
            // few bytes matter.
            const auto bytes = [](std::initializer_list<uint8> list, size_t size) {
                Bytes b(list);
                b.resize(size, 0);
                return b;
            };
            Bytes ogg = WithPrefix("OggS"sv, 64);
            // The header of an Ogg page with one segment takes 28 bytes (27 and one length byte),
            // so the first packet, which names the codec, begins here.
            std::memcpy(ogg.data() + 28, "\x01vorbis", 7);
            Bytes opus = WithPrefix("OggS"sv, 64);
            std::memcpy(opus.data() + 28, "OpusHead", 8);
            Bytes opusLate = WithPrefix("OggS"sv, 48);
            // The four letters fill bytes 44 to 47, the end of the 48 bytes, so the mark is found
            // away from its usual place too. The row with 47 bytes shows that a shorter Ogg stream
            // is not recognised at all.
            std::memcpy(opusLate.data() + 44, "Opus", 4);
            // Frames of MPEG-2 Layer III at 64 kbit/s and 22 050 Hz (208 bytes) behind 100 other
            // bytes; the second header at the offset given, with the rate index given.
            const auto afterOtherBytes = [](size_t second, uint8 rateBits) {
                Bytes b(100, 0x11);
                b[10] = 0xFF;   // a lone FF and a broken header are not frames
                // The third byte 0x0C has bit-rate index 0 and the reserved rate index 3, so the
                // sync bits before it do not make this a frame.
                b[40] = 0xFF, b[41] = 0xF3, b[42] = 0x0C;
                // 0x80 is bit-rate index 8 (64 kbit/s) and rate index 0 (22 050 Hz). The frame
                // length is 72 * 64000 / 22050 = 208.98, cut to 208, which is where the next
                // header has to be.
                const uint8 header[4] = {0xFF, 0xF3, 0x80, 0x04};
                b.insert(b.end(), header, header + 4);
                // The first header stands at byte 100 and second counts from there, so 208 puts
                // the next header at byte 308.
                b.resize(100 + second, 0x22);
                // The rate index sits in bits 2 and 3: rateBits 1 gives 0x84, which is 24 000 Hz.
                // Frames of one stream share their rate, so this header does not confirm the
                // first.
                b.insert(b.end(), {0xFF, 0xF3, static_cast<uint8>(0x80 | (rateBits << 2)), 0x04});
                b.resize(b.size() + 16, 0x22);
                return b;
            };
            const struct
            {
                const char* name;
                Bytes data;
                // The extension only helps where the content already points to the format: FF FA
                // with an unusable header counts as MP3 when named .mp3, and ftyp M4B as AAC when
                // named .m4a. Zeros named .wav stay unknown, and Opus named .ogg is still Opus.
                const wchar_t* path;
                // For WAVE the letters RIFF in at least 16 bytes are enough: the AVI row is
                // expected as WAVE too, and the 15 bytes are refused for their length alone.
                AudioFormat format;
            } cases[] = {
                {"15 bytes of RIFF", WithPrefix("RIFF"sv, 15), L"", AudioFormat::Unspecified},
                {"RIFF WAVE", WithPrefix("RIFF\x24\0\0\0WAVE"sv, 16), L"", AudioFormat::WAVE},
                {"RIFF AVI", WithPrefix("RIFF\x24\0\0\0AVI "sv, 16), L"", AudioFormat::WAVE},
                {"Ogg Vorbis", ogg, L"", AudioFormat::OggVorbis},
                {"Ogg Opus", opus, L"x.ogg", AudioFormat::Opus},
                {"Opus at the last bytes looked at", opusLate, L"", AudioFormat::Opus},
                {"Ogg, 47 bytes", WithPrefix("OggS"sv, 47), L"", AudioFormat::Unspecified},
                {"MPEG frame FF FB", bytes({0xFF, 0xFB, 0x90}, 16), L"", AudioFormat::MP3},
                {"ID3 tag", WithPrefix("ID3\x04"sv, 16), L"", AudioFormat::MP3},
                {"MPEG-1 Layer III with CRC (FF FA)", bytes({0xFF, 0xFA, 0x90, 0x04}, 16), L"", AudioFormat::MP3},
                {"MPEG-2 Layer III (FF F3)", bytes({0xFF, 0xF3, 0x80, 0x04}, 16), L"", AudioFormat::MP3},
                {"MPEG-2 Layer III with CRC (FF F2)", bytes({0xFF, 0xF2, 0x80, 0x04}, 16), L"", AudioFormat::MP3},
                {"MPEG-2.5 Layer III (FF E3)", bytes({0xFF, 0xE3, 0x48, 0xC4}, 16), L"", AudioFormat::MP3},
                {"MPEG-2.5 Layer III with CRC (FF E2)", bytes({0xFF, 0xE2, 0x48, 0xC4}, 16), L"", AudioFormat::MP3},
                {"free-format bitrate (FF FA 00)", bytes({0xFF, 0xFA}, 16), L"", AudioFormat::Unspecified},
                {"bitrate index 15", bytes({0xFF, 0xFB, 0xF0, 0x04}, 16), L"", AudioFormat::Unspecified},
                {"reserved rate index", bytes({0xFF, 0xFB, 0x9C, 0x04}, 16), L"", AudioFormat::Unspecified},
                {"reserved version (FF EB)", bytes({0xFF, 0xEB, 0x90, 0x04}, 16), L"", AudioFormat::Unspecified},
                {"Layer II (FF FD)", bytes({0xFF, 0xFD, 0x90, 0x04}, 16), L"", AudioFormat::Unspecified},
                {"ADTS AAC (FF F1)", bytes({0xFF, 0xF1, 0x50, 0x80}, 16), L"", AudioFormat::Unspecified},
                {"reserved emphasis", bytes({0xFF, 0xFB, 0x90, 0x06}, 16), L"", AudioFormat::Unspecified},
                {"two frames behind other bytes", afterOtherBytes(208, 0), L"", AudioFormat::MP3},
                {"second frame one byte off", afterOtherBytes(209, 0), L"", AudioFormat::Unspecified},
                {"second frame at another rate", afterOtherBytes(208, 1), L"", AudioFormat::Unspecified},
                {"FF FA named .mp3", bytes({0xFF, 0xFA}, 16), L"a/song.mp3", AudioFormat::MP3},
                {"FF F3 named .MP3", bytes({0xFF, 0xF3}, 16), L"SONG.MP3", AudioFormat::MP3},
                {"ftyp mp42", WithPrefix("\0\0\0\x20" "ftypmp42"sv, 16), L"", AudioFormat::AAC},
                {"ftyp M4A", WithPrefix("\0\0\0\x20" "ftypM4A "sv, 16), L"", AudioFormat::AAC},
                {"ftyp isom", WithPrefix("\0\0\0\x20" "ftypisom"sv, 16), L"", AudioFormat::AAC},
                {"ftyp M4B", WithPrefix("\0\0\0\x20" "ftypM4B "sv, 16), L"", AudioFormat::Unspecified},
                {"ftyp M4B named .m4a", WithPrefix("\0\0\0\x20" "ftypM4B "sv, 16), L"book.m4a", AudioFormat::AAC},
                {"ASF header", wma, L"", AudioFormat::WMA},
                {"ASF header, one byte off", notWma, L"", AudioFormat::Unspecified},
                {"zeros named .wav", Bytes(64, 0), L"x.wav", AudioFormat::Unspecified},
                {"zeros named .ogg", Bytes(64, 0), L"x.ogg", AudioFormat::Unspecified},
            };
            for (const auto& c : cases)
            {
                // Behind seven other bytes, to see that detection looks from the position and leaves it.
                Bytes stored(7 + c.data.size(), 0xEE);
                std::copy(c.data.begin(), c.data.end(), stored.begin() + 7);
                ByteArray reader = test::Reader(stored);
                ASSERT_TRUE(reader.setPos(7));
                EXPECT_EQ(DetectAudioFormat(reader, c.path), c.format) << c.name;
                // Callers decode from the same reader right after detection, so a moved position
                // would make the decoder miss the header.
                EXPECT_EQ(reader.getPos(), 7) << c.name;
            }
            // Without content the extension does not decide: a closed reader named .mp3 is
            // unknown.
            EXPECT_EQ(DetectAudioFormat(ByteArray(), L"x.mp3"), AudioFormat::Unspecified);
        }

        // Runs encoded streams through the dispatch, first with the right format or none named,
        // then with wrong, unsupported and unknown ones. Refusals give an empty wave, and what is
        // logged depends on the kind of refusal.
        TEST(AudioFormatTest, StreamsGoToTheirReader)
        {
            const Wave tone = test::Tone(440.0, 0.25, 24000);
            MemoryWriter wav, ogg, opus;
            ASSERT_TRUE(EncodeWAVE(tone, wav, WavSampleFormat::Signed16));
            ASSERT_TRUE(EncodeOggVorbis(tone, ogg, 60, none));
            ASSERT_TRUE(EncodeOpus(tone, opus, 96));
            const struct
            {
                AudioFormat format;
                Bytes bytes;
                // The tone has 0.25 s * 24000 = 6000 frames. Opus decodes at 48 000 Hz, so the
                // same quarter of a second comes back as 12000 frames.
                uint32 frames, rate;
            } cases[] = {
                {AudioFormat::WAVE, test::WrittenBytes(wav), 6000, 24000},
                {AudioFormat::OggVorbis, test::WrittenBytes(ogg), 6000, 24000},
                {AudioFormat::Opus, test::WrittenBytes(opus), 12000, 48000},
            };
            for (const auto& c : cases)
            {
                // Finding the format from the content and being told it must lead to the same
                // wave.
                for (const AudioFormat asked : {AudioFormat::Unspecified, c.format})
                {
                    ByteArray reader = test::Reader(c.bytes);
                    const Wave wave(reader, asked);
                    EXPECT_EQ(wave.size(), c.frames) << static_cast<int>(c.format);
                    EXPECT_EQ(wave.samplingRate(), c.rate);
                }
                // The wrong reader refuses the stream and says so.
                LogCapture log;
                // A fresh reader, as the ones above have been read from and no longer stand at the
                // start.
                ByteArray reader = test::Reader(c.bytes);
                // Both Ogg formats are given to the WAV reader, and the WAV stream to the Vorbis
                // reader.
                const AudioFormat wrong = c.format == AudioFormat::WAVE ? AudioFormat::OggVorbis : AudioFormat::WAVE;
                EXPECT_TRUE(DecodeWaveFromReader(reader, wrong).isEmpty());
                EXPECT_TRUE(HasFail(log));
            }

            // Content that detection knows as MP3 and as AAC, but that needs the platform's
            // component, which this test does not set up. It must be refused with a message
            // instead of giving an empty wave in silence.
            for (const Bytes& platformOnly : {Bytes{0xFF, 0xFB, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                              WithPrefix("\0\0\0\x20" "ftypM4A "sv, 64)})
            {
                LogCapture log;
                ByteArray reader = test::Reader(platformOnly);
                EXPECT_TRUE(DecodeWaveFromReader(reader, AudioFormat::Unspecified).isEmpty());
                EXPECT_TRUE(HasFail(log)) << "reported as unsupported";
            }
            // A format that is named is binding: the stream is valid WAV, yet the dispatch does
            // not fall back to what the content says.
            for (const AudioFormat asked : {AudioFormat::WMA, AudioFormat::AAC, AudioFormat::MP3})
            {
                LogCapture log;
                ByteArray reader = test::Reader(cases[0].bytes);
                EXPECT_TRUE(DecodeWaveFromReader(reader, asked).isEmpty());
                EXPECT_TRUE(HasFail(log));
            }

            // Unknown content and unknown codes give an empty wave with one line that says so; a
            // closed reader gives an empty wave and nothing is said.
            ByteArray shortStream = test::Reader(WithPrefix("RIFF"sv, 15));
            // The shape of the start of a FLAC file: the mark, a block header of 4 bytes and a
            // block of 0x22 = 34 bytes, 42 in all. It is long enough to be examined, so it is
            // refused for its content and not for its length.
            ByteArray flacStream = test::Reader(WithPrefix("fLaC\0\0\0\x22"sv, 42));
            ByteArray wavStream = test::Reader(cases[0].bytes);
            // The list holds pointers so that the readers themselves are not copied into it.
            for (const auto& [reader, format] : {std::pair<ByteArray*, AudioFormat>{&shortStream, AudioFormat::Unspecified},
                                                 {&flacStream, AudioFormat::Unspecified},
                                                 {&wavStream, static_cast<AudioFormat>(7)}})
            {
                LogCapture log;
                EXPECT_TRUE(DecodeWaveFromReader(*reader, format).isEmpty());
                // Exactly one line: detection and dispatch must not both report the same refusal.
                ASSERT_EQ(log.entries.size(), 1u);
                EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
                EXPECT_EQ(log.entries[0].text,
                          String(L"DecodeWaveFromReader: 読み込める音声形式 (WAV, Ogg Vorbis, Opus, MP3, AAC, WMA) ではありません。"));
            }
            LogCapture log;
            ByteArray closed;
            // A format is named here, so the silence comes from the closed reader and not from a
            // failed detection.
            EXPECT_TRUE(DecodeWaveFromReader(closed, AudioFormat::WAVE).isEmpty());
            EXPECT_TRUE(log.entries.empty());
        }

        // Saves one tone under several names and formats, checks by the first bytes which writer
        // ran, and loads each file again. After that come the saves that must be refused.
        TEST(AudioFormatTest, SavingAndLoadingFiles)
        {
            test::TempFolder folder;
            const Wave tone = test::Tone(440.0, 0.5, 44100, 0.5, 0.25);
            const struct
            {
                const wchar_t* name;
                AudioFormat asked;
                // The first four bytes of the file. They show that a named format wins over the
                // extension: e.mp3 asked as Ogg Vorbis begins with OggS.
                const char* magic;
                // 0.5 s at 44 100 Hz are 22050 frames; the Opus files come back at 48 000 Hz with
                // 24000.
                uint32 frames, rate;
            } cases[] = {
                {L"a.wav", AudioFormat::Unspecified, "RIFF", 22050, 44100},
                {L"b.WAV", AudioFormat::Unspecified, "RIFF", 22050, 44100},
                {L"c.ogg", AudioFormat::Unspecified, "OggS", 22050, 44100},
                {L"d.opus", AudioFormat::Unspecified, "OggS", 24000, 48000},
                {L"e.mp3", AudioFormat::OggVorbis, "OggS", 22050, 44100},
                {L"f.dat", AudioFormat::WAVE, "RIFF", 22050, 44100},
                {L"sub/folder/g.opus", AudioFormat::Opus, "OggS", 24000, 48000},
            };
            for (const auto& c : cases)
            {
                const String path = folder.path(c.name);
                ASSERT_TRUE(tone.save(path, c.asked)) << path;
                const Bytes bytes = test::ReadFileBytes(path);
                ASSERT_GE(bytes.size(), 4u);
                EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic) << path;
                // Loading goes by the content, so e.mp3 holding Vorbis and f.dat holding WAV are
                // read although their names say otherwise or nothing.
                const Wave loaded(path);
                EXPECT_EQ(loaded.size(), c.frames) << path;
                EXPECT_EQ(loaded.samplingRate(), c.rate) << path;
                // Vorbis and Opus do not keep the samples exactly, so the pitch is compared,
                // within 2 Hz, and not the samples.
                EXPECT_NEAR(test::DominantFrequency(loaded), 440.0, 2.0) << path;
            }
            const Wave wav = Wave::Load(folder.path(L"a.wav"));
            EXPECT_TRUE(std::equal(tone.begin(), tone.end(), wav.begin(), wav.end())) << "WAV is lossless";

            // Spans the four saves below: an extension without a format, an unknown format code, a
            // wave without frames and an empty path. Each returns false and logs nothing, so the
            // return value is the caller's only sign.
            LogCapture log;
            EXPECT_FALSE(tone.save(folder.path(L"h.flac")));
            EXPECT_FALSE(tone.save(folder.path(L"i.bin"), static_cast<AudioFormat>(9)));
            EXPECT_FALSE(Wave().save(folder.path(L"j.wav")));
            EXPECT_FALSE(tone.save(L""));
            EXPECT_TRUE(log.entries.empty());
            // A size of -1 stands for a file that does not exist; an empty file left behind would
            // give 0.
            EXPECT_EQ(test::DiskSize(folder.path(L"h.flac")), -1) << "nothing is created";
            // These extensions do name a format, but there is nothing here to encode it. Unlike
            // the refusals above, this one is logged.
            for (const wchar_t* platformOnly : {L"k.mp3", L"l.m4a", L"m.wma"})
            {
                LogCapture unsupported;
                EXPECT_FALSE(tone.save(folder.path(platformOnly)));
                EXPECT_TRUE(HasFail(unsupported)) << String(platformOnly);
            }
        }

        // A save that fails leaves the file that was there byte for byte; one that works
        // replaces it; neither leaves a temporary file.
        TEST(AudioFormatTest, AFailedSaveKeepsTheOldFile)
        {
            test::TempFolder folder;
            const Bytes old = test::ToBytes("RIFF an earlier recording that must survive");
            const Wave tone = test::Tone(440.0, 0.1, 44100, 0.5, 0.25);
            const struct
            {
                const wchar_t* name;
                AudioFormat format;
            } cases[] = {
                {L"a.wav", AudioFormat::WAVE},
                {L"b.ogg", AudioFormat::OggVorbis},
                {L"c.opus", AudioFormat::Opus},
            };
            for (const auto& c : cases)
            {
                const String path = folder.path(c.name);
                test::WriteFileBytes(path, old);
                // Only the WAV writer can be made to fail this simply, so the other two formats go
                // straight to the save that works.
                if (c.format == AudioFormat::WAVE)
                {
                    // The WAV writer refuses a wave without frames (the Ogg writers accept it).
                    EXPECT_FALSE(EncodeWave(Wave(), c.format, path)) << path;
                    EXPECT_EQ(test::ReadFileBytes(path), old) << path;
                }
                ASSERT_TRUE(tone.save(path, c.format)) << path;
                // 0.1 s of the tone: 4410 frames at 44 100 Hz, or 4800 after Opus has brought it
                // to 48 000 Hz. It also shows that the old content is gone.
                EXPECT_EQ(Wave(path).size(), c.format == AudioFormat::Opus ? 4800u : 4410u) << path;
            }
            std::vector<std::wstring> files;
            // Lists the real folder, so that a temporary file left by a failed or finished save
            // would appear as an extra name.
            for (const auto& entry : std::filesystem::directory_iterator(test::NativePath(folder.path())))
            {
                files.push_back(entry.path().filename().wstring());
            }
            // A directory iterator gives the entries in no fixed order.
            std::sort(files.begin(), files.end());
            EXPECT_EQ(files, (std::vector<std::wstring>{L"a.wav", L"b.ogg", L"c.opus"}));
        }

        // Three ways a load can fail: no file, content that is no known format, and a known format
        // cut short. Each gives an empty wave and a message at level Fail.
        TEST(AudioFormatTest, LoadFailures)
        {
            test::TempFolder folder;
            {
                LogCapture log;
                const String missing = folder.path(L"missing.wav");
                EXPECT_TRUE(Wave(missing).isEmpty());
                const std::vector<uint32> indices = log.indices();
                ASSERT_FALSE(indices.empty());
                // Only the last message is fixed, by its number, its level and the path in its
                // text; others may come before it.
                EXPECT_EQ(indices.back(), 67u);
                EXPECT_NE(log.entries.back().text.find(missing), String::npos) << log.entries.back().text;
                EXPECT_EQ(log.entries.back().level, LogLevel::Fail);
            }
            {
                // Too short or unrecognisable content, FLAC and AIFF among it, is no audio file the
                // engine reads: an empty wave and one line naming the file.
                const struct
                {
                    const wchar_t* name;
                    // Ten bytes are too few for detection. The others are longer than the 16 bytes
                    // it needs, so they are refused for what they hold, and the extension .wav
                    // does not save the first two.
                    Bytes bytes;
                } files[] = {
                    {L"short.wav", WithPrefix("RIFF"sv, 10)},
                    {L"text.wav", test::ToBytes("just some text, not a sound")},
                    {L"sound.flac", WithPrefix("fLaC\0\0\0\x22"sv, 4096)},
                    {L"sound.aiff", WithPrefix("FORM\0\0\x10\0AIFFCOMM"sv, 4096)},
                    {L"sound.aifc", WithPrefix("FORM\0\0\x10\0AIFCFVER"sv, 4096)},
                };
                for (const auto& file : files)
                {
                    const String path = folder.path(file.name);
                    test::WriteFileBytes(path, file.bytes);
                    LogCapture log;
                    EXPECT_TRUE(Wave::Load(path).isEmpty()) << path;
                    ASSERT_EQ(log.entries.size(), 1u) << path;
                    EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
                    // The whole text is compared. It names Wave::Load() and the path, where the
                    // same refusal from a reader names DecodeWaveFromReader and has no path to
                    // give.
                    EXPECT_EQ(log.entries[0].text, L"Wave::Load() \"" + path +
                                                       L"\" は読み込める音声形式 (WAV, Ogg Vorbis, Opus, MP3, AAC, WMA) ではありません。");
                }
            }
            {
                // A damaged file of each format is refused with a message.
                const Wave tone = test::Tone(440.0, 0.5, 44100);
                // Cut inside the headers, past the bytes that detection looks at.
                const struct
                {
                    const wchar_t* name;
                    // The plain WAV header takes 44 bytes, so 40 ends inside it while RIFF is
                    // still recognised. 100 bytes of Ogg lie beyond the 48 that detection needs,
                    // so it is the decoder that has to notice the damage.
                    size_t cut;
                } files[] = {{L"cut.wav", 40}, {L"cut.ogg", 100}, {L"cut.opus", 100}};
                for (const auto& [name, cut] : files)
                {
                    const String path = folder.path(name);
                    // Starts from a valid file, so the cut is the only thing wrong with it.
                    ASSERT_TRUE(tone.save(path));
                    Bytes bytes = test::ReadFileBytes(path);
                    bytes.resize(cut);
                    test::WriteFileBytes(path, bytes);
                    LogCapture log;
                    EXPECT_TRUE(Wave::Load(path).isEmpty()) << path;
                    EXPECT_TRUE(HasFail(log)) << path;
                }
            }
        }

        // Loads WAV resources of three sample formats and computes each expected sample from the
        // formula that describes the fixture, which fixes how every format is brought to 16 bits.
        TEST(AudioFormatTest, EmbeddedFixtures)
        {
            const Wave wav24 = Wave::Load(L"/30300");
            ASSERT_EQ(wav24.size(), 1000u);
            EXPECT_EQ(wav24.samplingRate(), 48000u);
            for (uint32 i = 0; i < 1000; ++i)
            {
                // A 24-bit ramp from the lowest value: frame 0 is -8388608, frame 1 is -8380689.
                // The last product, 999 * 7919 = 7911081, is below 2^24, so the ramp does not wrap
                // within the 1000 frames.
                const int32 left = static_cast<int32>((i * 7919) % (1u << 24)) - (1 << 23);
                // The right side mirrors the left. The lowest value has no positive counterpart in
                // 24 bits (8388608 is one too many), so frame 0 holds 0 there.
                const int32 right = left == -(1 << 23) ? 0 : -left;
                // The division by 256 cuts toward zero: frame 1 gives -32737, where a right shift
                // would give -32738. A codec that shifts would fail here.
                ASSERT_EQ(wav24[i], WaveSample(static_cast<int16>(left / 256), static_cast<int16>(right / 256))) << i;
            }

            const Wave wav8 = Wave::Load(L"/30301");
            ASSERT_EQ(wav8.size(), 500u);
            EXPECT_EQ(wav8.samplingRate(), 11025u);
            for (uint32 i = 0; i < 500; ++i)
            {
                // 8-bit WAV is unsigned with its middle at 128. Frame 0 gives -128 * 256 = -32768,
                // frame 1 gives (37 - 128) * 256 = -23296. As 37 is odd, the first 256 frames go
                // through every byte value; the highest, 255, gives 32512.
                ASSERT_EQ(wav8[i], WaveSample::Mono(static_cast<int16>((static_cast<int32>((i * 37) & 0xFF) - 128) * 256))) << i;
            }

            const Wave wavFloat = Wave::Load(L"/30302");
            ASSERT_EQ(wavFloat.size(), 800u);
            EXPECT_EQ(wavFloat.samplingRate(), 96000u);
            for (uint32 i = 0; i < 800; ++i)
            {
                // Runs from -1.00 to 0.99 in steps of 0.01 and starts again every 200 frames.
                const float value = static_cast<float>(static_cast<int32>(i % 200) - 100) / 100.0f;
                // The scale is 32767 with the fraction cut off: -1.0 gives -32767 and not -32768,
                // and 0.5 gives 16383.
                const int16 left = static_cast<int16>(static_cast<int32>(value * 32767.0f));
                ASSERT_EQ(wavFloat[i], WaveSample(left, 32767)) << i << ": 1.25 saturates";
            }

            LogCapture log;
            // A resource path that yields no sound must leave a numbered message and not just an
            // empty wave.
            EXPECT_TRUE(Wave::Load(L"/30399").isEmpty());
            EXPECT_FALSE(log.indices().empty());
        }

        // Decodes the WAV members of the archive and compares them, sample by sample, with values
        // taken straight from their bytes, so that the codec is not checked against itself.
        TEST(AudioFormatTest, GameSoundsFromTheArchive)
        {
            const FileArchive archive(L"/1010");
            ASSERT_TRUE(archive.isOpened());
            // Checked after the loop: without the counts, an archive with an empty list would pass
            // with nothing compared.
            uint32 wavCount = 0, mp3Count = 0;
            for (const String& name : archive.list())
            {
                if (name.ends_with(L".wav"))
                {
                    ++wavCount;
                    // The member's header and samples, read without the codec.
                    ArchivedFileReader raw = archive.load(name);
                    Bytes bytes(static_cast<size_t>(raw.size()));
                    ASSERT_EQ(raw.read(bytes.data(), raw.size()), raw.size());
                    // The fixed offsets below hold only when the format chunk has 16 bytes and the
                    // data chunk follows at once, so a member laid out otherwise stops the test
                    // here.
                    ASSERT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data") << name;
                    const uint32 channels = static_cast<uint32>(test::GetLE(bytes, 22, 2));
                    const uint32 rate = static_cast<uint32>(test::GetLE(bytes, 24, 4));
                    ASSERT_EQ(test::GetLE(bytes, 34, 2), 16u) << name;
                    // A frame takes 2 bytes for each channel: 44100 bytes of data are 11025 stereo
                    // frames or 22050 mono ones.
                    const uint32 frames = static_cast<uint32>(test::GetLE(bytes, 40, 4) / (2 * channels));

                    // Opened a second time, because raw has been read to its end.
                    ArchivedFileReader reader = archive.load(name);
                    const Wave wave(reader);
                    EXPECT_EQ(wave.samplingRate(), rate) << name;
                    ASSERT_EQ(wave.size(), frames) << name;
                    ASSERT_GT(frames, 0u);
                    for (uint32 i = 0; i < frames; ++i)
                    {
                        // The samples begin after the 44 header bytes. Frame 10 of a stereo member
                        // is at 44 + 10 * 4 = 84, with its right sample at 86; in a mono member it
                        // is at 64.
                        const size_t at = 44 + static_cast<size_t>(i) * 2 * channels;
                        const int16 left = static_cast<int16>(test::GetLE(bytes, at, 2));
                        // A mono sample is expected on both sides.
                        const int16 right = channels == 2 ? static_cast<int16>(test::GetLE(bytes, at + 2, 2)) : left;
                        ASSERT_EQ(wave[i], WaveSample(left, right)) << name << " frame " << i;
                    }
                    // Both readings come through the same archive, so samples wrongly delivered as
                    // zeros would agree with each other; this check would catch them.
                    EXPECT_GT(test::Rms(wave), 0.001) << name << " is not silent";
                }
                else if (name.ends_with(L".mp3") && mp3Count++ == 0)
                {
                    // Music needs an MP3 decoder, which is not there: refused with a message.
                    LogCapture log;
                    // Only the first MP3 member gets here, though the condition counts them all.
                    // The reader carries no format, so the member must first be recognised from
                    // its content.
                    ArchivedFileReader reader = archive.load(name);
                    EXPECT_TRUE(DecodeWaveFromReader(reader, AudioFormat::Unspecified).isEmpty()) << name;
                    EXPECT_TRUE(HasFail(log)) << name;
                }
            }
            EXPECT_GE(wavCount, 5u);
            EXPECT_GE(mp3Count, 1u);
        }
    }
}
