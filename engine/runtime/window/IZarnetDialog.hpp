#pragma once
// The common dialogs (open file, save file, colour, folder, font) for the main thread, run on
// the UI thread through the request channel. Each get* blocks the main thread until answered.

#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"

namespace zarn
{
    // FontStyle bits: 1 bold, 2 italic.
    struct FontSelection
    {
        String name; // face name
        int32 size = 0; // points
        int32 style = 0;

        friend bool operator==(const FontSelection&, const FontSelection&) = default;
    };

    class IZarnetDialog
    {
    public:
        virtual ~IZarnetDialog() = default;
        // UI thread: the window that owns the dialogs; true when there is one.
        virtual bool init() = 0;
        virtual void runOpenFile() = 0;
        // filter: description and pattern lines, each ended by a line feed ("Text\n*.txt\n").
        virtual Optional<String> getOpen(const String& title, const String& filter, const String& defaultPath) = 0;
        virtual void runSaveFile() = 0;
        virtual Optional<String> getSave(const String& title, const String& filter, const String& defaultPath) = 0;
        virtual void runChooseColor() = 0;
        virtual Optional<Color> getColor() = 0;
        virtual void runSelectFolder() = 0;
        virtual Optional<String> getFolder(const String& defaultPath) = 0;
        virtual void runChooseFont() = 0;
        virtual Optional<FontSelection> getFont() = 0;
    };
}
