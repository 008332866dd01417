/*
 * Reads bytes from either a file on disk or a resource already in memory, chosen by the path when
 * it is opened. The public class only forwards to CBinaryReader, which keeps the state and
 * branches on the kind of source in each operation. A file's position lives in its Windows handle,
 * a resource's in a member, and both kinds report failure through short counts or false rather
 * than exceptions. Reading everything at once is built on the same seek and positioned read.
 */
#include <windows.h>

#include "engine/foundation/BinaryReader.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/Optional.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue lines.
        constexpr uint32 MessageOpenFailed = 14;
        constexpr uint32 MessageResourceLoadFailed = 17;

        // The largest count handed to one ReadFile call.
        constexpr int64 MaxReadChunk = 1 << 30;
    }

    // Holds one source at a time: a non-null m_resourceData marks a resource, otherwise m_file is
    // the source. The object owns the file handle, so copying is disabled; two copies would close
    // the same handle.
    class BinaryReader::CBinaryReader
    {
    public:
        CBinaryReader() = default;
        CBinaryReader(const CBinaryReader&) = delete;
        CBinaryReader& operator=(const CBinaryReader&) = delete;
        ~CBinaryReader() { close(); }

        bool open(const String& path)
        {
            // Dropping the previous source first means a failed open leaves the reader closed and
            // empty, not on the old source.
            close();
            if (FileSystem::IsResourcePath(path))
            {
                const ResourceBytes resource = FileSystem::GetResource(path);
                if (!resource.data)
                {
                    LogByIndex(LogLevel::Fail, MessageResourceLoadFailed, path);
                    return false;
                }
                // Only the pointer is kept, with no copy, and close merely forgets it; the bytes
                // must outlive their use here.
                m_resourceData = resource.data;
                m_size = resource.size;
                m_resourcePath = path;
                m_resourcePos = 0;
                m_opened = true;
                return true;
            }

            // Other handles may read and write the file meanwhile, so its length can change after
            // m_size is taken below.
            m_file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            LARGE_INTEGER size;
            if (m_file != INVALID_HANDLE_VALUE && !::GetFileSizeEx(m_file, &size))
            {
                ::CloseHandle(m_file);
                // A file whose size cannot be read is treated as not opened: resetting the handle
                // leads into the next branch, which logs and returns false.
                m_file = INVALID_HANDLE_VALUE;
            }
            if (m_file == INVALID_HANDLE_VALUE)
            {
                LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                return false;
            }
            m_size = size.QuadPart;
            m_path = path;
            m_opened = true;
            return true;
        }

        void close()
        {
            if (m_file != INVALID_HANDLE_VALUE)
            {
                ::CloseHandle(m_file);
                m_file = INVALID_HANDLE_VALUE;
            }
            m_size = 0;
            m_path.clear();
            m_resourcePath.reset();
            m_resourceData = nullptr;
            m_resourcePos = 0;
            m_opened = false;
        }

        bool isOpened() const { return m_opened; }
        int64 size() const { return m_size; }
        // Empty after close or a failed open, because the path is stored only once opening has
        // succeeded.
        const String& path() const { return m_resourcePath ? *m_resourcePath : m_path; }

        int64 getPos() const
        {
            if (isResource())
            {
                return m_resourcePos;
            }
            LARGE_INTEGER pos;
            // A move by zero from the current position changes nothing and reports where the
            // handle stands.
            if (m_file == INVALID_HANDLE_VALUE || !::SetFilePointerEx(m_file, LARGE_INTEGER{}, &pos, FILE_CURRENT))
            {
                return 0;
            }
            return pos.QuadPart;
        }

        // Moves to pos and returns where the position is afterwards.
        int64 seek(int64 pos)
        {
            if (isResource())
            {
                // The end, m_size, is allowed as a position; reading there copies nothing.
                m_resourcePos = std::clamp<int64>(pos, 0, m_size);
                return m_resourcePos;
            }
            if (m_file == INVALID_HANDLE_VALUE)
            {
                return 0;
            }
            LARGE_INTEGER target;
            target.QuadPart = pos;
            LARGE_INTEGER landed;
            if (pos < 0 || !::SetFilePointerEx(m_file, target, &landed, FILE_BEGIN))
            {
                // The handle has not moved, so the caller gets the unchanged position and can
                // detect the failure by comparing it with the one it asked for.
                return getPos();
            }
            return landed.QuadPart;
        }

        bool setPos(int64 pos)
        {
            if (!m_opened || pos < 0 || pos > m_size)
            {
                return false;
            }
            // The range was checked above, so a different landing place means that the seek itself
            // failed.
            return seek(pos) == pos;
        }

        int64 skip(int64 offset)
        {
            if (!m_opened)
            {
                return 0;
            }
            const int64 current = getPos();
            // Saturate instead of overflowing on absurd offsets.
            const int64 target = (offset > 0 && current > INT64_MAX - offset) ? INT64_MAX : current + offset;
            // Only a positive offset needs the guard: current is not negative, so adding a
            // negative offset cannot overflow. The result is where the seek ended, which may
            // differ from target.
            return seek(target);
        }

        int64 read(void* dst, int64 size)
        {
            if (!m_opened || !dst || size <= 0)
            {
                return 0;
            }
            if (isResource())
            {
                const int64 n = copyResource(dst, m_resourcePos, size);
                m_resourcePos += n;
                return n;
            }
            return readFile(dst, size);
        }

        int64 read(void* dst, int64 pos, int64 size)
        {
            if (!m_opened || !dst || pos < 0 || size <= 0)
            {
                return 0;
            }
            if (isResource())
            {
                const int64 n = copyResource(dst, pos, size);
                // A positioned read moves the position to just behind the bytes copied. With a
                // size of 100, 20 bytes asked at 90 copy 10 and leave it at 100; asked at 150 they
                // copy none and also leave it at 100.
                m_resourcePos = std::min(pos, m_size) + n;
                return n;
            }
            // As with a resource, the position is not put back: it ends behind the bytes that were
            // read.
            if (seek(pos) != pos)
            {
                return 0;
            }
            return readFile(dst, size);
        }

        int64 lookahead(void* dst, int64 size)
        {
            if (!m_opened || !dst || size <= 0)
            {
                return 0;
            }
            if (isResource())
            {
                return copyResource(dst, m_resourcePos, size);
            }
            // A file has no peek, so the read really moves the handle and the saved position is
            // restored afterwards.
            const int64 saved = getPos();
            const int64 n = readFile(dst, size);
            seek(saved);
            return n;
        }

        int64 lookahead(void* dst, int64 pos, int64 size)
        {
            if (!m_opened || !dst || pos < 0 || size <= 0)
            {
                return 0;
            }
            if (isResource())
            {
                return copyResource(dst, pos, size);
            }
            const int64 saved = getPos();
            int64 n = 0;
            if (seek(pos) == pos)
            {
                n = readFile(dst, size);
            }
            // Runs even when the seek above failed, so both outcomes end at the saved position.
            seek(saved);
            return n;
        }

    private:
        bool isResource() const { return m_resourceData != nullptr; }

        // Copies up to size bytes of the resource from pos; 0 when pos lies outside it.
        int64 copyResource(void* dst, int64 pos, int64 size) const
        {
            if (pos < 0 || pos >= m_size)
            {
                return 0;
            }
            // pos is below m_size here, so at least one byte remains and the subtraction cannot go
            // negative.
            const int64 n = std::min(size, m_size - pos);
            std::memcpy(dst, m_resourceData + pos, static_cast<std::size_t>(n));
            return n;
        }

        // ReadFile at the current position, in chunks the platform's 32-bit counts can hold.
        int64 readFile(void* dst, int64 size)
        {
            uint8* out = static_cast<uint8*>(dst);
            int64 total = 0;
            while (total < size)
            {
                // A request of 2.5 GiB, for example, becomes two reads of 1 GiB and one of 512
                // MiB.
                const DWORD request = static_cast<DWORD>(std::min(size - total, MaxReadChunk));
                DWORD got = 0;
                if (!::ReadFile(m_file, out + total, request, &got, nullptr))
                {
                    // Bytes from earlier chunks still count, so an error shows only as a total
                    // smaller than size.
                    break;
                }
                total += got;
                // A short chunk means the end of the file was reached; stopping here also keeps a
                // read of zero bytes from looping forever.
                if (got < request)
                {
                    break;
                }
            }
            return total;
        }

        HANDLE m_file = INVALID_HANDLE_VALUE;
        int64 m_size = 0;
        String m_path;
        Optional<String> m_resourcePath;
        const uint8* m_resourceData = nullptr;
        int64 m_resourcePos = 0;
        bool m_opened = false;
    };

    // Both constructors create the implementation because the forwarding methods use pImpl without
    // a null check.
    BinaryReader::BinaryReader() : pImpl(std::make_shared<CBinaryReader>()) {}

    BinaryReader::BinaryReader(const String& path) : pImpl(std::make_shared<CBinaryReader>())
    {
        // The result is dropped; callers learn from isOpened whether the path could be opened.
        pImpl->open(path);
    }

    bool BinaryReader::isOpened() const { return pImpl->isOpened(); }
    int64 BinaryReader::size() const { return pImpl->size(); }
    int64 BinaryReader::getPos() const { return pImpl->getPos(); }
    bool BinaryReader::setPos(int64 pos) { return pImpl->setPos(pos); }
    int64 BinaryReader::skip(int64 offset) { return pImpl->skip(offset); }
    int64 BinaryReader::read(void* dst, int64 pos, int64 size) { return pImpl->read(dst, pos, size); }
    int64 BinaryReader::read(void* dst, int64 size) { return pImpl->read(dst, size); }
    bool BinaryReader::supportsLookahead() const { return true; }
    // Const only covers the pointer: for a file the shared handle is moved and put back during the
    // call.
    int64 BinaryReader::lookahead(void* dst, int64 pos, int64 size) const { return pImpl->lookahead(dst, pos, size); }
    int64 BinaryReader::lookahead(void* dst, int64 size) const { return pImpl->lookahead(dst, size); }
    void BinaryReader::close() { pImpl->close(); }
    const String& BinaryReader::path() const { return pImpl->path(); }

    // Reads from the start wherever the position was, and leaves it at the end on success. An
    // empty array stands for failure as well as for an empty source.
    ByteArray BinaryReader::readAll()
    {
        if (!pImpl->isOpened() || pImpl->seek(0) != 0)
        {
            return ByteArray();
        }
        const int64 count = pImpl->size();
        // The 64-bit size can exceed what a vector can hold, notably in a 32-bit process; checking
        // first avoids a length exception.
        if (static_cast<uint64>(count) > std::vector<uint8>().max_size())
        {
            return ByteArray();
        }
        std::vector<uint8> bytes(static_cast<std::size_t>(count));
        // All or nothing: if the file has shrunk since it was opened, the count falls short and
        // the partial bytes are discarded.
        if (count > 0 && pImpl->read(bytes.data(), 0, count) != count)
        {
            return ByteArray();
        }
        return ByteArray(std::move(bytes));
    }
}
