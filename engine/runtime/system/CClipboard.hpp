#pragma once
// The clipboard, drag-and-drop and IME components over the Win32 clipboard, shell drops and
// the input-method manager.

#include <atomic>
#include <mutex>
#include <string>

#include "engine/runtime/system/IZarnetClipboard.hpp"

struct HWND__;

namespace zarn
{
    class CClipboard final : public IZarnetClipboard
    {
    public:
        void init() override;
        ClipboardContent contentKind() override;
        String getText() override;
        Image getImage() override;
        std::vector<String> getFilePaths() override;
        void setText(const String& text) override;
        void setImage(const Image& image) override;
        void clear() override;
        bool hasChanged() override;

        // The text in a code page with its terminator, sized by the conversion itself; empty
        // when the conversion fails.
        static std::string EncodeText(const String& text, uint32 codePage);

        // The ANSI text of a block of size bytes from another program: up to its first zero
        // byte, or the whole block when it holds none.
        static String DecodeTextBlock(const char* bytes, std::size_t size);

    private:
        HWND__* m_window = nullptr;
        std::vector<String> m_filePaths;
        uint32 m_sequenceNumber = 0;
    };

    class CDragdrop final : public IZarnetDragdrop
    {
    public:
        void init() override;
        bool isAccepting() override;
        void setAccept(bool accept) override;
        bool hasNewItems() override;
        std::vector<String> takeDroppedPaths() override;
        Point dropPos() override;
        void onDropFiles(HDROP__* drop) override;
        void clear() override;

    private:
        HWND__* m_window = nullptr;
        std::mutex m_mutex;
        // Guarded by m_mutex.
        std::vector<String> m_dropped;
        // Written on the UI thread, read on the main thread: x and y packed in one word.
        std::atomic<uint64> m_dropPos{0};
        bool m_accepting = true;
    };

    class CIME final : public IZarnetIME
    {
    public:
        void init() override;
        void onStartComposition() override;
        Point compositionPos() override;
        void setCompositionPos(const Point& pos) override;

    private:
        HWND__* m_window = nullptr;
        // Set on the main thread, read on the UI thread: x and y packed in one word.
        std::atomic<uint64> m_compositionPos{0};
    };

    // A point packed into one word and back, for positions shared between threads.
    uint64 PackPoint(const Point& point) noexcept;
    Point UnpackPoint(uint64 packed) noexcept;
}
