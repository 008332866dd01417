#pragma once
// The settings component (registry slot 1): named settings registered by the
// components with a default text and an apply callback, and the reader of the
// optional file "Engine/config.ini" for the few settings read straight from it.
// Keys are dotted names; after the dot, "b" marks a boolean, "u" an unsigned
// number and "e" an enumeration.

#include <functional>

#include "engine/foundation/INIReader.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    // Validates a new setting text and carries it into its component; false refuses it.
    using SettingCallback = std::function<bool(const String&)>;

    class IZarnetConfig
    {
    public:
        // Destroys the reader and the settings.
        virtual ~IZarnetConfig() = default;

        // Loads "Engine/config.ini" from the current directory; an empty reader when it is missing.
        virtual void init() = 0;

        // The stored text of a registered key; "" for an unknown key.
        virtual String get(const String& key) const = 0;

        // setString with the decimal text of value.
        virtual bool setInt(const String& key, int32 value) = 0;

        // setString with value to 3 decimals, trailing zeros removed.
        virtual bool setDouble(const String& key, double value) = 0;

        // setString with "true" or "false".
        virtual bool setBool(const String& key, bool value) = 0;

        // False for an unknown key or a text the callback refuses (the value stays);
        // otherwise stores the text.
        virtual bool setString(const String& key, const String& text) = 0;

        // Adds the setting unless the key exists (an existing entry stays), then calls
        // apply with defaultText either way.
        virtual void registerKey(const String& key, const String& defaultText, SettingCallback apply) = 0;

        // The reader loaded by init (an empty one before).
        virtual INIReader& ini() = 0;
    };

    // A setting's integer as the C library's wcstol reads it with base 0: leading blanks
    // and a sign, then decimal, "0x" hexadecimal or "0" octal digits, the rest ignored;
    // none when no digit could be read.
    Optional<int32> ParseSettingInteger(const String& text);
}
