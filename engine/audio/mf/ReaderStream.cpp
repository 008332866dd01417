// The byte stream of the Media Foundation decoder. Two locks, never held together: the position
// lock (the position, the closed flag and every use of the reader) and the queue lock (the
// request lists, the stop flag and the worker's handles). Callbacks are invoked with neither
// held, so they may call EndRead or BeginRead at once. Once Close has set the closed flag the
// reader is never touched again: its owner may destroy it while a holder keeps the stream.
#include "engine/audio/mf/ReaderStream.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/foundation/IReader.hpp"

namespace zarn
{
    namespace
    {
        std::atomic<ReaderStream::CreateAsyncResultFunction> g_createAsyncResult{nullptr};
        std::atomic<ReaderStream::InvokeCallbackFunction> g_invokeCallback{nullptr};

        // {1A4DDDB2-3734-4C68-B658-B19B6659E589}: answered only by ReadOperation.
        constexpr GUID ReadOperationId = {0x1a4dddb2, 0x3734, 0x4c68, {0xb6, 0x58, 0xb1, 0x9b, 0x66, 0x59, 0xe5, 0x89}};

        // The table of methods behind the results the platform makes, learnt from one result
        // made for the purpose; null when none can be made.
        const void* PlatformResultMethods(ReaderStream::CreateAsyncResultFunction create, IMFAsyncCallback* callback)
        {
            static std::atomic<const void*> methods{nullptr};
            const void* known = methods.load();
            if (known || !create)
                return known;
            IMFAsyncResult* probe = nullptr;
            if (FAILED(create(nullptr, callback, nullptr, &probe)) || !probe)
                return nullptr;
            known = *reinterpret_cast<const void* const*>(probe);
            probe->Release();
            methods = known;
            return known;
        }

        // True for a result the platform made: only those have the MFASYNCRESULT layout, and
        // only those can the platform invoke. Every COM object begins with its method table,
        // so the first pointer can be read from any result.
        bool IsPlatformResult(IMFAsyncResult* result, ReaderStream::CreateAsyncResultFunction create, IMFAsyncCallback* callback)
        {
            const void* methods = PlatformResultMethods(create, callback);
            return methods && *reinterpret_cast<const void* const*>(result) == methods;
        }
    }

    ReaderStream::ReadOperation* ReaderStream::ReadOperation::From(IUnknown* state)
    {
        void* operation = nullptr;
        if (!state || FAILED(state->QueryInterface(ReadOperationId, &operation)))
        {
            return nullptr;
        }
        // The caller's state object keeps it alive.
        static_cast<ReadOperation*>(operation)->Release();
        return static_cast<ReadOperation*>(operation);
    }

    STDMETHODIMP ReaderStream::ReadOperation::QueryInterface(REFIID iid, void** out)
    {
        if (!out)
        {
            return E_POINTER;
        }
        if (iid == __uuidof(IUnknown) || iid == ReadOperationId)
        {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP_(ULONG) ReaderStream::ReadOperation::AddRef()
    {
        return ++m_references;
    }

    STDMETHODIMP_(ULONG) ReaderStream::ReadOperation::Release()
    {
        const ULONG left = --m_references;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    void ReaderStream::SetFunctions(CreateAsyncResultFunction createAsyncResult, InvokeCallbackFunction invokeCallback)
    {
        g_createAsyncResult = createAsyncResult;
        g_invokeCallback = invokeCallback;
    }

    ReaderStream::ReaderStream(IReader& reader) : m_reader(reader) {}

    ReaderStream::~ReaderStream()
    {
        Close();
    }

    HRESULT ReaderStream::start()
    {
        if (!m_reader.isOpened())
        {
            return E_ABORT;
        }
        m_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!m_wake)
        {
            return E_FAIL;
        }
        m_worker = ::CreateThread(nullptr, 0, &ReaderStream::WorkerMain, this, 0, &m_workerId);
        if (!m_worker)
        {
            ::CloseHandle(m_wake);
            m_wake = nullptr;
            return E_FAIL;
        }
        return S_OK;
    }

    DWORD WINAPI ReaderStream::WorkerMain(void* stream)
    {
        static_cast<ReaderStream*>(stream)->serveRequests();
        return 0;
    }

    void ReaderStream::serveRequests()
    {
        // Close takes the member under the queue lock; the handle stays open until this thread ended.
        HANDLE wake = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            wake = m_wake;
        }
        for (;;)
        {
            if (::WaitForSingleObject(wake, INFINITE) != WAIT_OBJECT_0)
            {
                return;
            }
            // A wake may find the queue empty (a request served before its own signal was seen):
            // only the stop flag ends the thread.
            for (;;)
            {
                ReadRequest request;
                {
                    std::lock_guard<std::mutex> lock(m_queueLock);
                    if (m_stopping)
                    {
                        return;
                    }
                    if (m_pending.empty())
                    {
                        break;
                    }
                    // The request's reference to the stream is this thread's until the invoke
                    // has returned: the stream outlives the read even when every other
                    // reference goes meanwhile.
                    request = m_pending.front();
                    m_pending.pop_front();
                }
                HRESULT status = S_OK;
                {
                    std::lock_guard<std::mutex> lock(m_positionLock);
                    if (m_closed)
                    {
                        status = MF_E_SHUTDOWN;
                    }
                    else if (!m_reader.isOpened())
                    {
                        // Completed with nothing read, so that the caller's EndRead still finds it.
                        status = E_HANDLE;
                    }
                    else
                    {
                        m_reader.setPos(request.position);
                        const int64 read = m_reader.read(request.buffer, static_cast<int64>(request.size));
                        request.bytesRead = static_cast<ULONG>(std::clamp<int64>(read, 0, request.size));
                        m_position = request.position + request.bytesRead;
                    }
                }
                request.result->SetStatus(status);
                IMFAsyncResult* result = request.result;
                {
                    std::lock_guard<std::mutex> lock(m_queueLock);
                    m_completed.push_back(request);
                }
                if (const InvokeCallbackFunction invoke = g_invokeCallback.load())
                {
                    invoke(result);
                }
                // Should this be the last reference, the stream is gone (destroyed on this thread).
                if (Release() == 0)
                {
                    return;
                }
            }
        }
    }

    STDMETHODIMP ReaderStream::QueryInterface(REFIID iid, void** out)
    {
        if (!out)
        {
            return E_POINTER;
        }
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFByteStream))
        {
            *out = static_cast<IMFByteStream*>(this);
        }
        else if (iid == __uuidof(IMFAsyncCallback))
        {
            *out = static_cast<IMFAsyncCallback*>(this);
        }
        else
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) ReaderStream::AddRef()
    {
        return ++m_references;
    }

    STDMETHODIMP_(ULONG) ReaderStream::Release()
    {
        const ULONG left = --m_references;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    STDMETHODIMP ReaderStream::GetCapabilities(DWORD* capabilities)
    {
        if (!capabilities)
        {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(m_positionLock);
        if (m_closed)
        {
            return MF_E_SHUTDOWN;
        }
        if (!m_reader.isOpened())
        {
            return E_HANDLE;
        }
        *capabilities = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
        return S_OK;
    }

    STDMETHODIMP ReaderStream::GetLength(QWORD* length)
    {
        if (!length)
        {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(m_positionLock);
        if (m_closed)
        {
            return MF_E_SHUTDOWN;
        }
        *length = static_cast<QWORD>(std::max<int64>(m_reader.size(), 0));
        return S_OK;
    }

    STDMETHODIMP ReaderStream::SetLength(QWORD)
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP ReaderStream::GetCurrentPosition(QWORD* position)
    {
        if (!position)
        {
            return E_POINTER;
        }
        *position = static_cast<QWORD>(m_position.load());
        return S_OK;
    }

    STDMETHODIMP ReaderStream::SetCurrentPosition(QWORD position)
    {
        // Seek clamps the position to the stream's end.
        const QWORD largest = static_cast<QWORD>(std::numeric_limits<LONGLONG>::max());
        return Seek(msoBegin, static_cast<LONGLONG>(std::min(position, largest)), 0, nullptr);
    }

    STDMETHODIMP ReaderStream::IsEndOfStream(BOOL* endOfStream)
    {
        if (!endOfStream)
        {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(m_positionLock);
        if (m_closed)
        {
            return MF_E_SHUTDOWN;
        }
        *endOfStream = m_position.load() >= m_reader.size();
        return S_OK;
    }

    HRESULT ReaderStream::readAtPosition(BYTE* buffer, ULONG size, ULONG& read)
    {
        read = 0;
        std::lock_guard<std::mutex> lock(m_positionLock);
        if (m_closed)
        {
            return MF_E_SHUTDOWN;
        }
        if (!m_reader.isOpened())
        {
            return E_HANDLE;
        }
        const int64 position = m_position;
        m_reader.setPos(position);
        const int64 count = m_reader.read(buffer, static_cast<int64>(size));
        read = static_cast<ULONG>(std::clamp<int64>(count, 0, size));
        m_position = position + read;
        return S_OK;
    }

    STDMETHODIMP ReaderStream::Read(BYTE* buffer, ULONG size, ULONG* read)
    {
        if (!buffer || !read)
        {
            return E_POINTER;
        }
        return readAtPosition(buffer, size, *read);
    }

    STDMETHODIMP ReaderStream::BeginRead(BYTE* buffer, ULONG size, IMFAsyncCallback* callback, IUnknown* state)
    {
        if (!buffer || !callback)
        {
            return E_POINTER;
        }
        const CreateAsyncResultFunction create = g_createAsyncResult.load();
        if (!create)
        {
            return E_FAIL;
        }
        IMFAsyncResult* result = nullptr;
        const HRESULT hr = create(nullptr, callback, state, &result);
        if (FAILED(hr))
        {
            return hr;
        }
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            // Closed (or never started): no worker would serve the request.
            if (!m_stopping && m_wake)
            {
                AddRef();
                m_pending.push_back({result, buffer, size, 0, m_position.load()});
                // Signalled under the lock, so that Close cannot close the event in between.
                ::SetEvent(m_wake);
                return S_OK;
            }
        }
        result->Release();
        return MF_E_SHUTDOWN;
    }

    STDMETHODIMP ReaderStream::EndRead(IMFAsyncResult* result, ULONG* read)
    {
        if (!result || !read)
        {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(m_queueLock);
        const auto found = std::find_if(m_completed.begin(), m_completed.end(),
                                        [result](const ReadRequest& request) { return request.result == result; });
        if (found == m_completed.end())
        {
            return E_FAIL;
        }
        *read = found->bytesRead;
        found->result->Release();
        m_completed.erase(found);
        return S_OK;
    }

    STDMETHODIMP ReaderStream::Write(const BYTE*, ULONG, ULONG*)
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP ReaderStream::BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*)
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP ReaderStream::EndWrite(IMFAsyncResult*, ULONG*)
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP ReaderStream::Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD, QWORD* position)
    {
        std::lock_guard<std::mutex> lock(m_positionLock);
        if (m_closed)
        {
            return MF_E_SHUTDOWN;
        }
        int64 target = 0;
        if (origin == msoBegin)
        {
            target = offset;
        }
        else if (origin == msoCurrent)
        {
            target = m_position + offset;
        }
        else
        {
            return E_INVALIDARG;
        }
        target = std::clamp<int64>(target, 0, std::max<int64>(m_reader.size(), 0));
        m_position = target;
        if (position)
        {
            *position = static_cast<QWORD>(target);
        }
        return S_OK;
    }

    STDMETHODIMP ReaderStream::Flush()
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP ReaderStream::Close()
    {
        std::list<ReadRequest> pending, completed;
        HANDLE worker = nullptr, wake = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_stopping = true;
            pending.swap(m_pending);
            completed.swap(m_completed);
            worker = std::exchange(m_worker, nullptr);
            wake = std::exchange(m_wake, nullptr);
        }
        for (std::list<ReadRequest>* list : {&pending, &completed})
        {
            for (ReadRequest& request : *list)
            {
                request.result->Release();
            }
        }
        if (worker)
        {
            ::SetEvent(wake);
            // A callback on the worker's own thread cannot wait for it; the worker sees the flag.
            if (::GetCurrentThreadId() != m_workerId)
            {
                ::WaitForSingleObject(worker, INFINITE);
            }
            ::CloseHandle(worker);
            ::CloseHandle(wake);
        }
        {
            // A read on another thread ends before the flag is set; none starts after it. Close
            // itself never asks the reader anything: the destructor's Close may run on the worker
            // when the last reference goes there, after the reader's owner let the reader go.
            std::lock_guard<std::mutex> lock(m_positionLock);
            if (!m_closed)
            {
                m_closed = true;
                m_position = 0;
            }
        }
        // Last, the references of the dropped requests. The caller of Close holds one of its
        // own (destruction finds no request, each holding a reference), so the stream stays.
        for (std::size_t i = 0; i < pending.size(); ++i)
        {
            Release();
        }
        return S_OK;
    }

    STDMETHODIMP ReaderStream::GetParameters(DWORD*, DWORD*)
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP ReaderStream::Invoke(IMFAsyncResult* result)
    {
        if (!result)
        {
            return E_POINTER;
        }
        // Another object's result has no callback the platform could call, and its layout is
        // unknown. A platform result has the MFASYNCRESULT layout: invoking one whose callback is
        // this stream would call this again, and so on for ever.
        IMFAsyncCallback* const self = static_cast<IMFAsyncCallback*>(this);
        if (!IsPlatformResult(result, g_createAsyncResult.load(), self) ||
            static_cast<MFASYNCRESULT*>(result)->pCallback == self)
        {
            return E_INVALIDARG;
        }
        mf::ComPtr<IUnknown> state;
        ReadOperation* operation = SUCCEEDED(result->GetState(state.GetAddressOf())) ? ReadOperation::From(state.Get()) : nullptr;
        if (!operation)
        {
            return E_INVALIDARG;
        }
        const ULONG room = operation->size > operation->progress ? operation->size - operation->progress : 0;
        ULONG read = 0;
        const HRESULT status = readAtPosition(operation->buffer + operation->progress, room, read);
        operation->progress += read;
        result->SetStatus(status);
        if (const InvokeCallbackFunction invoke = g_invokeCallback.load())
        {
            invoke(result);
        }
        return S_OK;
    }
}
