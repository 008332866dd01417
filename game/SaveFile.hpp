#pragma once
// The save file: ten little-endian 32-bit unlock flags, one per tip; the rules that unlock the
// tips after an ending; the settings of the tips viewer.

#include "engine/foundation/String.hpp"
#include "game/IdList.hpp"

namespace zarn
{
    class FileArchive;
}

namespace zarn::game
{
    inline constexpr const wchar_t* SaveFilePath = L"Save/savedata.bin";

    // What a read of the save file found.
    enum class SaveRead
    {
        Read,       // the file, whole or short
        Missing,    // no file
        Unreadable, // a file that cannot be opened or read (held by another program, denied)
    };

    // Reads the flags of tips 0-9 into entries 0-9. Only whole 4-byte values count, and only a
    // value of exactly 1 unlocks its tip; every other value, and every tip past the end of a
    // short, missing or unreadable file, is locked (0).
    SaveRead ReadTipFlags(const String& path, IdList& flags);

    // Writes entries 0-9 as the 40-byte file, into a temporary file beside it that replaces the
    // old one only once it is complete; a failed write leaves the old file as it was.
    bool WriteTipFlags(const String& path, const IdList& flags);

    // Every tip the file unlocks is unlocked in flags too (none when the file is missing or
    // cannot be read); what the read found.
    SaveRead MergeTipFlags(const String& path, IdList& flags);

    // The save after an ending: the file is read again and every tip unlocked there stays
    // unlocked (in flags too), then the flags are written. A file that exists but cannot be read
    // is kept as it is (logged): false then, as when the write fails. Part files that a cut-off
    // write left beside the file are removed.
    bool SaveTipFlags(const String& path, IdList& flags);

    // The tips viewer's two settings from "Assets/Tips/config.txt" (lines 2 and 4: characters per
    // line and the font size in units of H/480); false when the file is missing or a value is not
    // a positive number.
    bool ReadTipSettings(const FileArchive& archive, int32& charactersPerLine, int32& fontUnit);

    // The lowest-numbered tip whose condition holds for the week's choices (entry d: the object
    // chosen on day d) and that is still locked; -1 when there is none.
    int32 NextDueTip(const IdList& flags, const IdList& chosenObjects);
}
