// The save file and the unlock rules of the tips.
#include "game/SaveFile.hpp"

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextReader.hpp"
#include "game/TextDocument.hpp"

#include <algorithm>
#include <array>

namespace zarn::game
{
    namespace
    {
        constexpr int32 TipCount = 10;

        // Object ids of the room.
        constexpr int32 Radio = 1;
        constexpr int32 Shelf = 3;
        constexpr int32 WasteBin = 4;
        constexpr int32 Doll = 5;
        constexpr int32 SchoolBag = 6;
        constexpr int32 CDCase = 8;
        constexpr int32 Mirror = 9;

        bool TipCondition(int32 tip, const IdList& chosen)
        {
            const int32 fifth = chosen.ids[4];
            const int32 sixth = chosen.ids[5];
            switch (tip)
            {
            case 0: return fifth == Shelf && sixth == Radio;
            case 1: return true;
            case 2: return sixth != Radio;
            case 3: return chosen.count(WasteBin) >= 1;
            case 4: return chosen.count(SchoolBag) >= 1;
            case 5: return true;
            case 6: return chosen.count(CDCase) >= 1;
            case 7: return fifth == Shelf;
            case 8: return chosen.count(Doll) >= 1;
            case 9: return chosen.count(Mirror) >= 1;
            default: return false;
            }
        }
    }

    SaveRead ReadTipFlags(const String& path, IdList& flags)
    {
        for (int32 i = 0; i < TipCount; ++i)
            flags.ids[i] = 0;
        // Only a file that is not there is missing; one that cannot be looked at is not.
        if (FileSystem::IsMissing(path))
            return SaveRead::Missing;
        BinaryReader reader(path);
        if (!reader.isOpened())
            return SaveRead::Unreadable;
        // Only the first ten values count; fewer bytes than the file holds there is a failed read.
        uint8 bytes[4 * TipCount] = {};
        const int64 wanted = std::min<int64>(reader.size(), sizeof(bytes));
        if (wanted < 0 || reader.read(bytes, wanted) != wanted)
            return SaveRead::Unreadable;
        for (int32 i = 0; i < TipCount && 4 * i + 4 <= wanted; ++i) // a cut-off value stays locked
        {
            const uint8* b = bytes + 4 * i;
            const uint32 value = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
            flags.ids[i] = value == 1 ? 1 : 0;
        }
        return SaveRead::Read;
    }

    bool WriteTipFlags(const String& path, const IdList& flags)
    {
        std::array<uint8, 4 * TipCount> bytes{};
        for (int32 i = 0; i < TipCount; ++i)
        {
            const uint32 value = static_cast<uint32>(flags.ids[i]);
            for (int32 b = 0; b < 4; ++b)
                bytes[4 * i + b] = static_cast<uint8>(value >> (8 * b));
        }
        return WriteFileReplacing(path, bytes.data(), static_cast<int64>(bytes.size()));
    }

    SaveRead MergeTipFlags(const String& path, IdList& flags)
    {
        IdList stored(40);
        const SaveRead read = ReadTipFlags(path, stored);
        for (int32 i = 0; i < TipCount; ++i)
        {
            if (stored.ids[i] == 1)
                flags.ids[i] = 1;
        }
        return read;
    }

    bool SaveTipFlags(const String& path, IdList& flags)
    {
        if (MergeTipFlags(path, flags) == SaveRead::Unreadable)
        {
            Log(LogLevel::Fail, L"セーブファイル \"" + path + L"\" が読み込めないため、書き換えませんでした。");
            return false;
        }
        // The temporary files of a write of this save that was cut off (the program ended or
        // killed) go first; nothing else in the folder is the save's.
        RemoveStalePartFilesOf(path);
        return WriteTipFlags(path, flags);
    }

    bool ReadTipSettings(const FileArchive& archive, int32& charactersPerLine, int32& fontUnit)
    {
        TextDocument settings;
        if (!settings.load(archive, L"Assets/Tips/config.txt"))
            return false;
        settings.nextParagraph(1);
        charactersPerLine = ParseInt(settings.nextParagraph(1));
        settings.nextParagraph(1);
        fontUnit = ParseInt(settings.nextParagraph(1));
        // A size of 0 is no font, and a wrap of 0 would put every character on a line of its own.
        return charactersPerLine > 0 && fontUnit > 0;
    }

    int32 NextDueTip(const IdList& flags, const IdList& chosenObjects)
    {
        for (int32 tip = 0; tip < TipCount; ++tip)
        {
            if (flags.ids[tip] == 0 && TipCondition(tip, chosenObjects))
                return tip;
        }
        return -1;
    }
}
