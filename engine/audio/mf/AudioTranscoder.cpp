// The audio encoder: a transcode profile for the target format and container, a transcode
// topology from the temporary WAV source into the destination, and a media session run until
// it has closed.
#include "engine/audio/mf/AudioTranscoder.hpp"
#include "engine/audio/mf/MFPlatform.hpp"

#include "engine/audio/Wave.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"

#include <algorithm>
#include <string>

namespace zarn
{
    namespace mf
    {
        HRESULT CreateMediaSource(const MFFunctionTable& functions, const String& path, IMFMediaSource** source)
        {
            *source = nullptr;
            ComPtr<IMFSourceResolver> resolver;
            HRESULT hr = functions.MFCreateSourceResolver(resolver.GetAddressOf());
            if (FAILED(hr))
            {
                Log(LogLevel::Fail, L"Failed: MFCreateSourceResolver()");
                return hr;
            }
            MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
            ComPtr<IUnknown> object;
            hr = resolver->CreateObjectFromURL(path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &type, object.GetAddressOf());
            if (FAILED(hr))
            {
                Log(LogLevel::Fail, L"Failed: CreateObjectFromURL()");
                return hr;
            }
            hr = object->QueryInterface(IID_PPV_ARGS(source));
            if (FAILED(hr))
            {
                Log(LogLevel::Fail, L"Failed: QueryInterface()");
            }
            return hr;
        }
    }

    namespace
    {
        using mf::ComPtr;

        constexpr uint32 AacBytesPerSecond[4] = {12000, 16000, 20000, 24000};
        constexpr uint32 Mp3KilobitsPerSecond[14] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

        constexpr MediaEventType EventTopologySet = 101;
        constexpr MediaEventType EventSessionClosed = 106;
        constexpr MediaEventType EventSessionEnded = 107;

        // The transcode profile-adjustment value that keeps the platform's default.
        constexpr UINT32 ProfileAdjustDefault = 0;

        // How long the clean-up of a failed run waits for the session to report that it closed.
        constexpr DWORD CloseWaitMilliseconds = 5000;

        // How often a running session is asked for its next event.
        constexpr DWORD EventPollMilliseconds = 5;

        // The part of the time limit that does not depend on the wave's length.
        constexpr uint32 BaseTimeLimitMilliseconds = 60000;

        class AudioTranscoder
        {
        public:
            AudioTranscoder(const MFFunctionTable& functions, uint32 timeLimitMilliseconds)
                : m_functions(functions), m_timeLimit(timeLimitMilliseconds)
            {
            }

            ~AudioTranscoder() { shutDown(); }

            AudioTranscoder(const AudioTranscoder&) = delete;
            AudioTranscoder& operator=(const AudioTranscoder&) = delete;

            bool run(const String& sourcePath, const String& destination, AudioFormat format, int32 aacIndex, int32 mp3Index)
            {
                if (!openFile(sourcePath))
                {
                    Log(LogLevel::Fail, L"OpenFile に失敗しました。");
                    return false;
                }
                switch (format)
                {
                case AudioFormat::MP3:
                    if (!configureOfferedOutput(mf::SubtypeMP3, L" MP3", mp3Index))
                    {
                        Log(LogLevel::Fail, L"configureAudioOutputMP3 に失敗しました。");
                        return false;
                    }
                    break;
                case AudioFormat::AAC:
                    if (!configureAudioOutputAAC(aacIndex))
                    {
                        Log(LogLevel::Fail, L"configureAudioOutputAAC に失敗しました。");
                        return false;
                    }
                    break;
                case AudioFormat::WMA:
                    if (!configureOfferedOutput(mf::SubtypeWMA9, L" WMA", -1))
                    {
                        Log(LogLevel::Fail, L"configureAudioOutputWMA に失敗しました。");
                        return false;
                    }
                    break;
                default:
                    return false;
                }
                if (!configureContainer(format))
                {
                    Log(LogLevel::Fail, L"configureContainer に失敗しました。");
                    return false;
                }
                if (!encodeToFile(destination))
                {
                    Log(LogLevel::Fail, L"encodeToFile に失敗しました。");
                    return false;
                }
                return true;
            }

        private:
            bool openFile(const String& sourcePath)
            {
                if (FAILED(mf::CreateMediaSource(m_functions, sourcePath, m_source.GetAddressOf())))
                {
                    Log(LogLevel::Fail, L"Failed: CreateMediaSource()");
                    return false;
                }
                if (FAILED(m_functions.MFCreateMediaSession(nullptr, m_session.GetAddressOf())))
                {
                    Log(LogLevel::Fail, L"Failed: MFCreateMediaSession()");
                    return false;
                }
                if (FAILED(m_functions.MFCreateTranscodeProfile(m_profile.GetAddressOf())))
                {
                    Log(LogLevel::Fail, L"Failed: MFCreateTranscodeProfile()");
                    return false;
                }
                return true;
            }

            // MP3 and WMA: the platform's first offered type, MP3 at the bit rate of mp3Index.
            bool configureOfferedOutput(const GUID& subtype, const wchar_t* suffix, int32 mp3Index)
            {
                const auto fail = [suffix](const wchar_t* text) {
                    Log(LogLevel::Fail, String(text) + suffix);
                    return false;
                };
                ComPtr<IMFCollection> offered;
                if (FAILED(m_functions.MFTranscodeGetAudioOutputAvailableTypes(subtype, mf::AudioOutputTypeFlags, nullptr,
                                                                               offered.GetAddressOf())))
                    return fail(L"Failed: MFTranscodeGetAudioOutputAvailableTypes()");
                DWORD count = 0;
                if (FAILED(offered->GetElementCount(&count)) || count == 0)
                    return fail(L"Failed: GetElementCount()");
                ComPtr<IUnknown> element;
                if (FAILED(offered->GetElement(0, element.GetAddressOf())))
                    return fail(L"Failed: GetElement()");
                ComPtr<IMFMediaType> type;
                if (FAILED(element.As(&type)))
                    return fail(L"Failed: QueryInterface()");
                ComPtr<IMFAttributes> attributes;
                if (FAILED(m_functions.MFCreateAttributes(attributes.GetAddressOf(), 0)))
                    return fail(L"Failed: MFCreateAttributes()");
                if (FAILED(type->CopyAllItems(attributes.Get())))
                    return fail(L"Failed: CopyAllItems()");
                if (subtype == mf::SubtypeMP3)
                {
                    const uint32 bytesPerSecond = Mp3AverageBytesPerSecond(mp3Index);
                    if (bytesPerSecond == 0 || FAILED(attributes->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytesPerSecond)))
                        return fail(L"Failed: CopyAllItems()");
                }
                return SUCCEEDED(m_profile->SetAudioAttributes(attributes.Get()));
            }

            bool configureAudioOutputAAC(int32 aacIndex)
            {
                const uint32 bytesPerSecond = AacAverageBytesPerSecond(aacIndex);
                ComPtr<IMFAttributes> attributes;
                if (bytesPerSecond == 0 || FAILED(m_functions.MFCreateAttributes(attributes.GetAddressOf(), 7)))
                    return false;
                return SUCCEEDED(attributes->SetGUID(MF_MT_SUBTYPE, mf::SubtypeAAC)) &&
                       SUCCEEDED(attributes->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)) &&
                       SUCCEEDED(attributes->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 44100)) &&
                       SUCCEEDED(attributes->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2)) &&
                       SUCCEEDED(attributes->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytesPerSecond)) &&
                       SUCCEEDED(attributes->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1)) &&
                       SUCCEEDED(attributes->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0x29)) &&
                       SUCCEEDED(m_profile->SetAudioAttributes(attributes.Get()));
            }

            bool configureContainer(AudioFormat format)
            {
                const GUID& container = format == AudioFormat::MP3   ? mf::ContainerMP3
                                        : format == AudioFormat::AAC ? mf::ContainerMPEG4
                                                                     : mf::ContainerASF;
                ComPtr<IMFAttributes> attributes;
                if (FAILED(m_functions.MFCreateAttributes(attributes.GetAddressOf(), 1)))
                {
                    Log(LogLevel::Fail, L"Failed: MFCreateAttributes()");
                    return false;
                }
                if (FAILED(attributes->SetGUID(MF_TRANSCODE_CONTAINERTYPE, container)))
                {
                    Log(LogLevel::Fail, L"Failed: SetGUID()");
                    return false;
                }
                if (FAILED(attributes->SetUINT32(MF_TRANSCODE_ADJUST_PROFILE, ProfileAdjustDefault)))
                {
                    Log(LogLevel::Fail, L"Failed: SetUINT32()");
                    return false;
                }
                return SUCCEEDED(m_profile->SetContainerAttributes(attributes.Get()));
            }

            bool encodeToFile(const String& destination)
            {
                if (destination.empty())
                {
                    return false;
                }
                m_topology.Reset();
                if (FAILED(m_functions.MFCreateTranscodeTopology(m_source.Get(), destination.c_str(), m_profile.Get(),
                                                                 m_topology.GetAddressOf())))
                {
                    Log(LogLevel::Fail, L"Failed: MFCreateTranscodeTopology()");
                    return false;
                }
                if (FAILED(m_session->SetTopology(0, m_topology.Get())))
                {
                    Log(LogLevel::Fail, L"Failed: SetTopology()");
                    return false;
                }
                return SUCCEEDED(runSession());
            }

            // A session that stops sending events would keep a blocking wait for ever: events are
            // fetched without waiting until the time limit has passed.
            HRESULT runSession()
            {
                const ULONGLONG deadline = ::GetTickCount64() + m_timeLimit;
                for (;;)
                {
                    ComPtr<IMFMediaEvent> event;
                    HRESULT hr = m_session->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf());
                    if (hr == MF_E_NO_EVENTS_AVAILABLE)
                    {
                        if (::GetTickCount64() >= deadline)
                        {
                            Log(LogLevel::Fail, L"runSession: セッションが " + std::to_wstring(m_timeLimit) +
                                                    L" ミリ秒以内に終わりませんでした。");
                            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
                        }
                        ::Sleep(EventPollMilliseconds);
                        continue;
                    }
                    MediaEventType type = MEUnknown;
                    HRESULT status = S_OK;
                    if (SUCCEEDED(hr))
                        hr = event->GetType(&type);
                    if (SUCCEEDED(hr))
                        hr = event->GetStatus(&status);
                    if (FAILED(hr))
                        return hr;
                    if (FAILED(status))
                        return status;
                    if (type == EventTopologySet)
                    {
                        PROPVARIANT start;
                        PropVariantInit(&start);
                        hr = m_session->Start(&GUID_NULL, &start);
                        if (FAILED(hr))
                        {
                            Log(LogLevel::Fail, L"Failed to start the session...");
                            return hr;
                        }
                        m_started = true;
                    }
                    else if (type == EventSessionEnded)
                    {
                        hr = m_session->Close();
                        if (FAILED(hr))
                            return hr;
                    }
                    else if (type == EventSessionClosed)
                    {
                        m_closed = true;
                        return S_OK;
                    }
                }
            }

            // A started session that has not closed is closed (waiting a while for its closed
            // event); then the source and the session are shut down, and everything released.
            void shutDown()
            {
                if (m_session && m_started && !m_closed && SUCCEEDED(m_session->Close()))
                {
                    const ULONGLONG deadline = ::GetTickCount64() + CloseWaitMilliseconds;
                    while (::GetTickCount64() < deadline)
                    {
                        ComPtr<IMFMediaEvent> event;
                        const HRESULT hr = m_session->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf());
                        MediaEventType type = MEUnknown;
                        if (hr == MF_E_NO_EVENTS_AVAILABLE)
                        {
                            ::Sleep(5);
                            continue;
                        }
                        if (FAILED(hr) || FAILED(event->GetType(&type)) || type == EventSessionClosed)
                            break;
                    }
                }
                if (m_source)
                    m_source->Shutdown();
                if (m_session)
                    m_session->Shutdown();
                m_profile.Reset();
                m_topology.Reset();
                m_source.Reset();
                m_session.Reset();
            }

            const MFFunctionTable& m_functions;
            const uint32 m_timeLimit;
            ComPtr<IMFMediaSession> m_session;
            ComPtr<IMFMediaSource> m_source;
            ComPtr<IMFTopology> m_topology;
            ComPtr<IMFTranscodeProfile> m_profile;
            bool m_started = false;
            bool m_closed = false;
        };
    }

    uint32 AacAverageBytesPerSecond(int32 row)
    {
        return row >= 0 && row < 4 ? AacBytesPerSecond[row] : 0;
    }

    uint32 Mp3AverageBytesPerSecond(int32 row)
    {
        return row >= 0 && row < 14 ? Mp3KilobitsPerSecond[row] / 8 * 1000 : 0;
    }

    uint32 TranscodeTimeLimitMilliseconds(const Wave& wave)
    {
        const uint64 length = wave.samplingRate() > 0 ? uint64(wave.size()) * 1000 / wave.samplingRate() : 0;
        return uint32(std::min<uint64>(BaseTimeLimitMilliseconds + length, 0xFFFFFFF0u));
    }

    bool TranscodeFile(const MFFunctionTable& functions, const String& sourcePath, const String& destination,
                       AudioFormat format, int32 aacIndex, int32 mp3Index, uint32 timeLimitMilliseconds)
    {
        AudioTranscoder transcoder(functions, timeLimitMilliseconds);
        return transcoder.run(sourcePath, destination, format, aacIndex, mp3Index);
    }

    bool EncodeThroughTranscoder(const MFFunctionTable& functions, const String& path, const Wave& wave,
                                 AudioFormat format, int32 aacIndex, int32 mp3Index)
    {
        return EncodeThroughTranscoder(functions, path, wave, format, aacIndex, mp3Index, TranscodeTimeLimitMilliseconds(wave));
    }

    bool EncodeThroughTranscoder(const MFFunctionTable& functions, const String& path, const Wave& wave,
                                 AudioFormat format, int32 aacIndex, int32 mp3Index, uint32 timeLimitMilliseconds)
    {
        // The empty file reserves the name until the end, so that no other call takes it.
        const String reserved = FileSystem::UniqueTempFilePath();
        if (reserved.empty())
        {
            Log(LogLevel::Fail, L"encode: 一時ファイルを作成できませんでした。");
            return false;
        }
        const String temporary = reserved + L".wav";
        bool written = wave.save(temporary, AudioFormat::WAVE);
        bool result = false;
        if (written)
        {
            FileSystem::CreateParentDirectories(path);
            // The session has let go of the part file when the transcode returns.
            const String part = PartFilePath(path);
            result = TranscodeFile(functions, temporary, part, format, aacIndex, mp3Index, timeLimitMilliseconds);
            if (result)
                result = ReplaceWithPartFile(path);
            else if (FileSystem::IsFile(part))
                FileSystem::Remove(part);
        }
        FileSystem::Remove(temporary);
        FileSystem::Remove(reserved);
        return result;
    }
}
