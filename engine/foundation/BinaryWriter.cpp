/*
 * Collects small writes in memory and passes them to a Win32 file handle, with writes too large
 * for the buffer going directly. The public methods at the end forward to one shared
 * implementation object, which holds the handle, the buffer and a failure flag. Data goes from
 * write() through the buffer to flush() and writeFile(), where a failed or short write sets the
 * flag. Whatever depends on the real file, such as its size, its position or closing it, flushes
 * first. The flag lasts until the file is closed.
 */
#include <windows.h>

#include "engine/foundation/BinaryWriter.hpp"

#include <cstring>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue line.
        constexpr uint32 MessageOpenFailed = 20;

        // Also the threshold for bypassing the buffer: a write of 65,536 bytes or more goes
        // directly to the file.
        constexpr uint32 BufferSize = 65536;
    }

    class BinaryWriter::CBinaryWriter
    {
    public:
        CBinaryWriter() = default;
        CBinaryWriter(const CBinaryWriter&) = delete;
        CBinaryWriter& operator=(const CBinaryWriter&) = delete;
        // The result of close() is lost here, so a failure while the last bytes are written shows
        // only in the log. Call close() yourself to learn the outcome.
        ~CBinaryWriter() { close(); }

        // Every failing path leaves the writer closed, because the previous file is closed before
        // anything else is checked.
        bool open(const String& path, WriteMode mode)
        {
            close();
            // A resource is read-only; as a file name "/1010" would land in the drive's root.
            if (FileSystem::IsResourcePath(path))
            {
                LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                return false;
            }
            // The result of creating the directories is not checked here: if the parent is still
            // missing, CreateFileW fails and that is logged below.
            const String parent = FileSystem::ParentPath(path);
            if (!parent.empty() && !FileSystem::Exists(parent))
            {
                FileSystem::CreateDirectories(parent);
            }

            // OPEN_ALWAYS keeps the existing content, CREATE_ALWAYS empties it. The share mode of
            // 0 keeps others from opening the file while this handle is open.
            const DWORD disposition = (mode == WriteMode::Append) ? OPEN_ALWAYS : CREATE_ALWAYS;
            m_file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
            // OPEN_ALWAYS starts at position 0, so without this move appended bytes would
            // overwrite the beginning. If the move fails, the handle is closed and the open counts
            // as failed.
            if (m_file != INVALID_HANDLE_VALUE && mode == WriteMode::Append &&
                !::SetFilePointerEx(m_file, LARGE_INTEGER{}, nullptr, FILE_END))
            {
                ::CloseHandle(m_file);
                m_file = INVALID_HANDLE_VALUE;
            }
            if (m_file == INVALID_HANDLE_VALUE)
            {
                LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                return false;
            }
            m_path = path;
            m_failed = false;
            m_opened = true;
            return true;
        }

        // The final flush and CloseHandle come before the reset, since a failure report still
        // needs m_path and m_failed. The flag is combined into the result because an earlier
        // failure leaves nothing buffered for flush() to fail on.
        bool close()
        {
            if (!m_opened)
            {
                return true;
            }
            bool ok = flush() && !m_failed;
            if (!::CloseHandle(m_file))
            {
                reportFailure(L"CloseHandle(): エラーコード ", ::GetLastError());
                ok = false;
            }
            m_file = INVALID_HANDLE_VALUE;
            m_buffer.reset();
            m_buffered = 0;
            m_path.clear();
            m_failed = false;
            m_opened = false;
            return ok;
        }

        // With nothing buffered the result is still false after an earlier failure, so success
        // means that no write has failed since opening.
        bool flush()
        {
            if (!m_opened || m_buffered == 0)
            {
                return !m_failed;
            }
            const uint32 count = m_buffered;
            // Emptied before the write, so a failed block is dropped and not sent again by the
            // next flush or by close().
            m_buffered = 0;
            return writeFile(m_buffer.get(), count) == count;
        }

        bool flushToDisk()
        {
            if (!m_opened || !flush() || m_failed)
            {
                return false;
            }
            if (!::FlushFileBuffers(m_file))
            {
                reportFailure(L"FlushFileBuffers(): エラーコード ", ::GetLastError());
                return false;
            }
            return true;
        }

        bool hasError() const { return m_failed; }
        bool isOpened() const { return m_opened; }
        const String& path() const { return m_path; }

        int64 size()
        {
            if (!m_opened)
            {
                return 0;
            }
            // Buffered bytes are not in the file yet: with 100 bytes on disk and 20 appended in
            // the buffer, the result would be 100 and not 120.
            flush();
            LARGE_INTEGER size;
            return ::GetFileSizeEx(m_file, &size) ? size.QuadPart : 0;
        }

        int64 getPos()
        {
            if (!m_opened)
            {
                return 0;
            }
            flush();
            LARGE_INTEGER pos;
            // Moving by zero from the current position changes nothing and returns that position.
            return ::SetFilePointerEx(m_file, LARGE_INTEGER{}, &pos, FILE_CURRENT) ? pos.QuadPart : 0;
        }

        bool setPos(int64 pos)
        {
            // size() also flushes, which puts the buffered bytes at the old position before the
            // pointer moves. The end itself is allowed: a file of 100 bytes accepts 0 to 100 and
            // refuses 101.
            if (!m_opened || pos < 0 || pos > size())
            {
                return false;
            }
            LARGE_INTEGER target;
            target.QuadPart = pos;
            LARGE_INTEGER landed;
            return ::SetFilePointerEx(m_file, target, &landed, FILE_BEGIN) && landed.QuadPart == pos;
        }

        uint32 write(const void* src, uint32 size)
        {
            // Refusing after a failure keeps later bytes from being stored behind a gap.
            if (!m_opened || m_failed || !src || size == 0)
            {
                return 0;
            }
            if (size >= BufferSize)
            {
                // Earlier small writes must reach the file first, or the bytes would end up out of
                // order.
                if (!flush())
                {
                    return 0;
                }
                return writeFile(src, size);
            }
            // A write that exactly fills the buffer stays in it. With 65,000 bytes buffered, 536
            // more fit, while 1,000 more flush the 65,000 first and leave 1,000 buffered.
            if (m_buffered + size > BufferSize && m_buffered > 0 && !flush())
            {
                return 0;
            }
            // Allocated at the first small write, so a writer that receives only large blocks
            // never needs it.
            if (!m_buffer)
            {
                m_buffer = std::make_unique<uint8[]>(BufferSize);
            }
            std::memcpy(m_buffer.get() + m_buffered, src, size);
            m_buffered += size;
            return size;
        }

    private:
        // WriteFile of size bytes; a failed or short write marks the writer failed.
        uint32 writeFile(const void* src, uint32 size)
        {
            DWORD written = 0;
            if (!::WriteFile(m_file, src, size, &written, nullptr) || written != size)
            {
                // Read before the message is built, since calls made by Format() could replace the
                // thread's last error.
                const DWORD error = ::GetLastError();
                reportFailure(Format(L"WriteFile(): ", static_cast<uint32>(written), L"/", size, L" バイト, エラーコード "),
                              error);
            }
            return written;
        }

        // Marks the writer failed and logs the first failure since opening (the call, then
        // the platform's error code); later writes are refused without a message.
        void reportFailure(const String& call, DWORD error)
        {
            if (m_failed)
            {
                return;
            }
            m_failed = true;
            Log(LogLevel::Fail, Format(L"BinaryWriter \"", m_path, L"\" への書き込みに失敗しました。", call,
                                       static_cast<uint32>(error)));
        }

        HANDLE m_file = INVALID_HANDLE_VALUE;
        String m_path;
        std::unique_ptr<uint8[]> m_buffer;
        // Bytes waiting at the front of m_buffer, at most BufferSize.
        uint32 m_buffered = 0;
        bool m_failed = false;
        bool m_opened = false;
    };

    BinaryWriter::BinaryWriter() : pImpl(std::make_shared<CBinaryWriter>()) {}

    BinaryWriter::BinaryWriter(const String& path, WriteMode mode) : pImpl(std::make_shared<CBinaryWriter>())
    {
        // The result is dropped; isOpened() tells whether it worked.
        pImpl->open(path, mode);
    }

    bool BinaryWriter::open(const String& path, WriteMode mode) { return pImpl->open(path, mode); }
    bool BinaryWriter::close() { return pImpl->close(); }
    bool BinaryWriter::flush() { return pImpl->flush(); }
    bool BinaryWriter::flushToDisk() { return pImpl->flushToDisk(); }
    bool BinaryWriter::hasError() const { return pImpl->hasError(); }
    bool BinaryWriter::isOpened() const { return pImpl->isOpened(); }
    // Const although it may write: constness stops at the shared pointer, so the implementation
    // can still flush.
    int64 BinaryWriter::size() const { return pImpl->size(); }
    int64 BinaryWriter::getPos() const { return pImpl->getPos(); }
    bool BinaryWriter::setPos(int64 pos) { return pImpl->setPos(pos); }
    uint32 BinaryWriter::write(const void* src, uint32 size) { return pImpl->write(src, size); }
    const String& BinaryWriter::path() const { return pImpl->path(); }
}
