/*
 * Keeps settings as text under registered keys and gives access to the configuration file's
 * reader. The typed setters turn their value into text and pass through one setter, which lets the
 * owning component's callback accept or refuse it before it is stored. Settings and file are
 * separate here: nothing copies a value from one to the other.
 */
#include "engine/runtime/system/CConfig.hpp"

#include <cwchar>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"

namespace zarn
{
    namespace
    {
        constexpr wchar_t ConfigPath[] = L"Engine/config.ini";
    }

    Optional<int32> ParseSettingInteger(const String& text)
    {
        const wchar_t* begin = text.c_str();
        wchar_t* end = nullptr;
        // Base 0 takes the prefix into account: "0x10" gives 16 and "010" gives 8. Trailing text
        // is ignored, so "12ab" gives 12.
        const long value = std::wcstol(begin, &end, 0);
        if (end == begin)
        {
            return none;
        }
        return static_cast<int32>(value);
    }

    CConfig::CConfig() = default;
    CConfig::~CConfig() = default;

    void CConfig::init()
    {
        m_ini = FileSystem::Exists(ConfigPath) ? std::make_unique<INIReader>(ConfigPath, false)
                                                : std::make_unique<INIReader>();
    }

    // An unknown key gives an empty string, the same as a key whose stored text is empty.
    String CConfig::get(const String& key) const
    {
        const auto it = m_settings.find(key);
        return it == m_settings.end() ? String() : it->second.value;
    }

    bool CConfig::setInt(const String& key, int32 value)
    {
        return setString(key, ToString(value));
    }

    bool CConfig::setDouble(const String& key, double value)
    {
        return setString(key, ToString(value, 3));
    }

    bool CConfig::setBool(const String& key, bool value)
    {
        return setString(key, value ? L"true" : L"false");
    }

    bool CConfig::setString(const String& key, const String& text)
    {
        const auto it = m_settings.find(key);
        if (it == m_settings.end())
        {
            return false;
        }
        // The callback runs before the store, so a refused text leaves the old value in place.
        if (it->second.apply && !it->second.apply(text))
        {
            return false;
        }
        it->second.value = text;
        return true;
    }

    void CConfig::registerKey(const String& key, const String& defaultText, SettingCallback apply)
    {
        m_settings.try_emplace(key, Setting{defaultText, apply});
        // The component's field takes the default now, even when an earlier entry was kept.
        if (apply)
        {
            apply(defaultText);
        }
    }

    INIReader& CConfig::ini()
    {
        // Covers a call made before init(), so the returned reference always has an object behind
        // it.
        if (!m_ini)
        {
            m_ini = std::make_unique<INIReader>();
        }
        return *m_ini;
    }
}
