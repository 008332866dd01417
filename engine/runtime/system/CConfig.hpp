/*
 * Declares a settings store that maps each registered key to its current text and an optional
 * callback, next to a separately held configuration file reader.
 */
#pragma once
// The settings component. Used on the UI thread during start-up; no locks.

#include <memory>
#include <unordered_map>

#include "engine/runtime/system/IZarnetConfig.hpp"

namespace zarn
{
    class CConfig final : public IZarnetConfig
    {
    public:
        CConfig();
        ~CConfig() override;

        void init() override;
        String get(const String& key) const override;
        bool setInt(const String& key, int32 value) override;
        bool setDouble(const String& key, double value) override;
        bool setBool(const String& key, bool value) override;
        bool setString(const String& key, const String& text) override;
        void registerKey(const String& key, const String& defaultText, SettingCallback apply) override;
        INIReader& ini() override;

    private:
        struct Setting
        {
            String value;
            // May be empty; then every text is accepted for the key.
            SettingCallback apply;
        };

        std::unordered_map<String, Setting> m_settings;
        // Null until init() or the first ini() call; the reference from ini() is valid only while
        // this object is kept.
        std::unique_ptr<INIReader> m_ini;
    };
}
