#pragma once
// Clipboard (registry slot 20), the files dropped on the window (slot 21) and the input-method
// composition window (slot 25).

#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

struct HDROP__;

namespace zarn
{
    class Image;

    enum class ClipboardContent : int32
    {
        None = 0,
        Text = 1,
        Image = 2,
        FilePaths = 3,
    };

    // The clipboard, opened and closed within each operation; main thread.
    class IZarnetClipboard
    {
    public:
        virtual ~IZarnetClipboard() = default;
        virtual void init() = 0;
        virtual ClipboardContent contentKind() = 0;
        // The ANSI text (code page of the system); empty when there is none.
        virtual String getText() = 0;
        // The bitmap, fully opaque; empty when there is none or a side exceeds 8192.
        virtual Image getImage() = 0;
        // The dropped-file list as full paths, folders ending in "/".
        virtual std::vector<String> getFilePaths() = 0;
        virtual void setText(const String& text) = 0;
        // An empty image leaves the clipboard as it is.
        virtual void setImage(const Image& image) = 0;
        virtual void clear() = 0;
        // True once after every change of the clipboard (also this component's own writes).
        virtual bool hasChanged() = 0;
    };

    // Files dropped on the window: appended on the UI thread, taken on the main thread.
    class IZarnetDragdrop
    {
    public:
        virtual ~IZarnetDragdrop() = default;
        virtual void init() = 0;
        virtual bool isAccepting() = 0;
        // Turning it off discards the paths not yet taken.
        virtual void setAccept(bool accept) = 0;
        virtual bool hasNewItems() = 0;
        // The paths of every drop since the last take, first drop first; empties the list.
        virtual std::vector<String> takeDroppedPaths() = 0;
        // The client point of the last drop.
        virtual Point dropPos() = 0;
        // UI thread, on WM_DROPFILES: takes the drop's files and releases the drop.
        virtual void onDropFiles(HDROP__* drop) = 0;
        virtual void clear() = 0;
    };

    // The input method's composition window: placed at compositionPos with a 24-pixel Meiryo.
    class IZarnetIME
    {
    public:
        virtual ~IZarnetIME() = default;
        virtual void init() = 0;
        // UI thread, on WM_IME_STARTCOMPOSITION.
        virtual void onStartComposition() = 0;
        virtual Point compositionPos() = 0;
        virtual void setCompositionPos(const Point& pos) = 0;
    };
}
