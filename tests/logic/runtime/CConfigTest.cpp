// Settings: the registered keys' accepted texts (a table), the integer rule of
// the C library's wcstol with base 0 (a table), the set operations, double
// registration, and the INI-only settings of "Engine/config.ini".

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/runtime/system/IZarnetConfig.hpp"
#include "engine/runtime/system/IZarnetSIMD.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

// Runs ParseSettingInteger on its own, then drives the shared config object through the engine
// fixture. A set operation hands a text to the callback of its key; the callback's answer decides
// whether the text replaces the stored one, and a key that was not registered is refused. Settings
// that exist only in the INI file take another path: init loads the file, and ini() then answers
// with an optional value. Files therefore have to be written before init, and keys registered
// before they are set.
TEST(SettingInteger, ReadLikeWcstolWithBaseZero)
{
    struct Case
    {
        const wchar_t* text;
        bool read;
        int32 value;
    };
    // Base 0 takes the base from the prefix: 0x100 is 256 and 017 is octal 15. Reading stops at
    // the first character that does not fit, so 08 gives 0, because 8 is no octal digit, and 1.5
    // gives 1. A text without a digit right after the optional sign, such as "- 1", gives no value
    // at all, which differs from reading a 0.
    const Case cases[] = {
        {L"256", true, 256},     {L"  \t42", true, 42},  {L"+7", true, 7},      {L"-7", true, -7},
        {L"0x100", true, 256},   {L"0X1e", true, 30},    {L"017", true, 15},    {L"08", true, 0},
        {L"12abc", true, 12},    {L"0", true, 0},        {L"- 1", false, 0},
        {L"abc", false, 0},      {L"", false, 0},        {L"   ", false, 0},    {L"+", false, 0},
        {L"1.5", true, 1},
    };
    for (const Case& c : cases)
    {
        const Optional<int32> value = ParseSettingInteger(c.text);
        EXPECT_EQ(value.hasValue(), c.read) << U8(c.text);
        // Dereferenced only when a value is there and expected; a mismatch was already reported by
        // the check above, and the loop goes on to the next row.
        if (value && c.read)
        {
            EXPECT_EQ(*value, c.value) << U8(c.text);
        }
    }
}

class Config : public EngineTest
{
};

TEST_F(Config, RegisteredKeysAcceptAndRefuseTexts)
{
    // The logger, SIMD and profiler come up before the table, because their keys must be
    // registered by then: an unknown key is refused whatever its text.
    ASSERT_TRUE(startLogger());
    ASSERT_TRUE(GetSIMD()->init());
    GetProfiler()->init();
    IZarnetConfig& config = *GetConfig();
    const int32 sse = GetSIMD()->supportedSSE();

    struct Case
    {
        const wchar_t* key;
        String text;
        bool accepted;
    };
    // The rows run in order on one config, so an accepted text is what a later refused row for the
    // same key must leave in place. The SSE level has an upper limit, the supported level, but -5
    // passes. Booleans ignore case and outer blanks, yet 1 and yes are refused. Keys are
    // case-sensitive, as the last row shows.
    const Case cases[] = {
        {L"Logger.MaxImageSize", L"0", false},
        {L"Logger.MaxImageSize", L"8193", false},
        {L"Logger.MaxImageSize", L"-1", false},
        {L"Logger.MaxImageSize", L"abc", false},
        {L"Logger.MaxImageSize", L"0x100", true},
        {L"Logger.MaxImageSize", L"12abc", true},
        {L"Logger.MaxImageSize", L"8192", true},
        {L"Logger.MaxImageSize", L"1", true},
        {L"Logger.ImageQuality", L"101", false},
        {L"Logger.ImageQuality", L"100", true},
        {L"Logger.ImageQuality", L"0", true},
        {L"Logger.OutputLevel", L"3", false},
        {L"Logger.OutputLevel", L"-1", false},
        {L"Logger.OutputLevel", L"2", true},
        {L"Logger.OutputLevel", L" 0", true},
        {L"Logger.bAsciiArt", L"yes", false},
        {L"Logger.bAsciiArt", L"1", false},
        {L"Logger.bAsciiArt", L"  TRUE  ", true},
        {L"Logger.bAsciiArt", L"false", true},
        {L"Profiler.bWarning", L"off", false},
        {L"Profiler.bWarning", L"False", true},
        {L"SIMD.CurrentSSE", L"50", false},
        {L"SIMD.CurrentSSE", L"x", false},
        {L"SIMD.CurrentSSE", ToString(sse + 1), false},
        {L"SIMD.CurrentSSE", ToString(sse), true},
        {L"SIMD.CurrentSSE", L"0x14", true},
        {L"SIMD.CurrentSSE", L"-5", true},
        {L"Logger.Unknown", L"1", false},
        {L"logger.outputlevel", L"1", false},
    };
    for (const Case& c : cases)
    {
        // Read anew for each row, since an earlier row may have changed the same key.
        const String before = config.get(c.key);
        EXPECT_EQ(config.setString(c.key, c.text), c.accepted) << U8(c.key) << " = " << U8(c.text);
        // An accepted text is stored exactly as given: "0x100" does not become "256", and "  TRUE
        // " keeps its blanks.
        EXPECT_EQ(config.get(c.key), c.accepted ? c.text : before) << U8(c.key) << " = " << U8(c.text);
    }
    // -5 is the last accepted text of SIMD.CurrentSSE, so the callback has passed it on to the
    // SIMD object, not just to the stored text.
    EXPECT_EQ(GetSIMD()->currentSSE(), -5);
    EXPECT_EQ(config.get(L"Logger.Unknown"), L"");
}

TEST_F(Config, SetOperationsWriteTheirTexts)
{
    ASSERT_TRUE(startLogger());
    IZarnetConfig& config = *GetConfig();
    // 3 lies above the highest output level, so the stored text stays at 1; the integer form goes
    // through the same check as a text does.
    EXPECT_FALSE(config.setInt(L"Logger.OutputLevel", 3));
    EXPECT_EQ(config.get(L"Logger.OutputLevel"), L"1");
    EXPECT_TRUE(config.setInt(L"Logger.OutputLevel", 2));
    EXPECT_EQ(config.get(L"Logger.OutputLevel"), L"2");

    std::vector<String> applied;
    // Accepts every text and records it, so the list below shows what the callback was given and
    // in which order.
    config.registerKey(L"Test.Value", L"0", [&](const String& text) {
        applied.push_back(text);
        return true;
    });
    EXPECT_TRUE(config.setDouble(L"Test.Value", 0.5));
    EXPECT_EQ(config.get(L"Test.Value"), L"0.5");
    // The number is rounded when it is turned into text, so the callback and the stored value both
    // see 1.235 and the remaining digits are gone.
    EXPECT_TRUE(config.setDouble(L"Test.Value", 1.23456));
    EXPECT_EQ(config.get(L"Test.Value"), L"1.235");
    EXPECT_TRUE(config.setDouble(L"Test.Value", -2.0));
    EXPECT_EQ(config.get(L"Test.Value"), L"-2");
    EXPECT_TRUE(config.setBool(L"Test.Value", true));
    EXPECT_EQ(config.get(L"Test.Value"), L"true");
    // The first entry is the default: registering a key already calls its callback once. Each set
    // operation then adds exactly one call.
    EXPECT_EQ(applied, (std::vector<String>{L"0", L"0.5", L"1.235", L"-2", L"true"}));

    EXPECT_FALSE(config.setBool(L"Test.Missing", true));
}

TEST_F(Config, RegisteringTwiceKeepsTheFirstEntryButAppliesTheSecondDefault)
{
    IZarnetConfig& config = *GetConfig();
    std::vector<std::wstring> calls;
    config.registerKey(L"Test.bTwice", L"first", [&](const String& text) {
        calls.push_back(L"one:" + text);
        return true;
    });
    // The second callback is called once with its own default, but neither that text nor the
    // callback replaces what the first registration stored. Its false therefore has no effect on
    // later sets.
    config.registerKey(L"Test.bTwice", L"second", [&](const String& text) {
        calls.push_back(L"two:" + text);
        return false;
    });
    EXPECT_EQ(config.get(L"Test.bTwice"), L"first");
    EXPECT_TRUE(config.setString(L"Test.bTwice", L"third")) << "the first callback still decides";
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"one:first", L"two:second", L"one:third"}));

    // A setting without a callback takes any text.
    config.registerKey(L"Test.eFree", L"a", SettingCallback());
    EXPECT_TRUE(config.setString(L"Test.eFree", L"anything"));
    EXPECT_EQ(config.get(L"Test.eFree"), L"anything");
}

TEST_F(Config, IniOnlySettingsFallBackWithoutTheFile)
{
    IZarnetConfig& config = *GetConfig();
    // The reader can be asked before init; it just reports that no file is open.
    EXPECT_FALSE(config.ini().isOpened()) << "before init";
    config.init();
    EXPECT_FALSE(config.ini().isOpened());
    // Without the file each lookup gives an empty optional, so a caller can tell a missing setting
    // from one that is set and apply its own default.
    for (const wchar_t* name : {L"Window.bDisplaySplash", L"Sound.bIgnoreError", L"D3D11.uAdapterIndex",
                                L"D3D11.eDriverType", L"D3D11.bPreloadShader"})
    {
        EXPECT_FALSE(config.ini().getValue(name).hasValue()) << U8(name);
    }
}

TEST_F(Config, IniOnlySettingsComeFromEngineConfigIni)
{
    ASSERT_TRUE(startLogger());
    // Written before init, which reads it. The names below join section and key with a dot. Blanks
    // around the equals sign are dropped, and booleans are read without regard to case.
    writeFile("Engine/config.ini",
              "[Window]\nbDisplaySplash = false\n[Sound]\nbIgnoreError=TRUE\n"
              "[D3D11]\nuAdapterIndex=1\neDriverType=WARP\nbPreloadShader=maybe\n");
    IZarnetConfig& config = *GetConfig();
    config.init();
    ASSERT_TRUE(config.ini().isOpened());
    EXPECT_EQ(config.ini().getOpt(L"Window.bDisplaySplash"), Optional<bool>(false));
    EXPECT_EQ(config.ini().getOpt(L"Sound.bIgnoreError"), Optional<bool>(true));
    EXPECT_EQ(config.ini().getValue(L"D3D11.uAdapterIndex"), Optional<String>(String(L"1")));
    EXPECT_EQ(config.ini().getValue(L"D3D11.eDriverType"), Optional<String>(String(L"WARP")));
    EXPECT_FALSE(config.ini().getOpt(L"D3D11.bPreloadShader").hasValue()) << "not a boolean: the default applies";

    // A malformed file leaves an unopened reader; start-up goes on.
    writeFile("Engine/config.ini", "[Window]\nbDisplaySplash\n");
    // A second init replaces the reader that was open: the false read for bDisplaySplash before
    // must not survive the failed load.
    config.init();
    EXPECT_FALSE(config.ini().isOpened());
    EXPECT_FALSE(config.ini().getOpt(L"Window.bDisplaySplash").hasValue());
    // The page is read after the engine has finished. The 2 in the message is the line of the file
    // that lacks the equals sign, and the quotes around that sign are escaped for HTML.
    finishEngine();
    EXPECT_TRUE(Contains(readLog(), "(2): error: &apos;=&apos; character not found in line</p>\n"));
}
