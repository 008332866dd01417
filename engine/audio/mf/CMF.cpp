// The Media Foundation component: start-up, the source reader's decoding into 16-bit frames,
// file tags through the property handler, the encoder probe and the encoder.
#include "engine/audio/mf/CMF.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/audio/mf/MFPlatform.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "engine/audio/mf/AudioTranscoder.hpp"
#include "engine/audio/mf/ReaderStream.hpp"
#include "engine/audio/codecs/WaveResampler.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        using mf::ComPtr;

        // Passed to MFStartup in init(), which gives up when the platform refuses it.
        constexpr ULONG StartupVersion = 0x20070;
        constexpr DWORD FirstAudioStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
        constexpr DWORD AllStreams = static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS);

        // Fetches the named entry points into the table's slots first..last; false when one is missing.
        bool Fetch(void* module, MFFunctionTable& table, int first, int last)
        {
            // The position in this list is the slot number: names[i] goes into slots[i]. The order
            // must therefore match the order of the pointers in MFFunctionTable, and a name added
            // in the middle shifts the ranges that loadLibraries() passes.
            static const char* const names[MFFunctionCount] = {
                "MFStartup", "MFShutdown", "MFCreateTranscodeTopology", "MFCreateSourceResolver", "MFCreateAttributes",
                "MFCreateMediaType", "MFCreateAsyncResult", "MFInvokeCallback", "MFCreateMemoryBuffer", "MFCreateSample",
                "MFFrameRateToAverageTimePerFrame", "MFCreateMediaSession", "MFCreateTranscodeProfile",
                "MFTranscodeGetAudioOutputAvailableTypes", "MFGetService", "MFCreateTopology", "MFCreateTopologyNode",
                "MFCreateAudioRendererActivate", "MFCreateVideoRendererActivate", "MFCreateSourceReaderFromURL",
                "MFCreateSourceReaderFromByteStream", "MFCreateSinkWriterFromURL"};
            // The table is written as a flat array of function pointers, so its first
            // MFFunctionCount members may be nothing but such pointers, in the order of names.
            FARPROC* slots = reinterpret_cast<FARPROC*>(&table);
            bool complete = true;
            for (int i = first; i <= last; ++i)
            {
                slots[i] = ::GetProcAddress(static_cast<HMODULE>(module), names[i]);
                // The loop goes on after a miss, so each slot of the range is written and the
                // missing ones end up null. A single miss still makes the result false.
                complete = complete && slots[i] != nullptr;
            }
            return complete;
        }

        // The decoded format the source reader delivers; false when the stream cannot be set up.
        bool ConfigureAudioStream(const MFFunctionTable& functions, IMFSourceReader* reader, ComPtr<IMFMediaType>& decoded)
        {
            // Everything is deselected first, so that a video or a second audio track is not
            // selected for reading next to the wanted stream.
            if (FAILED(reader->SetStreamSelection(AllStreams, FALSE)) || FAILED(reader->SetStreamSelection(FirstAudioStream, TRUE)))
                return false;
            ComPtr<IMFMediaType> wanted;
            // Only the major type and PCM are asked for; rate, channels and sample size are left
            // open, and the reader picks them when it puts a decoder in place. That is why the
            // complete type is read back into decoded afterwards, for ReadPcmFormat to judge.
            if (FAILED(functions.MFCreateMediaType(wanted.GetAddressOf())) ||
                FAILED(wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
                FAILED(wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM)) ||
                FAILED(reader->SetCurrentMediaType(FirstAudioStream, nullptr, wanted.Get())) ||
                FAILED(reader->GetCurrentMediaType(FirstAudioStream, decoded.ReleaseAndGetAddressOf())))
                return false;
            return SUCCEEDED(reader->SetStreamSelection(FirstAudioStream, TRUE));
        }

        // The decoded format as the wave can take it: 16-bit samples, one or two channels, a rate.
        bool ReadPcmFormat(IMFMediaType* type, UINT32& channels, UINT32& rate)
        {
            UINT32 bits = 0;
            // An attribute that is absent reads as 0, and 0 fails the test below, so an incomplete
            // type is refused like an unsuitable one. The outputs are written even when the result
            // is false.
            channels = MFGetAttributeUINT32(type, MF_MT_AUDIO_NUM_CHANNELS, 0);
            rate = MFGetAttributeUINT32(type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
            bits = MFGetAttributeUINT32(type, MF_MT_AUDIO_BITS_PER_SAMPLE, 0);
            // A channel count of 1 or 2 is also what AppendSample relies on: it divides by the
            // count and reads at most two values a frame.
            return (channels == 1 || channels == 2) && rate > 0 && bits == 16;
        }

        // Appends one sample's 16-bit data; false when the wave would grow past its frame limit.
        bool AppendSample(IMFSample* sample, UINT32 channels, Wave& wave)
        {
            // A sample may be spread over several buffers; this yields one block that can be
            // walked with a single pointer.
            ComPtr<IMFMediaBuffer> buffer;
            if (FAILED(sample->ConvertToContiguousBuffer(buffer.GetAddressOf())))
                return false;
            BYTE* data = nullptr;
            DWORD length = 0;
            if (FAILED(buffer->Lock(&data, nullptr, &length)))
                return false;
            // A frame is one 16-bit value per channel: 4096 bytes are 1024 stereo frames or 2048
            // mono frames. Bytes left over after the last whole frame are not used.
            const uint32 frames = length / (2 * channels);
            // The sum is made in 64 bits, because in 32 bits it could wrap and pass: 4294967290 +
            // 10 would come out as 4. When the sample does not fit, none of its frames are
            // appended.
            bool fits = static_cast<uint64>(wave.size()) + frames <= std::numeric_limits<uint32>::max();
            if (fits)
            {
                const int16* values = reinterpret_cast<const int16*>(data);
                for (uint32 i = 0; i < frames; ++i)
                {
                    // The values are interleaved: stereo frame 5 is values[10] and values[11],
                    // mono frame 5 is values[5] for both sides. The wave thus holds stereo frames
                    // whatever the channel count of the source.
                    const int16 left = values[i * channels];
                    const int16 right = channels == 1 ? left : values[i * channels + 1];
                    wave.push_back(WaveSample(left, right));
                }
            }
            buffer->Unlock();
            return fits;
        }

        // Reads the first audio stream to its end; false when a read fails. A change of the
        // decoded type (HE-AAC's doubled rate, a new rate or channel count in MP3 or WMA) is read
        // again and the decoding goes on in the new type; frames at a new rate start a new run,
        // and the runs are joined at the highest rate. A type the wave cannot take fails the
        // decoding with a logged line: a cut is never a success.
        bool ReadAllSamples(IMFSourceReader* reader, UINT32 channels, UINT32 rate, Wave& wave)
        {
            // Each run collects frames of one rate, in stream order. There is a run from the
            // start, so runs.back() is valid throughout the loop.
            std::vector<RateRun> runs;
            runs.push_back({rate, Wave()});
            for (;;)
            {
                DWORD streamIndex = 0;
                DWORD flags = 0;
                LONGLONG timestamp = 0;
                ComPtr<IMFSample> sample;
                if (FAILED(reader->ReadSample(FirstAudioStream, 0, &streamIndex, &flags, &timestamp, sample.GetAddressOf())))
                    return false;
                if (flags & MF_SOURCE_READERF_ERROR)
                    return false;
                if (flags & MF_SOURCE_READERF_ENDOFSTREAM)
                    break;
                // This comes before the sample is used, because a sample handed over by the same
                // call is already in the new type and must be split into frames by the new channel
                // count.
                if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED)
                {
                    ComPtr<IMFMediaType> changed;
                    // Kept apart from channels and rate until the new type has been accepted.
                    UINT32 newChannels = 0, newRate = 0;
                    if (FAILED(reader->GetCurrentMediaType(FirstAudioStream, changed.GetAddressOf())) ||
                        !ReadPcmFormat(changed.Get(), newChannels, newRate))
                    {
                        Log(LogLevel::Fail, L"decode: デコード中に音声の形式が読めない形式に変わりました (" +
                                                std::to_wstring(runs.back().frames.size()) + L" フレームの後)。");
                        return false;
                    }
                    // A new channel count alone starts no new run: AppendSample stores mono and
                    // stereo alike as stereo frames, so a change from mono to stereo at 44100 Hz
                    // continues in the same run.
                    channels = newChannels;
                    if (newRate != runs.back().rate)
                    {
                        // A change before the first frame only corrects the rate of the waiting
                        // run. A stream announced at 24000 Hz that switches to 48000 Hz at once
                        // gives one run at 48000 Hz, not an empty run followed by a second one.
                        if (runs.back().frames.isEmpty())
                            runs.back().rate = newRate;
                        else
                            runs.push_back({newRate, Wave()});
                    }
                }
                // ReadSample can succeed without a sample, for instance at a gap in the stream or
                // with nothing but a type change; that is not the end, so reading continues.
                if (!sample)
                    continue;
                if (!AppendSample(sample.Get(), channels, runs.back().frames))
                    return false;
            }
            // The wave is assigned only here, after the end of the stream was reached, so the
            // early returns above leave the caller's wave as it was.
            wave = JoinRateRuns(runs);
            return true;
        }

        // Configures and decodes: configured tells whether the stream could be set up, read
        // whether every read succeeded. The wave is empty unless both hold.
        Wave DecodeSourceReader(const MFFunctionTable& functions, IMFSourceReader* reader, bool& configured, bool& read)
        {
            ComPtr<IMFMediaType> decoded;
            UINT32 channels = 0, rate = 0;
            // The second call runs only if the first succeeded, so decoded holds a type by the
            // time it is inspected.
            configured = ConfigureAudioStream(functions, reader, decoded) && ReadPcmFormat(decoded.Get(), channels, rate);
            // Set before the early return, so the caller can test both flags whichever way this
            // ends.
            read = false;
            Wave wave;
            if (!configured)
                return wave;
            // Frames pile up in memory for the whole length of the audio, so a long file can
            // exhaust it. The exception stops here and becomes a failed read, which the callers
            // handle like any other.
            try
            {
                read = ReadAllSamples(reader, channels, rate, wave);
            }
            catch (const std::bad_alloc&)
            {
                Log(LogLevel::Fail, L"decode: メモリが足りません。");
                read = false;
            }
            if (!read)
                wave.clear();
            return wave;
        }

        // Copies one property into the matching metadata field. Group, id and value type must all
        // agree: the type decides which member of the PROPVARIANT union may be read, so a known
        // key with another type is skipped, as is an unknown key.
        void StoreProperty(AudioMetadata& metadata, const PROPERTYKEY& key, const PROPVARIANT& value)
        {
            static constexpr GUID Media = {0x64440490, 0x4C8B, 0x11D1, {0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03}};
            static constexpr GUID Summary = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
            static constexpr GUID Music = {0x56A3372E, 0xCE9C, 0x11D2, {0x9F, 0x0E, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6}};
            const auto is = [&](const GUID& group, DWORD id, VARTYPE type) {
                return key.fmtid == group && key.pid == id && value.vt == type;
            };
            // The duration comes in units of 100 nanoseconds, 10000 of them to a millisecond:
            // 30000000 is stored as 3000 ms.
            if (is(Media, 3, VT_UI8))
                metadata.durationMs = static_cast<uint32>(value.uhVal.QuadPart / 10000);
            else if (is(Media, 4, VT_UI4))
                metadata.bitrate = value.ulVal;
            else if (is(Summary, 2, VT_LPWSTR))
                metadata.title = value.pwszVal ? value.pwszVal : L"";
            else if (is(Music, 2, VT_LPWSTR))
                metadata.artist = value.pwszVal ? value.pwszVal : L"";
            else if (is(Music, 4, VT_LPWSTR))
                metadata.album = value.pwszVal ? value.pwszVal : L"";
            else if (is(Music, 13, VT_LPWSTR))
                metadata.albumArtist = value.pwszVal ? value.pwszVal : L"";
            else if (is(Music, 5, VT_UI4))
                metadata.year = static_cast<uint32>(value.ulVal);
            else if (is(Music, 7, VT_UI4))
                metadata.trackNumber = static_cast<uint32>(value.ulVal);
        }
    }

    // With a table handed in, init() skips loadLibraries(), so no DLL is loaded and the encoder
    // list stays the one given here. With a null list, probeEncoder() reports that nothing can be
    // encoded. init() is still needed, as it calls MFStartup through the table.
    CMF::CMF(const MFFunctionTable& functions, EncoderListFunction encoderList)
        : m_functions(functions), m_encoderList(encoderList), m_givenFunctions(true)
    {
    }

    // The order matters: MFShutdown lives in one of the libraries freed below, so it has to run
    // while they are still loaded. It runs only when MFStartup succeeded, which keeps the two
    // calls paired.
    CMF::~CMF()
    {
        if (m_started && m_functions.MFShutdown)
        {
            m_functions.MFShutdown();
        }
        for (void* module : {m_mfplat, m_mfreadwrite, m_mf})
        {
            // A handle is null when its library was not loaded, as after a failure part of the way
            // through loadLibraries().
            if (module)
                ::FreeLibrary(static_cast<HMODULE>(module));
        }
    }

    // Has to succeed before the decoding, metadata and encoding methods do anything. Calling it
    // again after success does nothing, so MFStartup is not counted twice; after a failure it may
    // be called again and starts over.
    bool CMF::init()
    {
        if (m_initialised)
        {
            return true;
        }
        if (!m_givenFunctions && !loadLibraries())
        {
            return false;
        }
        if (!m_functions.MFStartup || FAILED(m_functions.MFStartup(StartupVersion, 0)))
        {
            Log(LogLevel::Fail, L"MFStartup が失敗しました。");
            return false;
        }
        // m_started tells the destructor that a shutdown is owed, while m_initialised opens the
        // other methods.
        m_started = true;
        m_initialised = true;
        return true;
    }

    // Stops at the first library or range that fails. Handles loaded up to then stay in their
    // members, where a later attempt reuses them and the destructor frees them.
    bool CMF::loadLibraries()
    {
        const struct
        {
            void** module;
            const wchar_t* name;
            const wchar_t* missing;
        } libraries[] = {
            {&m_mfplat, L"Mfplat.dll", L"Mfplat.dll が見つかりません。"},
            {&m_mf, L"Mf.dll", L"Mf.dll が見つかりません。"},
            {&m_mfreadwrite, L"Mfreadwrite.dll", L"Mfreadwrite.dll が見つかりません。"},
        };
        for (const auto& library : libraries)
        {
            // A handle left from an earlier attempt is kept, so each library is held once and the
            // single FreeLibrary in the destructor matches it.
            if (!*library.module)
                *library.module = LoadSystemLibrary(library.name);
            if (!*library.module)
            {
                Log(LogLevel::Fail, library.missing);
                return false;
            }
        }
        // The slot ranges follow the library that exports the names, which is why Mfplat.dll and
        // Mf.dll are each visited twice. Together 0-1, 2, 3-10, 11-18 and 19-21 cover all 22
        // slots; a new name must go into the range of the library that exports it.
        if (!Fetch(m_mfplat, m_functions, 0, 1))
        {
            Log(LogLevel::Fail, L"MFStartup / MFShutdown のロードに失敗しました。");
            return false;
        }
        if (!Fetch(m_mf, m_functions, 2, 2))
        {
            Log(LogLevel::Fail, L"Mf.dll からの関数のロードに失敗しました。");
            return false;
        }
        if (!Fetch(m_mfplat, m_functions, 3, 10))
        {
            Log(LogLevel::Fail, L"Mfplat.dll からの関数のロードに失敗しました。");
            return false;
        }
        if (!Fetch(m_mf, m_functions, 11, 18))
        {
            Log(LogLevel::Fail, L"Mf.dll からの関数のロードに失敗しました。");
            return false;
        }
        if (!Fetch(m_mfreadwrite, m_functions, 19, 21))
        {
            Log(LogLevel::Fail, L"Mfreadwrite.dll からの関数のロードに失敗しました。");
            return false;
        }
        // Optional: without it nothing is encoded.
        m_encoderList = reinterpret_cast<EncoderListFunction>(
            reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_mfplat), "MFTEnumEx")));
        return true;
    }

    // Copies the table as it stands, without asking whether init() has run, so it is of use only
    // after that. Pointers taken from loaded libraries go stale when this object is destroyed,
    // since the destructor unloads them.
    bool CMF::functions(MFFunctionTable* out)
    {
        if (!out)
        {
            return false;
        }
        *out = m_functions;
        return true;
    }

    // An empty wave stands for every failure here. Before init() it is returned without a log
    // line, since the table may not be filled yet.
    Wave CMF::decodeFile(const String& path)
    {
        if (!m_initialised)
        {
            return {};
        }
        ComPtr<IMFSourceReader> reader;
        if (FAILED(m_functions.MFCreateSourceReaderFromURL(path.c_str(), nullptr, reader.GetAddressOf())))
        {
            Log(LogLevel::Fail, L"fail: MFCreateSourceReaderFromURL");
            return {};
        }
        bool configured = false, read = false;
        Wave wave = DecodeSourceReader(m_functions, reader.Get(), configured, read);
        // Set-up and read failures share one message here. The wave needs no clearing, as
        // DecodeSourceReader has already emptied it.
        if (!configured || !read)
        {
            Log(LogLevel::Fail, L"fail: loadFile 対応していないオーディオファイル形式です");
        }
        return wave;
    }

    // Decodes from the caller's reader by wrapping it in a byte stream for Media Foundation. The
    // rest is the same path as decodeFile, but the order in which the local objects are destroyed
    // matters, because the stream works on a reader it does not own.
    Wave CMF::decodeReader(IReader& reader)
    {
        if (!m_initialised || !reader.isOpened())
        {
            return {};
        }
        // Handed over before the stream is made and started, so the entry points are in place by
        // the time a read is requested.
        ReaderStream::SetFunctions(m_functions.MFCreateAsyncResult, m_functions.MFInvokeCallback);
        // Made with one reference, which this pointer takes over.
        ComPtr<ReaderStream> stream;
        *stream.GetAddressOf() = new ReaderStream(reader);
        if (FAILED(stream->start()))
        {
            return {};
        }
        ComPtr<IMFByteStream> byteStream;
        if (FAILED(stream.As(&byteStream)))
        {
            return {};
        }
        // From here byteStream holds this function's only reference to the stream.
        stream.Reset();
        // The reader is the caller's only until this returns, but a source may let go of the
        // stream with a read still queued, which keeps the stream and its worker: closing it
        // once the source reader has gone drops such reads and waits for one in progress.
        struct CloseOnExit
        {
            // A plain pointer without a reference: byteStream is declared earlier and so outlives
            // this guard.
            IMFByteStream* stream;
            ~CloseOnExit() { stream->Close(); }
        } closeOnExit{byteStream.Get()};
        // Must stay declared after closeOnExit. Locals are destroyed in reverse order, so the
        // source reader is released first, then the stream is closed, then byteStream lets go of
        // it. The same order holds on the early returns below.
        ComPtr<IMFSourceReader> sourceReader;
        if (FAILED(m_functions.MFCreateSourceReaderFromByteStream(byteStream.Get(), nullptr, sourceReader.GetAddressOf())))
        {
            Log(LogLevel::Fail, L"fail: MFCreateSourceReaderFromByteStream");
            return {};
        }
        bool configured = false, read = false;
        Wave wave = DecodeSourceReader(m_functions, sourceReader.Get(), configured, read);
        // Unlike decodeFile, this tells an unsupported format from a read that broke off, so the
        // log shows which of the two happened.
        if (!configured)
        {
            Log(LogLevel::Fail, L"fail: configureAudioStream (対応していないオーディオフォーマットです)");
            return {};
        }
        if (!read)
        {
            Log(LogLevel::Fail, L"fail: decodeReader (音声を最後まで読めませんでした)");
        }
        return wave;
    }

    // none means that the file could not be opened or offers no property store. A file whose store
    // has no known tag still gives a value, with the fields left at their defaults.
    Optional<AudioMetadata> CMF::getMetadata(const String& path)
    {
        if (!m_initialised || path.empty())
        {
            return none;
        }
        ComPtr<IMFMediaSource> source;
        if (FAILED(mf::CreateMediaSource(m_functions, path, source.GetAddressOf())))
        {
            return none;
        }
        // The source runs threads of its own until it is shut down.
        struct ShutDownOnExit
        {
            // Holds no reference; source is declared before the guard and is released only after
            // the shutdown.
            IMFMediaSource* source;
            ~ShutDownOnExit() { source->Shutdown(); }
        } shutDownOnExit{source.Get()};

        // Declared after the guard, so the store is released before the source is shut down.
        ComPtr<IPropertyStore> store;
        if (FAILED(m_functions.MFGetService(source.Get(), MF_PROPERTY_HANDLER_SERVICE, __uuidof(IPropertyStore),
                                            reinterpret_cast<void**>(store.GetAddressOf()))))
        {
            return none;
        }
        DWORD count = 0;
        if (FAILED(store->GetCount(&count)))
        {
            return none;
        }
        AudioMetadata metadata;
        for (DWORD i = 0; i < count; ++i)
        {
            PROPERTYKEY key{};
            PROPVARIANT value;
            // A PROPVARIANT has to be initialised before it is handed out as an output, and again
            // for each property, since each round declares a fresh one.
            PropVariantInit(&value);
            if (FAILED(store->GetAt(i, &key)) || FAILED(store->GetValue(key, &value)))
            {
                // An unreadable property ends the walk but not the call: the tags gathered so far
                // are returned.
                break;
            }
            StoreProperty(metadata, key, value);
            // Frees what the value owns, such as the text of a title, so it must come after
            // StoreProperty has read it.
            PropVariantClear(&value);
        }
        return metadata;
    }

    // Answers from a cache with one entry per format, so the platform is probed at most once for
    // each of them by this object. A negative answer is kept as well.
    bool CMF::canEncode(AudioFormat format)
    {
        // AAC, WMA and MP3 map to entries 0, 1 and 2. Any other format gets -1 and is turned away
        // below, before the value could be used as an index.
        const int slot = format == AudioFormat::AAC ? 0 : format == AudioFormat::WMA ? 1 : format == AudioFormat::MP3 ? 2 : -1;
        if (!m_initialised || slot < 0)
        {
            return false;
        }
        // Reached only after init() has succeeded, so an answer given too early is not remembered.
        if (!m_canEncode[slot].hasValue())
        {
            m_canEncode[slot] = probeEncoder(format);
        }
        return *m_canEncode[slot];
    }

    // Called only through canEncode(), which lets just three formats pass; that is why whatever is
    // neither AAC nor WMA can be taken as MP3 here.
    bool CMF::probeEncoder(AudioFormat format)
    {
        const GUID& subtype = format == AudioFormat::AAC ? mf::SubtypeAAC : format == AudioFormat::WMA ? mf::SubtypeWMA9 : mf::SubtypeMP3;
        // A platform whose transcode API is only a stand-in (Wine's ends the process when called)
        // registers no encoder either: ask the encoder list first and call the transcode API only
        // when it names one.
        if (!m_encoderList)
        {
            return false;
        }
        const MFT_REGISTER_TYPE_INFO output = {MFMediaType_Audio, subtype};
        IMFActivate** activates = nullptr;
        UINT32 encoders = 0;
        // The null input type leaves the input open, so encoders are matched by their output
        // subtype alone. A failed call counts as no encoder.
        if (FAILED(m_encoderList(MFT_CATEGORY_AUDIO_ENCODER, mf::AudioOutputTypeFlags, nullptr, &output, &activates, &encoders)))
        {
            encoders = 0;
        }
        // The caller owns both the activation objects and the array that holds them: each object
        // is released first, then the array is freed. Only the number was of interest, so no
        // encoder is activated.
        for (UINT32 i = 0; i < encoders; ++i)
        {
            activates[i]->Release();
        }
        ::CoTaskMemFree(activates);
        if (encoders == 0)
        {
            return false;
        }
        ComPtr<IMFCollection> types;
        DWORD count = 0;
        // An encoder in the list is not enough: the transcode API must also offer at least one
        // output type for the subtype. The chain stops at the first failure, so types is used only
        // after it was filled.
        return SUCCEEDED(m_functions.MFTranscodeGetAudioOutputAvailableTypes(subtype, mf::AudioOutputTypeFlags, nullptr,
                                                                            types.GetAddressOf())) &&
               SUCCEEDED(types->GetElementCount(&count)) && count > 0;
    }

    // Checks what can be checked cheaply and leaves the work to EncodeThroughTranscoder, in the
    // form that derives its time limit from the wave. The first call for a format also pays for
    // the encoder probe.
    bool CMF::encode(const String& path, const Wave& wave, AudioFormat format, int32 aacIndex, int32 mp3Index)
    {
        // An empty wave is refused like an empty path, so no transcode is started for zero frames.
        if (!m_initialised || path.empty() || wave.isEmpty())
        {
            return false;
        }
        // The transcode API is only called on a platform that can encode the format.
        if (!canEncode(format))
        {
            Log(LogLevel::Fail, L"encode: この環境には " + String(format == AudioFormat::AAC ? L"AAC" : format == AudioFormat::WMA ? L"WMA" : L"MP3") +
                                    L" のエンコーダーがありません。");
            return false;
        }
        // The two indices are passed on unchecked. They are rows of the bit-rate tables, 0 to 3
        // for AAC and 0 to 13 for MP3, and the byte-rate lookups give 0 outside those ranges.
        return EncodeThroughTranscoder(m_functions, path, wave, format, aacIndex, mp3Index);
    }
}
