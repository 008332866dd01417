// The Media Foundation byte stream over an engine stream, with the platform's asynchronous
// results: positions and their clamps, synchronous reads, and the worker's asynchronous reads
// held at chosen moments by a stream that waits at a gate.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/audio/mf/CMF.hpp"
#include "engine/audio/mf/ReaderStream.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "tests/logic/audio/FakeMediaFoundation.hpp"
#include "tests/logic/audio/HeldReader.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn
{
    namespace
    {
        using test::Bytes;
        using test::FakeCom;
        using Microsoft::WRL::ComPtr;
        using namespace std::chrono_literals;

        constexpr auto Patience = 10s;

        Bytes Counting(size_t size)
        {
            Bytes bytes(size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<uint8>(i * 31 + i / 256);
            return bytes;
        }

        // A stream whose reads wait while the gate is shut; it can also be closed under the reader.
        class GatedReader final : public test::HeldReader
        {
        public:
            using HeldReader::HeldReader;
            bool isOpened() const override { return m_open && HeldReader::isOpened(); }

            void shut()
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_shut = true;
            }
            void open()
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_shut = false;
                m_changed.notify_all();
            }
            // Waits until a read is held at the shut gate.
            bool waitForHeldRead()
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                return m_changed.wait_for(lock, Patience, [this] { return m_held > 0; });
            }
            void closeReader() { m_open = false; }

        private:
            void beforeRead() override
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                ++m_held;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_shut; });
                --m_held;
            }

            std::atomic<bool> m_open{true};
            std::mutex m_mutex;
            std::condition_variable m_changed;
            bool m_shut = false;
            int m_held = 0;
        };

        // A state object whose references show whether the platform's result still holds it.
        class State final : public FakeCom<IUnknown>
        {
        public:
            STDMETHODIMP QueryInterface(REFIID iid, void** out) override
            {
                if (iid == __uuidof(IUnknown))
                {
                    *out = this;
                    AddRef();
                    return S_OK;
                }
                *out = nullptr;
                return E_NOINTERFACE;
            }
        };

        // Whether the condition came true within the limit.
        bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = Patience)
        {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (!condition())
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(5ms);
            }
            return true;
        }

        // Ends each read it is called for (unless made without a stream) and records it; can
        // issue the next read from inside.
        class Callback final : public test::FakeAsyncCallback
        {
        public:
            struct Completion
            {
                HRESULT endRead;
                HRESULT status;
                ULONG bytes;
            };

            explicit Callback(IMFByteStream* stream) : m_stream(stream) {}

            STDMETHODIMP Invoke(IMFAsyncResult* result) override
            {
                ULONG read = 0;
                const HRESULT endRead = m_stream ? m_stream->EndRead(result, &read) : E_NOTIMPL;
                std::function<void()> next;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    completions.push_back({endRead, result->GetStatus(), read});
                    next = onCompletion;
                }
                if (next)
                    next();
                m_changed.notify_all();
                return S_OK;
            }

            bool waitFor(size_t count, std::chrono::milliseconds limit = Patience)
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                return m_changed.wait_for(lock, limit, [&] { return completions.size() >= count; });
            }
            size_t count()
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                return completions.size();
            }

            std::vector<Completion> completions;
            // Called after each completion, outside the lock.
            std::function<void()> onCompletion;

        private:
            IMFByteStream* m_stream;
            std::mutex m_mutex;
            std::condition_variable m_changed;
        };

        class ReaderStreamTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                ASSERT_TRUE(m_mf.init());
                MFFunctionTable functions;
                ASSERT_TRUE(m_mf.functions(&functions));
                ReaderStream::SetFunctions(functions.MFCreateAsyncResult, functions.MFInvokeCallback);
            }

            // A started stream over reader.
            static ComPtr<IMFByteStream> Start(IReader& reader)
            {
                ComPtr<ReaderStream> stream;
                stream = test::Adopt(new ReaderStream(reader));
                EXPECT_EQ(stream->start(), S_OK);
                ComPtr<IMFByteStream> face;
                EXPECT_EQ(stream.As(&face), S_OK);
                return face;
            }

            CMF m_mf;
        };

        TEST_F(ReaderStreamTest, PositionsAndSynchronousReads)
        {
            const Bytes bytes = Counting(100);
            ByteArray reader{Bytes(bytes)};
            ComPtr<IMFByteStream> stream = Start(reader);
            DWORD capabilities = 0;
            ASSERT_EQ(stream->GetCapabilities(&capabilities), S_OK);
            EXPECT_EQ(capabilities, 5u);
            QWORD length = 0, position = 0;
            ASSERT_EQ(stream->GetLength(&length), S_OK);
            EXPECT_EQ(length, 100u);

            const struct
            {
                QWORD from;
                MFBYTESTREAM_SEEK_ORIGIN origin;
                LONGLONG offset;
                HRESULT result;
                QWORD landed;
            } seeks[] = {
                {50, msoBegin, -5, S_OK, 0},     {50, msoBegin, 110, S_OK, 100}, {50, msoBegin, 30, S_OK, 30},
                {50, msoCurrent, -30, S_OK, 20}, {50, msoCurrent, -80, S_OK, 0}, {50, msoCurrent, 1000, S_OK, 100},
                {50, static_cast<MFBYTESTREAM_SEEK_ORIGIN>(2), 0, E_INVALIDARG, 50},
            };
            for (const auto& s : seeks)
            {
                ASSERT_EQ(stream->SetCurrentPosition(s.from), S_OK);
                QWORD reported = 12345;
                EXPECT_EQ(stream->Seek(s.origin, s.offset, 0, &reported), s.result) << s.offset;
                ASSERT_EQ(stream->GetCurrentPosition(&position), S_OK);
                EXPECT_EQ(position, s.landed) << s.origin << " " << s.offset;
                if (s.result == S_OK)
                {
                    EXPECT_EQ(reported, s.landed);
                }
            }
            ASSERT_EQ(stream->SetCurrentPosition(1000), S_OK);
            stream->GetCurrentPosition(&position);
            EXPECT_EQ(position, 100u);

            // Reads move the position; at the end they give 0 bytes and the stream is at its end.
            BYTE buffer[64] = {};
            ULONG read = 0;
            BOOL atEnd = TRUE;
            stream->SetCurrentPosition(10);
            ASSERT_EQ(stream->Read(buffer, 30, &read), S_OK);
            EXPECT_EQ(read, 30u);
            EXPECT_TRUE(std::equal(buffer, buffer + 30, bytes.begin() + 10));
            ASSERT_EQ(stream->IsEndOfStream(&atEnd), S_OK);
            EXPECT_FALSE(atEnd);
            ASSERT_EQ(stream->Read(buffer, 64, &read), S_OK);
            EXPECT_EQ(read, 60u);
            ASSERT_EQ(stream->Read(buffer, 64, &read), S_OK);
            EXPECT_EQ(read, 0u);
            stream->IsEndOfStream(&atEnd);
            EXPECT_TRUE(atEnd);

            EXPECT_EQ(stream->GetLength(nullptr), E_POINTER);
            EXPECT_EQ(stream->GetCurrentPosition(nullptr), E_POINTER);
            EXPECT_EQ(stream->Read(nullptr, 1, &read), E_POINTER);
            EXPECT_EQ(stream->BeginRead(buffer, 1, nullptr, nullptr), E_POINTER);
            EXPECT_EQ(stream->SetLength(5), E_NOTIMPL);
            EXPECT_EQ(stream->Write(buffer, 1, &read), E_NOTIMPL);
            EXPECT_EQ(stream->Flush(), E_NOTIMPL);
            ComPtr<IMFAsyncCallback> callbackFace;
            EXPECT_EQ(stream.As(&callbackFace), S_OK);

            ByteArray closed;
            ComPtr<ReaderStream> unstarted;
            unstarted = test::Adopt(new ReaderStream(closed));
            EXPECT_EQ(unstarted->start(), E_ABORT);
            EXPECT_EQ(unstarted->GetCapabilities(&capabilities), E_HANDLE);
            EXPECT_EQ(unstarted->Read(buffer, 1, &read), E_HANDLE);
        }

        // Asynchronous reads: each ends once; a result the stream does not hold is refused.
        TEST_F(ReaderStreamTest, EndReadOfAnUnknownResult)
        {
            const Bytes bytes = Counting(1000);
            ByteArray reader{Bytes(bytes)};
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(stream.Get()));
            BYTE buffer[100] = {};
            ASSERT_EQ(stream->BeginRead(buffer, 100, callback.Get(), nullptr), S_OK);
            ASSERT_TRUE(callback->waitFor(1));
            EXPECT_EQ(callback->completions[0].endRead, S_OK);
            EXPECT_EQ(callback->completions[0].bytes, 100u);
            EXPECT_TRUE(std::equal(buffer, buffer + 100, bytes.begin()));

            ComPtr<IMFAsyncResult> stranger;
            MFCreateAsyncResult(nullptr, callback.Get(), nullptr, stranger.GetAddressOf());
            ULONG read = 0;
            EXPECT_EQ(stream->EndRead(stranger.Get(), &read), E_FAIL);
            EXPECT_EQ(stream->EndRead(nullptr, &read), E_POINTER);
            stream->Close();
        }

        // Each read issued from the callback of the one before reads the whole stream in order.
        TEST_F(ReaderStreamTest, ReadsIssuedFromTheCallback)
        {
            const Bytes bytes = Counting(64 * 1024 + 77);
            ByteArray reader{Bytes(bytes)};
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(stream.Get()));
            Bytes received(bytes.size() + 1000);
            size_t offset = 0;
            callback->onCompletion = [&] {
                offset += callback->completions.back().bytes;
                if (callback->completions.back().bytes > 0)
                    stream->BeginRead(received.data() + offset, 1000, callback.Get(), nullptr);
            };
            ASSERT_EQ(stream->BeginRead(received.data(), 1000, callback.Get(), nullptr), S_OK);
            const size_t reads = bytes.size() / 1000 + 2;
            ASSERT_TRUE(callback->waitFor(reads)) << callback->count() << " of " << reads << " reads came back";
            received.resize(bytes.size());
            EXPECT_EQ(received, bytes);
            callback->onCompletion = nullptr;
            stream->Close();
        }

        // A request served before the worker saw its signal leaves the wake signalled; the empty
        // wake that follows must not end the worker, or every later read waits for ever.
        TEST_F(ReaderStreamTest, AnEmptyWakeKeepsTheWorker)
        {
            const Bytes bytes = Counting(3000);
            GatedReader reader(bytes);
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(stream.Get()));
            BYTE first[1000], second[1000], third[1000];
            reader.shut();
            ASSERT_EQ(stream->BeginRead(first, 1000, callback.Get(), nullptr), S_OK);
            ASSERT_TRUE(reader.waitForHeldRead());
            // Queued and signalled while the worker is busy: it takes this one without waiting.
            ASSERT_EQ(stream->BeginRead(second, 1000, callback.Get(), nullptr), S_OK);
            reader.open();
            ASSERT_TRUE(callback->waitFor(2));
            // Two requests made at the same position read the same bytes.
            EXPECT_TRUE(std::equal(first, first + 1000, bytes.begin()));
            EXPECT_TRUE(std::equal(second, second + 1000, bytes.begin()));
            std::this_thread::sleep_for(100ms);
            ASSERT_EQ(stream->BeginRead(third, 1000, callback.Get(), nullptr), S_OK);
            ASSERT_TRUE(callback->waitFor(3)) << "the worker still serves reads";
            EXPECT_EQ(callback->completions[2].bytes, 1000u);
            EXPECT_TRUE(std::equal(third, third + 1000, bytes.begin() + 1000));
            stream->Close();
        }

        // Close releases the requests still waiting without calling back; the worker ends.
        TEST_F(ReaderStreamTest, CloseWithPendingRequests)
        {
            const Bytes bytes = Counting(3000);
            GatedReader reader(bytes);
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(stream.Get()));
            ComPtr<State> held, waiting1, waiting2;
            held = test::Adopt(new State());
            waiting1 = test::Adopt(new State());
            waiting2 = test::Adopt(new State());
            BYTE buffers[3][100];
            reader.shut();
            ASSERT_EQ(stream->BeginRead(buffers[0], 100, callback.Get(), held.Get()), S_OK);
            ASSERT_TRUE(reader.waitForHeldRead());
            ASSERT_EQ(stream->BeginRead(buffers[1], 100, callback.Get(), waiting1.Get()), S_OK);
            ASSERT_EQ(stream->BeginRead(buffers[2], 100, callback.Get(), waiting2.Get()), S_OK);
            EXPECT_EQ(waiting1->references.load(), 2u) << "the request's result holds the state";

            std::atomic<bool> closed{false};
            std::thread closer([&] {
                stream->Close();
                closed = true;
            });
            std::this_thread::sleep_for(200ms);
            EXPECT_FALSE(closed) << "Close waits for the worker";
            reader.open();
            closer.join();
            EXPECT_EQ(waiting1->references.load(), 1u) << "released";
            EXPECT_EQ(waiting2->references.load(), 1u) << "released";
            // Only the read in progress may still call back.
            std::this_thread::sleep_for(300ms);
            EXPECT_LE(callback->count(), 1u);
        }

        // A request taken after the reader closed completes with no bytes and an error status;
        // the worker goes on serving.
        TEST_F(ReaderStreamTest, AReaderClosedUnderTheStream)
        {
            const Bytes bytes = Counting(500);
            GatedReader reader(bytes);
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(stream.Get()));
            BYTE buffer[100];
            reader.closeReader();
            for (size_t i = 1; i <= 2; ++i)
            {
                ASSERT_EQ(stream->BeginRead(buffer, 100, callback.Get(), nullptr), S_OK);
                ASSERT_TRUE(callback->waitFor(i)) << "request " << i << " is completed";
                EXPECT_EQ(callback->completions[i - 1].endRead, S_OK);
                EXPECT_EQ(callback->completions[i - 1].bytes, 0u);
                EXPECT_TRUE(FAILED(callback->completions[i - 1].status));
            }
            stream->Close();
        }

        // The caller's last reference goes while the worker reads: the request keeps the stream
        // until the read is served, then the stream goes once (on the worker), letting go of the
        // result it kept. The release itself does not wait for the read.
        TEST_F(ReaderStreamTest, TheLastReleaseDuringARead)
        {
            const Bytes bytes = Counting(300);
            GatedReader reader(bytes);
            ComPtr<IMFByteStream> stream = Start(reader);
            // The source that let go never ends the read.
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(nullptr));
            ComPtr<State> state;
            state = test::Adopt(new State());
            BYTE buffer[100] = {};
            reader.shut();
            ASSERT_EQ(stream->BeginRead(buffer, 100, callback.Get(), state.Get()), S_OK);
            ASSERT_TRUE(reader.waitForHeldRead());
            std::atomic<bool> released{false};
            std::thread releaser([&] {
                stream.Reset();
                released = true;
            });
            const bool releasedDuringTheRead = WaitUntil([&] { return released.load(); }, 5s);
            reader.open();
            releaser.join();
            EXPECT_TRUE(releasedDuringTheRead) << "the release waited for the worker";
            ASSERT_TRUE(callback->waitFor(1));
            EXPECT_EQ(callback->completions[0].status, S_OK);
            EXPECT_TRUE(std::equal(buffer, buffer + 100, bytes.begin()));
            EXPECT_TRUE(WaitUntil([&] { return state->references.load() == 1u; })) << "the stream kept the result";
        }

        // A read asked of a closed stream, or of one never started, is refused at once: no worker
        // would ever serve it. The result made for it is let go.
        TEST_F(ReaderStreamTest, BeginReadAfterClose)
        {
            ByteArray reader{Counting(100)};
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(nullptr));
            ComPtr<State> state;
            state = test::Adopt(new State());
            BYTE buffer[10] = {};
            {
                ComPtr<IMFByteStream> stream = Start(reader);
                ASSERT_EQ(stream->Close(), S_OK);
                EXPECT_EQ(stream->BeginRead(buffer, 10, callback.Get(), state.Get()), MF_E_SHUTDOWN);
                EXPECT_EQ(stream->Close(), S_OK) << "a second Close";
                EXPECT_EQ(stream->BeginRead(buffer, 10, callback.Get(), state.Get()), MF_E_SHUTDOWN);
            }
            {
                ComPtr<ReaderStream> unstarted;
                unstarted = test::Adopt(new ReaderStream(reader));
                EXPECT_EQ(unstarted->BeginRead(buffer, 10, callback.Get(), state.Get()), MF_E_SHUTDOWN);
            }
            EXPECT_EQ(state->references.load(), 1u) << "no result is kept";
            EXPECT_EQ(callback->count(), 0u);
        }

        // The stream's callback face completes a read operation given as a result's state: it
        // reads at the position into the room the operation has left, adds the count to its
        // progress, sets the status and calls the result's callback.
        TEST_F(ReaderStreamTest, InvokeCompletesAReadOperation)
        {
            const Bytes bytes = Counting(100);
            GatedReader reader(bytes);
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<IMFAsyncCallback> face;
            ASSERT_EQ(stream.As(&face), S_OK);
            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(nullptr));

            BYTE buffer[60] = {};
            ComPtr<ReaderStream::ReadOperation> operation;
            operation = test::Adopt(new ReaderStream::ReadOperation(buffer, 60));
            const auto invoke = [&] {
                ComPtr<IMFAsyncResult> result;
                EXPECT_EQ(MFCreateAsyncResult(nullptr, callback.Get(), operation.Get(), result.GetAddressOf()), S_OK);
                return face->Invoke(result.Get());
            };
            // The last 30 bytes from 70; then 30 from the start fill the rest; then no room is left.
            const struct
            {
                QWORD from;
                ULONG progress;
                QWORD position;
            } steps[] = {{70, 30, 100}, {0, 60, 30}, {30, 60, 30}};
            for (size_t i = 0; i < 3; ++i)
            {
                SCOPED_TRACE(i);
                ASSERT_EQ(stream->SetCurrentPosition(steps[i].from), S_OK);
                ASSERT_EQ(invoke(), S_OK);
                ASSERT_TRUE(callback->waitFor(i + 1));
                EXPECT_EQ(callback->completions[i].status, S_OK);
                EXPECT_EQ(operation->progress, steps[i].progress);
                QWORD position = 0;
                stream->GetCurrentPosition(&position);
                EXPECT_EQ(position, steps[i].position);
            }
            EXPECT_TRUE(std::equal(buffer, buffer + 30, bytes.begin() + 70));
            EXPECT_TRUE(std::equal(buffer + 30, buffer + 60, bytes.begin()));

            // No result, or a state object of another kind: refused, nobody is called.
            EXPECT_EQ(face->Invoke(nullptr), E_POINTER);
            ComPtr<State> stranger;
            stranger = test::Adopt(new State());
            ComPtr<IMFAsyncResult> other;
            MFCreateAsyncResult(nullptr, callback.Get(), stranger.Get(), other.GetAddressOf());
            EXPECT_EQ(face->Invoke(other.Get()), E_INVALIDARG);
            // A closed reader: nothing read, an error status, the callback still called.
            reader.closeReader();
            ASSERT_EQ(invoke(), S_OK);
            ASSERT_TRUE(callback->waitFor(4));
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(callback->count(), 4u);
            EXPECT_EQ(callback->completions[3].status, E_HANDLE);
            EXPECT_EQ(operation->progress, 60u);
            stream->Close();
        }

        // A result whose callback is the stream itself would have Invoke call itself again and
        // again through the platform's work queue: it is refused, nothing is read, and the stream
        // stays as it was.
        TEST_F(ReaderStreamTest, InvokeRefusesAResultThatCallsTheStreamBack)
        {
            const Bytes bytes = Counting(100);
            ByteArray reader{Bytes(bytes)};
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<IMFAsyncCallback> face;
            ASSERT_EQ(stream.As(&face), S_OK);
            BYTE buffer[40] = {};
            ComPtr<ReaderStream::ReadOperation> operation;
            operation = test::Adopt(new ReaderStream::ReadOperation(buffer, 40));
            ComPtr<IMFAsyncResult> result;
            ASSERT_EQ(MFCreateAsyncResult(nullptr, face.Get(), operation.Get(), result.GetAddressOf()), S_OK);
            ASSERT_EQ(stream->SetCurrentPosition(20), S_OK);
            EXPECT_EQ(face->Invoke(result.Get()), E_INVALIDARG);
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(operation->progress, 0u) << "read through its own callback";
            QWORD position = 0;
            stream->GetCurrentPosition(&position);
            EXPECT_EQ(position, 20u);
            stream->Close();
        }

        // A result object of another maker, holding a read operation as its state.
        class ForeignResult final : public FakeCom<IMFAsyncResult>
        {
        public:
            explicit ForeignResult(IUnknown* state) : m_state(state) {}

            STDMETHODIMP QueryInterface(REFIID iid, void** out) override
            {
                if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFAsyncResult))
                {
                    *out = static_cast<IMFAsyncResult*>(this);
                    AddRef();
                    return S_OK;
                }
                *out = nullptr;
                return E_NOINTERFACE;
            }
            STDMETHODIMP GetState(IUnknown** state) override
            {
                *state = m_state.Get();
                m_state->AddRef();
                return S_OK;
            }
            STDMETHODIMP GetStatus() override { return status; }
            STDMETHODIMP SetStatus(HRESULT value) override
            {
                status = value;
                ++statusWrites;
                return S_OK;
            }
            STDMETHODIMP GetObject(IUnknown** object) override
            {
                *object = nullptr;
                return E_POINTER;
            }
            STDMETHODIMP_(IUnknown*) GetStateNoAddRef() override { return m_state.Get(); }

            HRESULT status = S_OK;
            int statusWrites = 0;

        private:
            ComPtr<IUnknown> m_state;
        };

        std::atomic<int> g_foreignInvokes{0};
        HRESULT WINAPI CountInvoke(IMFAsyncResult*)
        {
            ++g_foreignInvokes;
            return S_OK;
        }

        // A result that is not the platform's has none of its layout and no callback the platform
        // could call: it is refused through its interface alone, nothing is read and nobody is
        // called. The platform's own results are still served.
        TEST_F(ReaderStreamTest, InvokeRefusesAResultThePlatformDidNotMake)
        {
            MFFunctionTable functions;
            ASSERT_TRUE(m_mf.functions(&functions));
            ReaderStream::SetFunctions(functions.MFCreateAsyncResult, &CountInvoke);
            g_foreignInvokes = 0;

            const Bytes bytes = Counting(100);
            ByteArray reader{Bytes(bytes)};
            ComPtr<IMFByteStream> stream = Start(reader);
            ComPtr<IMFAsyncCallback> face;
            ASSERT_EQ(stream.As(&face), S_OK);
            BYTE buffer[40] = {};
            ComPtr<ReaderStream::ReadOperation> operation;
            operation = test::Adopt(new ReaderStream::ReadOperation(buffer, 40));
            ComPtr<ForeignResult> foreign;
            foreign = test::Adopt(new ForeignResult(operation.Get()));
            ASSERT_EQ(stream->SetCurrentPosition(20), S_OK);
            EXPECT_EQ(face->Invoke(foreign.Get()), E_INVALIDARG);
            EXPECT_EQ(operation->progress, 0u);
            EXPECT_EQ(foreign->statusWrites, 0);
            EXPECT_EQ(g_foreignInvokes.load(), 0);
            QWORD position = 0;
            stream->GetCurrentPosition(&position);
            EXPECT_EQ(position, 20u);

            ComPtr<Callback> callback;
            callback = test::Adopt(new Callback(nullptr));
            ComPtr<IMFAsyncResult> own;
            ASSERT_EQ(MFCreateAsyncResult(nullptr, callback.Get(), operation.Get(), own.GetAddressOf()), S_OK);
            EXPECT_EQ(face->Invoke(own.Get()), S_OK);
            EXPECT_EQ(operation->progress, 40u);
            EXPECT_EQ(g_foreignInvokes.load(), 1);
            EXPECT_TRUE(std::equal(buffer, buffer + 40, bytes.begin() + 20));
            stream->Close();
        }
    }
}
