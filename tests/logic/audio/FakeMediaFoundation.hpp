/*
 * Lets a test run Media Foundation code against scripted objects and look afterwards at what was
 * done to them. The pointers from table() lead to static functions that work on the live
 * FakeMediaFoundation through s_current, except the two for asynchronous results, which are the
 * platform's. A test sets result codes, the session's script or the reader's samples first, runs
 * the code under test, then reads the counters and recorded arguments. Session, source, profile
 * and reader are made once and handed out again at each request, so their state carries over
 * between requests within one instance.
 */
#pragma once
// Stand-ins for the Media Foundation objects the component and the encoder reach through their
// entry-point table: a source resolver and media source, a media session that plays a script of
// events, a transcode profile, a source reader delivering chosen PCM data, a property store and
// the base of a completion callback.
// Attribute stores, media types, collections, samples and events are the platform's own (mfplat).
// The table's functions reach the one FakeMediaFoundation alive at the time.

#include "engine/audio/mf/MFPlatform.hpp"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/mf/MFFunctionTable.hpp"

namespace zarn::test
{
    using Microsoft::WRL::ComPtr;

    // Takes over the one reference a new object is made with (the toolchain's ComPtr::Attach adds one).
    template <class T>
    ComPtr<T> Adopt(T* object)
    {
        // The object already counts one reference, so its pointer is written straight into the
        // empty owner without AddRef. A plain assignment would raise the count to 2, and the
        // object would never reach its last release.
        ComPtr<T> owner;
        *owner.GetAddressOf() = object;
        return owner;
    }

    // Reference counting of the stand-ins; an object is deleted at its last release, and the
    // test keeps one reference to watch what the code under test did with it.
    template <class... Interfaces>
    class FakeCom : public Interfaces...
    {
    public:
        virtual ~FakeCom() = default;
        STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
        STDMETHODIMP_(ULONG) Release() override
        {
            // The new count is kept in a local because no member may be touched after the delete.
            // The atomic decrement lets only one of several releasing threads see zero.
            const ULONG left = --references;
            if (left == 0)
                delete this;
            return left;
        }
        // Starts at 1 for the creator, which is the reference Adopt takes over.
        std::atomic<ULONG> references{1};
    };

    // A completion callback with no parameters of its own; what Invoke does is the test's.
    class FakeAsyncCallback : public FakeCom<IMFAsyncCallback>
    {
    public:
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFAsyncCallback))
            {
                *out = static_cast<IMFAsyncCallback*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // For this method E_NOTIMPL is an accepted answer and means default behaviour.
        STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    };

    // What matters about the source is which object it is and how often it was shut down. The
    // remaining IMFMediaSource methods answer E_NOTIMPL, so code that comes to rely on one gets a
    // failure and not invented data.
    class FakeMediaSource : public FakeCom<IMFMediaSource>
    {
    public:
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            // IMFMediaSource derives from IMFMediaEventGenerator, so the same pointer serves both
            // interfaces.
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFMediaSource) || iid == __uuidof(IMFMediaEventGenerator))
            {
                *out = static_cast<IMFMediaSource*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP GetEvent(DWORD, IMFMediaEvent**) override { return E_NOTIMPL; }
        STDMETHODIMP BeginGetEvent(IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
        STDMETHODIMP EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override { return E_NOTIMPL; }
        STDMETHODIMP QueueEvent(MediaEventType, REFGUID, HRESULT, const PROPVARIANT*) override { return E_NOTIMPL; }
        STDMETHODIMP GetCharacteristics(DWORD*) override { return E_NOTIMPL; }
        STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor**) override { return E_NOTIMPL; }
        STDMETHODIMP Start(IMFPresentationDescriptor*, const GUID*, const PROPVARIANT*) override { return E_NOTIMPL; }
        STDMETHODIMP Stop() override { return E_NOTIMPL; }
        STDMETHODIMP Pause() override { return E_NOTIMPL; }
        STDMETHODIMP Shutdown() override
        {
            // Counted and not just flagged, so that a test can tell one shutdown from two.
            ++shutdowns;
            return S_OK;
        }
        int shutdowns = 0;
    };

    // Only the synchronous opening by URL works; the function given at construction decides what
    // is opened and with which result.
    class FakeSourceResolver final : public FakeCom<IMFSourceResolver>
    {
    public:
        // On success create has to store an object with a reference of its own for the caller,
        // since CreateObjectFromURL passes the pointer on without AddRef.
        explicit FakeSourceResolver(std::function<HRESULT(const wchar_t* url, IUnknown** object)> create)
            : m_create(std::move(create)) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSourceResolver))
            {
                *out = static_cast<IMFSourceResolver*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP CreateObjectFromURL(LPCWSTR url, DWORD flags, IPropertyStore*, MF_OBJECT_TYPE* type, IUnknown** object) override
        {
            // A caller that does not ask for a media source is turned away before create runs, so
            // such a call leaves no trace in what create records.
            if (!(flags & MF_RESOLUTION_MEDIASOURCE))
                return E_INVALIDARG;
            *type = MF_OBJECT_MEDIASOURCE;
            return m_create(url, object);
        }
        STDMETHODIMP CreateObjectFromByteStream(IMFByteStream*, LPCWSTR, DWORD, IPropertyStore*, MF_OBJECT_TYPE*, IUnknown**) override { return E_NOTIMPL; }
        STDMETHODIMP BeginCreateObjectFromURL(LPCWSTR, DWORD, IPropertyStore*, IUnknown**, IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
        STDMETHODIMP EndCreateObjectFromURL(IMFAsyncResult*, MF_OBJECT_TYPE*, IUnknown**) override { return E_NOTIMPL; }
        STDMETHODIMP BeginCreateObjectFromByteStream(IMFByteStream*, LPCWSTR, DWORD, IPropertyStore*, IUnknown**, IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
        STDMETHODIMP EndCreateObjectFromByteStream(IMFAsyncResult*, MF_OBJECT_TYPE*, IUnknown**) override { return E_NOTIMPL; }
        STDMETHODIMP CancelObjectCreation(IUnknown*) override { return E_NOTIMPL; }

    private:
        std::function<HRESULT(const wchar_t*, IUnknown**)> m_create;
    };

    // A session whose events follow a script: SetTopology queues "topology set", Start queues
    // the script's events, Close queues "closed". A blocking GetEvent with nothing queued would
    // wait for ever on the platform: here it marks waitedForever and fails, so that the test
    // ends and can tell.
    class FakeMediaSession final : public FakeCom<IMFMediaSession>
    {
    public:
        // The status travels inside the event and is separate from GetEvent's own result: for
        // {MESessionEnded, E_FAIL} GetEvent can succeed while the event's GetStatus reports
        // E_FAIL.
        struct Event
        {
            MediaEventType type;
            HRESULT status;
        };

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFMediaSession) || iid == __uuidof(IMFMediaEventGenerator))
            {
                *out = static_cast<IMFMediaSession*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override
        {
            if (m_queue.empty())
            {
                // A caller that polls gets the ordinary "nothing yet" answer, and waitedForever
                // stays as it was.
                if (flags & MF_EVENT_FLAG_NO_WAIT)
                    return MF_E_NO_EVENTS_AVAILABLE;
                waitedForever = true;
                return MF_E_SHUTDOWN;
            }
            // Copied before the pop, because a reference to the front element would dangle
            // afterwards.
            const Event next = m_queue.front();
            m_queue.pop_front();
            return MFCreateMediaEvent(next.type, GUID_NULL, next.status, nullptr, event);
        }
        STDMETHODIMP BeginGetEvent(IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
        STDMETHODIMP EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override { return E_NOTIMPL; }
        STDMETHODIMP QueueEvent(MediaEventType, REFGUID, HRESULT, const PROPVARIANT*) override { return E_NOTIMPL; }
        STDMETHODIMP SetTopology(DWORD, IMFTopology* topology) override
        {
            // Counted before the null check, so a refused call shows in the counter too.
            ++setTopologies;
            if (!topology)
                return E_POINTER;
            // The event is queued whatever setTopologyResult holds, so a failure set there reaches
            // the caller through the return value alone.
            m_queue.push_back({MESessionTopologySet, S_OK});
            return setTopologyResult;
        }
        STDMETHODIMP ClearTopologies() override { return E_NOTIMPL; }
        STDMETHODIMP Start(const GUID* format, const PROPVARIANT* position) override
        {
            ++starts;
            // An existing GUID_NULL format together with a VT_EMPTY position is how a session is
            // told to start from its current position; a null pointer for either gives false.
            startedFromCurrent = format && *format == GUID_NULL && position && position->vt == VT_EMPTY;
            // The script goes behind events not yet read: after SetTopology and Start the default
            // order is topology set, started, ended. A second Start queues the script again.
            m_queue.insert(m_queue.end(), script.begin(), script.end());
            return S_OK;
        }
        STDMETHODIMP Pause() override { return E_NOTIMPL; }
        STDMETHODIMP Stop() override { return E_NOTIMPL; }
        STDMETHODIMP Close() override
        {
            ++closes;
            // "Closed" also waits its turn, so code looking for it has to read past any events
            // left over from the script.
            m_queue.push_back({MESessionClosed, S_OK});
            return S_OK;
        }
        STDMETHODIMP Shutdown() override
        {
            ++shutdowns;
            // Records the order of the calls at this moment: a Close that comes after the Shutdown
            // leaves it false. Whether the closed event was read is not looked at.
            shutDownAfterClose = closes > 0;
            return S_OK;
        }
        STDMETHODIMP GetClock(IMFClock**) override { return E_NOTIMPL; }
        STDMETHODIMP GetSessionCapabilities(DWORD*) override { return E_NOTIMPL; }
        STDMETHODIMP GetFullTopology(DWORD, TOPOID, IMFTopology**) override { return E_NOTIMPL; }

        // Queued by Start: by default the session starts and ends.
        std::vector<Event> script{{MESessionStarted, S_OK}, {MESessionEnded, S_OK}};
        // Returned for a non-null topology only; a null one gets E_POINTER whatever is set here.
        HRESULT setTopologyResult = S_OK;
        int setTopologies = 0, starts = 0, closes = 0, shutdowns = 0;
        bool startedFromCurrent = false, shutDownAfterClose = false, waitedForever = false;

    private:
        std::deque<Event> m_queue;
    };

    // Keeps the very attribute stores it is given, not copies, so a test sees what the code under
    // test wrote, including changes made after the Set call.
    class FakeTranscodeProfile final : public FakeCom<IMFTranscodeProfile>
    {
    public:
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFTranscodeProfile))
            {
                *out = static_cast<IMFTranscodeProfile*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP SetAudioAttributes(IMFAttributes* attributes) override
        {
            audio = attributes;
            return S_OK;
        }
        // CopyTo adds a reference for the caller, so the profile keeps its own store when the
        // caller releases.
        STDMETHODIMP GetAudioAttributes(IMFAttributes** attributes) override { return audio.CopyTo(attributes); }
        STDMETHODIMP SetVideoAttributes(IMFAttributes*) override { return E_NOTIMPL; }
        STDMETHODIMP GetVideoAttributes(IMFAttributes**) override { return E_NOTIMPL; }
        STDMETHODIMP SetContainerAttributes(IMFAttributes* attributes) override
        {
            container = attributes;
            return S_OK;
        }
        STDMETHODIMP GetContainerAttributes(IMFAttributes** attributes) override { return container.CopyTo(attributes); }

        ComPtr<IMFAttributes> audio;
        ComPtr<IMFAttributes> container;
    };

    // A reader of one audio stream whose decoded type carries the chosen attributes (0: absent)
    // and whose samples hold the chosen bytes, then end of stream. The sample at typeChangeAt
    // comes flagged as the first of a new decoded type, the changed one.
    class FakeSourceReader final : public FakeCom<IMFSourceReader>
    {
    public:
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSourceReader))
            {
                *out = static_cast<IMFSourceReader*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP GetStreamSelection(DWORD, BOOL*) override { return E_NOTIMPL; }
        STDMETHODIMP SetStreamSelection(DWORD, BOOL) override { return S_OK; }
        STDMETHODIMP GetNativeMediaType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
        // Each call builds a new type from the current fields. A type fetched before a format
        // change keeps the old values, so the caller has to ask again after the change flag.
        STDMETHODIMP GetCurrentMediaType(DWORD, IMFMediaType** type) override
        {
            ComPtr<IMFMediaType> made;
            MFCreateMediaType(made.GetAddressOf());
            made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
            made->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
            const std::pair<const GUID*, UINT32> values[] = {{&MF_MT_AUDIO_NUM_CHANNELS, channels},
                                                              {&MF_MT_AUDIO_SAMPLES_PER_SECOND, rate},
                                                              {&MF_MT_AUDIO_BITS_PER_SAMPLE, bits}};
            // A zero leaves the attribute out, so that reading it fails instead of yielding 0;
            // with bits = 0 the type still has channels and rate but no sample size.
            for (const auto& [key, value] : values)
                if (value != 0)
                    made->SetUINT32(*key, value);
            *type = made.Detach();
            return S_OK;
        }
        // The requested type is accepted but ignored: GetCurrentMediaType goes on reporting the
        // fields set by the test, which allows a format other than the one asked for.
        STDMETHODIMP SetCurrentMediaType(DWORD, DWORD*, IMFMediaType*) override { return S_OK; }
        STDMETHODIMP SetCurrentPosition(REFGUID, REFPROPVARIANT) override { return E_NOTIMPL; }
        // The four output pointers are written at once without a null check, so the caller has to
        // pass them all.
        STDMETHODIMP ReadSample(DWORD, DWORD, DWORD* index, DWORD* flags, LONGLONG* timestamp, IMFSample** sample) override
        {
            *index = 0;
            *timestamp = 0;
            *sample = nullptr;
            *flags = 0;
            // The end is a success with a flag and no sample. m_next stays put, so further reads
            // give the same answer.
            if (m_next >= samples.size())
            {
                *flags = MF_SOURCE_READERF_ENDOFSTREAM;
                return S_OK;
            }
            // The fields change before the flagged sample is returned, so asking for the type on
            // seeing the flag already gives the new one. With typeChangeAt = 1 the first sample
            // has the old format and the second comes flagged, carrying data in the new format. An
            // index at or past the number of samples never takes effect.
            if (m_next == typeChangeAt)
            {
                *flags = MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED;
                channels = changed.channels;
                rate = changed.rate;
                bits = changed.bits;
            }
            const std::vector<BYTE>& bytes = samples[m_next++];
            ComPtr<IMFMediaBuffer> buffer;
            ComPtr<IMFSample> made;
            BYTE* data = nullptr;
            MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), buffer.GetAddressOf());
            buffer->Lock(&data, nullptr, nullptr);
            std::copy(bytes.begin(), bytes.end(), data);
            buffer->Unlock();
            // A new memory buffer has a current length of 0, so without this line the sample would
            // look empty despite the copied bytes.
            buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
            MFCreateSample(made.GetAddressOf());
            // The sample takes its own reference to the buffer, so the local one may end with this
            // call.
            made->AddBuffer(buffer.Get());
            *sample = made.Detach();
            return S_OK;
        }
        STDMETHODIMP Flush(DWORD) override { return E_NOTIMPL; }
        STDMETHODIMP GetServiceForStream(DWORD, REFGUID, REFIID, LPVOID*) override { return E_NOTIMPL; }
        STDMETHODIMP GetPresentationAttribute(DWORD, REFGUID, PROPVARIANT*) override { return E_NOTIMPL; }

        UINT32 channels = 2, rate = 44100, bits = 16;
        std::vector<std::vector<BYTE>> samples;
        size_t typeChangeAt = SIZE_MAX;
        struct
        {
            UINT32 channels, rate, bits;
        } changed{2, 44100, 16};

    private:
        // There is no way back to the start: a reader opened twice through the table goes on where
        // the first use stopped, and its samples can be read once.
        size_t m_next = 0;
    };

    // Properties as a file's property handler would give them.
    class FakePropertyStore final : public FakeCom<IPropertyStore>
    {
    public:
        // The store owns what value points to. Copying an Entry copies only the pointer, so the
        // local entries in the add functions must not be cleared after they are pushed.
        struct Entry
        {
            PROPERTYKEY key;
            PROPVARIANT value;
        };
        ~FakePropertyStore() override
        {
            // Frees the strings made by addText; numbers hold no memory of their own.
            for (Entry& entry : entries)
                PropVariantClear(&entry.value);
        }
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IPropertyStore))
            {
                *out = static_cast<IPropertyStore*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP GetCount(DWORD* count) override
        {
            *count = static_cast<DWORD>(entries.size());
            return S_OK;
        }
        STDMETHODIMP GetAt(DWORD index, PROPERTYKEY* key) override
        {
            // Only failFrom limits the index, so callers have to stay below GetCount. With four
            // entries and failFrom = 2 the count is still 4, while indexes 0 and 1 succeed and 2
            // and 3 fail.
            if (index >= failFrom)
                return E_FAIL;
            *key = entries[index].key;
            return S_OK;
        }
        STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
        {
            // The first entry with the key wins, so a duplicate added later is never returned by
            // this method. PropVariantCopy duplicates strings, which lets the caller clear its
            // value without harming the store.
            for (const Entry& entry : entries)
                if (entry.key.fmtid == key.fmtid && entry.key.pid == key.pid)
                    return PropVariantCopy(value, &entry.value);
            return E_FAIL;
        }
        STDMETHODIMP SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
        STDMETHODIMP Commit() override { return E_NOTIMPL; }

        void addNumber(const GUID& group, DWORD id, UINT32 number)
        {
            // The empty braces zero the whole PROPVARIANT before the type and the number are set.
            Entry entry{{group, id}, {}};
            entry.value.vt = VT_UI4;
            entry.value.ulVal = number;
            entries.push_back(entry);
        }
        void addLong(const GUID& group, DWORD id, ULONGLONG number)
        {
            Entry entry{{group, id}, {}};
            entry.value.vt = VT_UI8;
            entry.value.uhVal.QuadPart = number;
            entries.push_back(entry);
        }
        void addText(const GUID& group, DWORD id, const wchar_t* text)
        {
            Entry entry{{group, id}, {}};
            // The terminator is counted in: "abc" takes 4 characters, which is 8 bytes with
            // Windows' 2-byte wchar_t.
            const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
            entry.value.vt = VT_LPWSTR;
            // Has to come from CoTaskMemAlloc, because PropVariantClear in the destructor frees it
            // with the matching function.
            entry.value.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
            std::memcpy(entry.value.pwszVal, text, bytes);
            entries.push_back(entry);
        }

        std::vector<Entry> entries;
        // GetAt fails from this index on.
        DWORD failFrom = 0xFFFFFFFF;
    };

    // The entry-point table over the stand-ins; only one instance lives at a time.
    class FakeMediaFoundation
    {
    public:
        FakeMediaFoundation()
        {
            // The static functions reach the test's state only through this pointer. A second
            // instance would take it over and leave it null when destroyed, even with the first
            // still alive.
            s_current = this;
            // Each member holds the one reference from creation, so the object outlives the
            // releases of the code under test, and a count back at 1 means that its references
            // were balanced.
            session = Adopt(new FakeMediaSession());
            source = Adopt(new FakeMediaSource());
            profile = Adopt(new FakeTranscodeProfile());
            reader = Adopt(new FakeSourceReader());
            // A real media type without attributes; the test fills in what the platform is to
            // offer.
            MFCreateMediaType(offeredType.GetAddressOf());
        }
        // From here on the table's functions that use s_current must not be called, as they would
        // go through a null pointer.
        ~FakeMediaFoundation() { s_current = nullptr; }
        FakeMediaFoundation(const FakeMediaFoundation&) = delete;
        FakeMediaFoundation& operator=(const FakeMediaFoundation&) = delete;

        // The pointers carry no link to this object: a copied table may outlive it but can be used
        // only while an instance is alive.
        MFFunctionTable table() const
        {
            MFFunctionTable t;
            t.MFStartup = &Startup;
            t.MFShutdown = &Shutdown;
            t.MFCreateSourceResolver = &CreateSourceResolver;
            t.MFCreateAttributes = &CreateAttributes;
            t.MFCreateMediaType = &CreateMediaType;
            t.MFCreateMediaSession = &CreateMediaSession;
            t.MFCreateTranscodeProfile = &CreateTranscodeProfile;
            t.MFTranscodeGetAudioOutputAvailableTypes = &GetAudioOutputAvailableTypes;
            t.MFCreateTranscodeTopology = &CreateTranscodeTopology;
            t.MFCreateSourceReaderFromURL = &CreateSourceReaderFromURL;
            t.MFCreateSourceReaderFromByteStream = &CreateSourceReaderFromByteStream;
            // The byte stream's asynchronous results are the platform's own.
            t.MFCreateAsyncResult = &MFCreateAsyncResult;
            t.MFInvokeCallback = &MFInvokeCallback;
            t.MFGetService = &GetService;
            return t;
        }

        ComPtr<FakeMediaSession> session;
        ComPtr<FakeMediaSource> source;
        ComPtr<FakeTranscodeProfile> profile;
        ComPtr<FakeSourceReader> reader;
        // The source's property store; none: the service is missing.
        ComPtr<FakePropertyStore> store;
        // The first type the platform offers for MP3 and WMA (offered unless offerType is false).
        ComPtr<IMFMediaType> offeredType;
        bool offerType = true;

        // The resolver, offered and topology results count only when they are failures; another
        // success code has no effect. startupResult is returned exactly as set.
        HRESULT startupResult = S_OK, resolverResult = S_OK, offeredResult = S_OK, topologyResult = S_OK;
        // Written to the topology's output path when the topology is made, as the platform's
        // file sink begins its file; nothing when empty.
        std::string topologyWrites;
        std::function<void(const std::wstring& url)> onOpen;
        // Called with the byte stream a source reader is made from (the reader does not keep it).
        std::function<void(IMFByteStream* stream)> onByteStream;

        int startups = 0, shutdowns = 0;
        ULONG startupVersion = 0;
        // startupFlags begins with all bits set, so that recorded flags of 0 can be told from a
        // Startup that was never called.
        DWORD startupFlags = 0xFFFFFFFF, askedFlags = 0;
        GUID askedSubtype = GUID_NULL;
        std::vector<UINT32> attributeHints;
        // Filled by the source resolver and by readers made from a URL alike, in the order of the
        // calls.
        std::vector<std::wstring> openedUrls;
        std::wstring topologyPath;
        bool topologyFromOurs = false;

    private:
        static HRESULT WINAPI Startup(ULONG version, DWORD flags)
        {
            // The call is recorded even when startupResult is a failure, so a test can check that
            // a failed startup is not followed by a shutdown.
            ++s_current->startups;
            s_current->startupVersion = version;
            s_current->startupFlags = flags;
            return s_current->startupResult;
        }
        static HRESULT WINAPI Shutdown()
        {
            ++s_current->shutdowns;
            return S_OK;
        }
        static HRESULT WINAPI CreateSourceResolver(IMFSourceResolver** out)
        {
            if (FAILED(s_current->resolverResult))
                return s_current->resolverResult;
            *out = new FakeSourceResolver([](const wchar_t* url, IUnknown** object) {
                // The URL is recorded before onOpen runs, so the callback already finds it in
                // openedUrls.
                s_current->openedUrls.push_back(url);
                if (s_current->onOpen)
                    s_current->onOpen(url);
                // CopyTo to another interface type goes through the source's QueryInterface, which
                // adds the reference the caller has to release.
                return s_current->source.CopyTo(object);
            });
            return S_OK;
        }
        static HRESULT WINAPI CreateAttributes(IMFAttributes** out, UINT32 hint)
        {
            s_current->attributeHints.push_back(hint);
            return MFCreateAttributes(out, hint);
        }
        static HRESULT WINAPI CreateMediaType(IMFMediaType** out) { return MFCreateMediaType(out); }
        // The same session is given each time, so a second request would share its event queue and
        // counters.
        static HRESULT WINAPI CreateMediaSession(IMFAttributes*, IMFMediaSession** out) { return s_current->session.CopyTo(out); }
        static HRESULT WINAPI CreateTranscodeProfile(IMFTranscodeProfile** out) { return s_current->profile.CopyTo(out); }
        static HRESULT WINAPI GetAudioOutputAvailableTypes(REFGUID subtype, DWORD flags, IMFAttributes*, IMFCollection** out)
        {
            s_current->askedSubtype = subtype;
            s_current->askedFlags = flags;
            if (FAILED(s_current->offeredResult))
                return s_current->offeredResult;
            ComPtr<IMFCollection> collection;
            MFCreateCollection(collection.GetAddressOf());
            // With offerType false the call succeeds with an empty collection, a different case
            // from the failure set by offeredResult.
            if (s_current->offerType)
                collection->AddElement(s_current->offeredType.Get());
            *out = collection.Detach();
            return S_OK;
        }
        static HRESULT WINAPI CreateTranscodeTopology(IMFMediaSource* from, LPCWSTR path, IMFTranscodeProfile* with, IMFTopology** out)
        {
            // Path and objects are recorded before topologyResult is checked, so they can be
            // examined after a failure too.
            s_current->topologyPath = path;
            s_current->topologyFromOurs = from == s_current->source.Get() && with == s_current->profile.Get();
            if (FAILED(s_current->topologyResult))
                return s_current->topologyResult;
            if (!s_current->topologyWrites.empty())
            {
                // An existing file is emptied first. The handle is closed before the function
                // returns, because with no sharing allowed the code under test could not open the
                // file otherwise.
                HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                DWORD written = 0;
                WriteFile(file, s_current->topologyWrites.data(), DWORD(s_current->topologyWrites.size()), &written, nullptr);
                CloseHandle(file);
            }
            // A real but empty topology is enough, since FakeMediaSession::SetTopology checks only
            // for null.
            return MFCreateTopology(out);
        }
        static HRESULT WINAPI CreateSourceReaderFromURL(LPCWSTR url, IMFAttributes*, IMFSourceReader** out)
        {
            s_current->openedUrls.push_back(url);
            return s_current->reader.CopyTo(out);
        }
        static HRESULT WINAPI CreateSourceReaderFromByteStream(IMFByteStream* stream, IMFAttributes*, IMFSourceReader** out)
        {
            // The callback runs before the reader is handed out, so it can read from the stream
            // while the code under test is still inside the call.
            if (s_current->onByteStream)
                s_current->onByteStream(stream);
            return s_current->reader.CopyTo(out);
        }
        static HRESULT WINAPI GetService(IUnknown* object, REFGUID service, REFIID iid, LPVOID* out)
        {
            // The store is given only for this very source and the property handler service. The
            // cast picks the interface pointer that the code under test was given, so the
            // comparison is between the same kind of address.
            if (!s_current->store || object != static_cast<IMFMediaSource*>(s_current->source.Get()) ||
                service != MF_PROPERTY_HANDLER_SERVICE)
                return E_NOINTERFACE;
            // Adds the caller's reference, and refuses an interface the store does not have.
            return s_current->store->QueryInterface(iid, out);
        }

        // Being inline, it is defined here once for all the sources that include the header.
        static inline FakeMediaFoundation* s_current = nullptr;
    };
}
