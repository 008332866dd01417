#pragma once
// A read-only, seekable Media Foundation byte stream over an engine stream. Synchronous reads
// run on the caller's thread; asynchronous ones are served in order by a worker thread, and each
// request keeps the stream alive until it has been served or dropped by Close.
// Private to the Media Foundation sources (includes the platform's headers).

#include "engine/audio/mf/MFPlatform.hpp"
#include "engine/foundation/Types.hpp"

#include <atomic>
#include <list>
#include <mutex>

namespace zarn
{
    class IReader;

    class ReaderStream final : public IMFByteStream, public IMFAsyncCallback
    {
    public:
        using CreateAsyncResultFunction = HRESULT(WINAPI*)(IUnknown*, IMFAsyncCallback*, IUnknown*, IMFAsyncResult**);
        using InvokeCallbackFunction = HRESULT(WINAPI*)(IMFAsyncResult*);

        // The two entry points every stream uses, handed over by the component before the first stream.
        static void SetFunctions(CreateAsyncResultFunction createAsyncResult, InvokeCallbackFunction invokeCallback);

        // The state object of a read completed through the stream's IMFAsyncCallback face: Invoke
        // reads into the buffer after the progress of earlier reads, up to size bytes in all,
        // and adds the count to the progress. Made with one reference.
        class ReadOperation final : public IUnknown
        {
        public:
            ReadOperation(BYTE* buffer, ULONG size) : buffer(buffer), size(size) {}
            // The operation behind a result's state object; null for any other object.
            static ReadOperation* From(IUnknown* state);

            STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
            STDMETHODIMP_(ULONG) AddRef() override;
            STDMETHODIMP_(ULONG) Release() override;

            BYTE* const buffer;
            const ULONG size;
            // Bytes read so far.
            ULONG progress = 0;

        private:
            ~ReadOperation() = default;
            std::atomic<ULONG> m_references{1};
        };

        // One reference; the reader is not owned and must outlive the stream until Close has
        // returned. After Close every method that would need it fails with MF_E_SHUTDOWN.
        explicit ReaderStream(IReader& reader);

        // E_ABORT for a closed reader, E_FAIL when the event or the worker cannot be made.
        HRESULT start();

        // IUnknown
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

        // IMFByteStream
        STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
        STDMETHODIMP GetLength(QWORD* length) override;
        STDMETHODIMP SetLength(QWORD length) override;
        STDMETHODIMP GetCurrentPosition(QWORD* position) override;
        STDMETHODIMP SetCurrentPosition(QWORD position) override;
        STDMETHODIMP IsEndOfStream(BOOL* endOfStream) override;
        STDMETHODIMP Read(BYTE* buffer, ULONG size, ULONG* read) override;
        STDMETHODIMP BeginRead(BYTE* buffer, ULONG size, IMFAsyncCallback* callback, IUnknown* state) override;
        STDMETHODIMP EndRead(IMFAsyncResult* result, ULONG* read) override;
        STDMETHODIMP Write(const BYTE* buffer, ULONG size, ULONG* written) override;
        STDMETHODIMP BeginWrite(const BYTE* buffer, ULONG size, IMFAsyncCallback* callback, IUnknown* state) override;
        STDMETHODIMP EndWrite(IMFAsyncResult* result, ULONG* written) override;
        STDMETHODIMP Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position) override;
        STDMETHODIMP Flush() override;
        STDMETHODIMP Close() override;

        // IMFAsyncCallback: the stream's own reads never pass through it. Invoke takes a result
        // made for the caller's callback with a ReadOperation as its state: it reads at the
        // stream's position, sets the result's status and invokes the caller's callback.
        // E_POINTER for no result, E_INVALIDARG for another state object, a result the platform
        // did not make (it has no callback the platform could call) or one whose callback is the
        // stream itself.
        STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override;
        STDMETHODIMP Invoke(IMFAsyncResult* result) override;

    private:
        struct ReadRequest
        {
            IMFAsyncResult* result = nullptr;
            BYTE* buffer = nullptr;
            ULONG size = 0;
            ULONG bytesRead = 0;
            int64 position = 0;
        };

        ~ReaderStream();

        static DWORD WINAPI WorkerMain(void* stream);
        // Serves requests until Close asks it to stop or the last reference goes with the one
        // a request held.
        void serveRequests();

        // Reads at the stream's position into buffer, up to size bytes, and gives the count read;
        // MF_E_SHUTDOWN once closed, E_HANDLE for a closed reader (nothing read).
        HRESULT readAtPosition(BYTE* buffer, ULONG size, ULONG& read);

        std::atomic<ULONG> m_references{1};
        IReader& m_reader;
        // Written under the position lock; atomic so that the unlocked reads never see half a value.
        std::atomic<int64> m_position{0};
        std::mutex m_positionLock;
        // Set by the first Close under the position lock: from then on the reader is not touched.
        bool m_closed = false;
        // Set by start; taken (and closed) by Close under the queue lock. The worker waits on a
        // copy of the wake event it got when it started.
        HANDLE m_worker = nullptr;
        DWORD m_workerId = 0;
        HANDLE m_wake = nullptr;
        // Guards both lists, the stop flag and the handles above.
        std::mutex m_queueLock;
        // Every pending request holds a reference to the stream.
        std::list<ReadRequest> m_pending;
        std::list<ReadRequest> m_completed;
        // Set by Close: the worker ends at its next look at the queue, and BeginRead refuses.
        bool m_stopping = false;
    };
}
