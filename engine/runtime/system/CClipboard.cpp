// The clipboard, drag-and-drop and IME components.
#include <windows.h>
#include <imm.h>
#include <shellapi.h>

#include <cstring>
#include <new>

#include "engine/runtime/system/CClipboard.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        // Moves text, images and file paths between the engine and the Windows clipboard, collects
        // dropped files and places the input method's composition window. Each component's init
        // stores the main window handle, which is null if the engine has no window yet, so init
        // has to come after the window exists. Clipboard data is read while an OpenedClipboard
        // object holds the clipboard and is copied before it closes. Dropped paths wait under a
        // mutex until takeDroppedPaths swaps them out. The drop and composition positions are each
        // packed into one 64-bit value, so that x and y are loaded and stored together.
        HWND MainWindow()
        {
            IZarnetWindow* window = g_engine ? g_engine->window : nullptr;
            return window ? window->getHandle() : nullptr;
        }

        // Closes the clipboard on every path out of an operation that opened it.
        class OpenedClipboard
        {
        public:
            // Opening fails while another window has the clipboard open. Callers therefore test
            // the object, and the destructor closes only what was opened here.
            OpenedClipboard() : m_open(::OpenClipboard(nullptr) != FALSE) {}
            ~OpenedClipboard()
            {
                if (m_open)
                    ::CloseClipboard();
            }
            // A copy would close the clipboard a second time.
            OpenedClipboard(const OpenedClipboard&) = delete;
            OpenedClipboard& operator=(const OpenedClipboard&) = delete;
            explicit operator bool() const noexcept { return m_open; }

        private:
            bool m_open;
        };

        // File index of a drop as a full path: its length is asked first, so that long
        // paths arrive whole.
        String DroppedFile(HDROP drop, UINT index)
        {
            const UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
            if (length == 0)
                return String();
            String name(static_cast<std::size_t>(length) + 1, L'\0');
            const UINT copied = ::DragQueryFileW(drop, index, name.data(), length + 1);
            if (copied == 0 || copied > length)
                return String();
            // Cuts off the terminator, which would otherwise count as part of the string.
            name.resize(copied);
            return FileSystem::FullPath(name);
        }

        std::vector<String> DroppedFiles(HDROP drop)
        {
            std::vector<String> paths;
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i)
            {
                String path = DroppedFile(drop, i);
                // A name that could not be read is left out, so the result can be shorter than
                // count.
                if (!path.empty())
                    paths.push_back(std::move(path));
            }
            return paths;
        }
    }

    uint64 PackPoint(const Point& point) noexcept
    {
        // y goes through uint32 so that its sign does not spread into the upper half: (1, -2)
        // packs to 0x00000001FFFFFFFE. UnpackPoint turns each half back into a signed value.
        return (static_cast<uint64>(static_cast<uint32>(point.x)) << 32) | static_cast<uint32>(point.y);
    }

    Point UnpackPoint(uint64 packed) noexcept
    {
        return Point{ static_cast<int32>(static_cast<uint32>(packed >> 32)), static_cast<int32>(static_cast<uint32>(packed)) };
    }

    // ---- clipboard

    void CClipboard::init()
    {
        m_window = MainWindow();
        // What is on the clipboard already does not count as a change for hasChanged.
        m_sequenceNumber = ::GetClipboardSequenceNumber();
    }

    ClipboardContent CClipboard::contentKind()
    {
        OpenedClipboard clipboard;
        if (!clipboard)
            return ClipboardContent::None;
        // The order decides when several formats are present: text with a bitmap reports Text.
        // Windows converts between its text formats, so CF_TEXT is also available when a program
        // stored only Unicode text.
        if (::IsClipboardFormatAvailable(CF_TEXT))
            return ClipboardContent::Text;
        if (::IsClipboardFormatAvailable(CF_BITMAP))
            return ClipboardContent::Image;
        if (::IsClipboardFormatAvailable(CF_HDROP))
            return ClipboardContent::FilePaths;
        return ClipboardContent::None;
    }

    String CClipboard::getText()
    {
        if (!::IsClipboardFormatAvailable(CF_TEXT))
            return String();
        OpenedClipboard clipboard;
        if (!clipboard)
            return String();
        // The handle stays the clipboard's: it must not be freed here, and it is good only while
        // the clipboard is open.
        HANDLE data = ::GetClipboardData(CF_TEXT);
        if (!data)
            return String();
        const char* bytes = static_cast<const char*>(::GlobalLock(data));
        if (!bytes)
            return String();
        String text = DecodeTextBlock(bytes, ::GlobalSize(data));
        ::GlobalUnlock(data);
        return text;
    }

    String CClipboard::DecodeTextBlock(const char* bytes, std::size_t size)
    {
        // The block comes from another program: its terminator is not trusted beyond its size.
        const void* end = std::memchr(bytes, 0, size);
        // A block of 8 bytes with its first zero at index 3 gives length 3; one without a zero
        // gives all 8.
        const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes) : size;
        return Widen(std::string(bytes, length));
    }

    Image CClipboard::getImage()
    {
        if (!::IsClipboardFormatAvailable(CF_BITMAP))
            return Image();
        OpenedClipboard clipboard;
        if (!clipboard)
            return Image();
        // Owned by the clipboard, so no path here deletes it.
        HBITMAP bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
        if (!bitmap)
            return Image();
        BITMAP info{};
        if (::GetObjectW(bitmap, sizeof(info), &info) == 0)
            return Image();
        const LONG width = info.bmWidth;
        const LONG height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
        // The image holds at most 8192 pixels a side: a larger bitmap is refused rather than
        // read into too small a block.
        if (width <= 0 || height <= 0 || width > static_cast<LONG>(MaxImageSize) || height > static_cast<LONG>(MaxImageSize))
            return Image();
        // Up to 256 MB for a bitmap of another program: without that much memory there is no image.
        Image image;
        try
        {
            image = Image(width, height);
        }
        catch (const std::bad_alloc&)
        {
            return Image();
        }
        // GetDIBits writes width times height pixels of 4 bytes straight into the image, so its
        // storage must have exactly that many.
        if (image.num_pixels() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            return Image();

        BITMAPV5HEADER header{};
        header.bV5Size = sizeof(header);
        header.bV5Width = width;
        // A negative height asks for rows from top to bottom; a positive one would deliver the
        // image upside down.
        header.bV5Height = -height;
        header.bV5Planes = 1;
        header.bV5BitCount = 32;
        header.bV5Compression = BI_BITFIELDS;
        header.bV5RedMask = 0x00FF0000;
        header.bV5GreenMask = 0x0000FF00;
        header.bV5BlueMask = 0x000000FF;
        header.bV5AlphaMask = 0xFF000000;
        HDC dc = ::GetDC(m_window);
        const int lines = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), image.data(),
                                      reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
        ::ReleaseDC(m_window, dc);
        // With fewer lines than asked for, part of the image would be unfilled, so none of it is
        // returned.
        if (lines != height)
            return Image();
        for (Color& pixel : image)
        {
            // The masks above put blue in the lowest byte, so red and blue change places to fit
            // Color. Alpha is set to opaque because a bitmap's fourth byte often holds no real
            // alpha.
            std::swap(pixel.r, pixel.b);
            pixel.a = 255;
        }
        return image;
    }

    std::vector<String> CClipboard::getFilePaths()
    {
        // Cleared first, so a missing format or a failed open returns an empty list and not the
        // last result.
        m_filePaths.clear();
        if (::IsClipboardFormatAvailable(CF_HDROP))
        {
            OpenedClipboard clipboard;
            // Unlike the handle in onDropFiles, this one belongs to the clipboard, so DragFinish
            // is not called on it.
            if (clipboard)
                if (HDROP drop = static_cast<HDROP>(::GetClipboardData(CF_HDROP)))
                    m_filePaths = DroppedFiles(drop);
        }
        return m_filePaths;
    }

    std::string CClipboard::EncodeText(const String& text, uint32 codePage)
    {
        // Terminator included, so that an empty text gives one zero byte.
        const int units = static_cast<int>(text.size() + 1);
        // The first call only measures. The terminator is part of units and so of the result: "ab"
        // needs 3 bytes in a single-byte code page.
        const int needed = ::WideCharToMultiByte(codePage, 0, text.c_str(), units, nullptr, 0, nullptr, nullptr);
        if (needed <= 0)
            return std::string();
        std::string bytes(static_cast<std::size_t>(needed), '\0');
        const int written = ::WideCharToMultiByte(codePage, 0, text.c_str(), units, bytes.data(), needed, nullptr, nullptr);
        if (written != needed)
            return std::string();
        return bytes;
    }

    void CClipboard::setText(const String& text)
    {
        OpenedClipboard clipboard;
        if (!clipboard)
            return;
        // Encoding comes before EmptyClipboard, so a text that cannot be encoded leaves the old
        // content in place.
        const std::string bytes = EncodeText(text, CP_ACP);
        if (bytes.empty())
            return;
        // Counts up to the first zero byte, so a text with a null character inside is cut there.
        // The block is zero-filled and one byte longer, which supplies the terminator that the
        // copy leaves out.
        const std::size_t length = std::strlen(bytes.c_str());
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
        if (!block)
            return;
        if (void* target = ::GlobalLock(block))
        {
            std::memcpy(target, bytes.c_str(), length);
            ::GlobalUnlock(block);
            ::EmptyClipboard();
            // On success the system owns the block and it must not be freed; every failure after
            // the allocation falls through to GlobalFree.
            if (::SetClipboardData(CF_TEXT, block))
                return;
        }
        ::GlobalFree(block);
    }

    void CClipboard::setImage(const Image& image)
    {
        if (image.isEmpty())
            return;
        HDC windowDC = ::GetDC(m_window);
        HDC memoryDC = ::CreateCompatibleDC(windowDC);
        // Made from the window's DC because a new memory DC holds a monochrome bitmap, and a
        // bitmap compatible with that would lose its colours.
        HBITMAP bitmap = ::CreateCompatibleBitmap(windowDC, static_cast<int>(image.width()), static_cast<int>(image.height()));
        if (bitmap && memoryDC)
        {
            // The previous object is put back after the loop, since a bitmap must not be selected
            // in a DC when it is handed to the clipboard.
            HGDIOBJ previous = ::SelectObject(memoryDC, bitmap);
            for (uint32 y = 0; y < image.height(); ++y)
                for (uint32 x = 0; x < image.width(); ++x)
                {
                    // Alpha is dropped: RGB carries only the three colours.
                    const Color& c = image.at(x, y);
                    ::SetPixel(memoryDC, static_cast<int>(x), static_cast<int>(y), RGB(c.r, c.g, c.b));
                }
            ::SelectObject(memoryDC, previous);
            // Opened only after the pixels are drawn, so the slow loop does not keep other
            // programs from the clipboard.
            OpenedClipboard clipboard;
            if (clipboard)
            {
                ::EmptyClipboard();
                // Null marks that the system now owns the bitmap, so the DeleteObject at the end
                // is skipped.
                if (::SetClipboardData(CF_BITMAP, bitmap))
                    bitmap = nullptr;
            }
        }
        if (memoryDC)
            ::DeleteDC(memoryDC);
        ::ReleaseDC(m_window, windowDC);
        if (bitmap)
            ::DeleteObject(bitmap);
    }

    void CClipboard::clear()
    {
        OpenedClipboard clipboard;
        if (clipboard)
            ::EmptyClipboard();
    }

    bool CClipboard::hasChanged()
    {
        const uint32 number = ::GetClipboardSequenceNumber();
        if (number == m_sequenceNumber)
            return false;
        // Reports each change once: a second call without a new change returns false. The number
        // also moves when this program sets or clears the clipboard.
        m_sequenceNumber = number;
        return true;
    }

    // ---- drag and drop

    void CDragdrop::init() { m_window = MainWindow(); }

    bool CDragdrop::isAccepting() { return m_accepting; }

    void CDragdrop::setAccept(bool accept)
    {
        if (accept == m_accepting)
            return;
        m_accepting = accept;
        ::DragAcceptFiles(m_window, accept ? TRUE : FALSE);
        // Paths not yet taken are thrown away when dropping is turned off. clear locks m_mutex
        // itself, so this function must not hold it here.
        if (!accept)
            clear();
    }

    bool CDragdrop::hasNewItems()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_dropped.empty();
    }

    std::vector<String> CDragdrop::takeDroppedPaths()
    {
        std::vector<String> taken;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap leaves m_dropped empty, so each path is handed out once.
        taken.swap(m_dropped);
        return taken;
    }

    Point CDragdrop::dropPos() { return UnpackPoint(m_dropPos.load()); }

    void CDragdrop::onDropFiles(HDROP__* drop)
    {
        if (!drop)
            return;
        // Paths and point are read before DragFinish, which frees the memory behind the handle.
        std::vector<String> paths = DroppedFiles(drop);
        POINT point{};
        ::DragQueryPoint(drop, &point);
        // Stored before the paths are added, so whoever sees the new items does not find the
        // position of an earlier drop. Paths of several drops add up, but only the last position
        // is kept.
        m_dropPos.store(PackPoint(Point{ point.x, point.y }));
        ::DragFinish(drop);
        // Locked only for the moves; the queries to the system above run without it.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (String& path : paths)
            m_dropped.push_back(std::move(path));
    }

    void CDragdrop::clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dropped.clear();
    }

    // ---- input method

    void CIME::init() { m_window = MainWindow(); }

    void CIME::onStartComposition()
    {
        HIMC context = ::ImmGetContext(m_window);
        // Without an input context there is nothing to place and nothing to release.
        if (!context)
            return;
        const Point pos = compositionPos();
        COMPOSITIONFORM form{};
        // The point is the upper left corner of the composition window, in client coordinates.
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = POINT{ pos.x, pos.y };
        if (::ImmSetCompositionWindow(context, &form))
        {
            LOGFONTW font{};
            // A positive height asks for the height of the character cell; a negative one would
            // mean the character itself.
            font.lfHeight = 24;
            wcscpy_s(font.lfFaceName, L"Meiryo");
            ::ImmSetCompositionFontW(context, &font);
        }
        ::ImmReleaseContext(m_window, context);
    }

    Point CIME::compositionPos() { return UnpackPoint(m_compositionPos.load()); }

    // Only stores the point. onStartComposition reads it, so a change made during a composition
    // takes effect at the next start.
    void CIME::setCompositionPos(const Point& pos) { m_compositionPos.store(PackPoint(pos)); }
}
