#pragma once
// Writes a file through IWriter, gathering small writes in a 64 KiB buffer.
// Copies share one open file; it is flushed and closed when the last copy
// goes. Every write to the platform is checked: the first failure is logged,
// the writer then accepts nothing more, and close() reports false.

#include <memory>
#include <type_traits>

#include "engine/foundation/IWriter.hpp"
#include "engine/foundation/String.hpp"

namespace zarn
{
    enum class WriteMode : uint32
    {
        // The file is created or emptied.
        Truncate = 0,
        // The file is opened or created and writing starts at its end.
        Append = 1,
    };

    class BinaryWriter : public IWriter
    {
    public:
        // A closed writer.
        BinaryWriter();

        // Opens path at once, creating missing parent directories.
        explicit BinaryWriter(const String& path, WriteMode mode = WriteMode::Truncate);

        // Closes an open file first; false (and logged) when path cannot be opened.
        bool open(const String& path, WriteMode mode = WriteMode::Truncate);

        // Flushes and closes. False when any byte accepted since opening failed to
        // reach the file; true for a writer that was not open.
        bool close();

        // Hands the buffered bytes to the platform; false when that failed.
        bool flush();

        // Flushes, then has the system write the file's data to the disk (FlushFileBuffers), so
        // that it survives a power cut; false (and logged) when either failed.
        bool flushToDisk();

        // Whether a write or flush since opening failed.
        bool hasError() const;

        bool isOpened() const override;

        // Flushes, then the size of the file.
        int64 size() const override;

        // Flushes, then the file position.
        int64 getPos() const override;
        bool setPos(int64 pos) override;

        // Up to 65,535 bytes are buffered; larger writes go straight to the file after
        // the buffer. Returns the bytes accepted: 0 when closed or after a failure.
        uint32 write(const void* src, uint32 size) override;

        // Writes the bytes of a plain value; true when all of them were accepted.
        template <class T>
            requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>)
        bool write(const T& value)
        {
            return write(&value, static_cast<uint32>(sizeof(T))) == sizeof(T);
        }

        // The path given at opening; "" when closed.
        const String& path() const;

    private:
        class CBinaryWriter;
        std::shared_ptr<CBinaryWriter> pImpl;
    };
}
