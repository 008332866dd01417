// The network helpers without the network: which URLs may be launched, the launch throttle.
#include <gtest/gtest.h>

#include "engine/runtime/system/CInternet.hpp"

namespace zarn
{
    TEST(InternetURL, OnlyPlainHttpAndHttpsURLsAreLaunched)
    {
        struct Case
        {
            const wchar_t* url;
            bool launchable;
        };
        const Case cases[] = {
            { L"https://", true },
            { L"http://x.test/", true },
            { L"https://x.test/a?b=c&d=%22e%22#f", true },
            { L"https://例え.test/パス", true },
            { L"", false },
            { L"HTTPS://x.test/", false },
            { L"Http://x.test/", false },
            { L"ftp://x.test/", false },
            { L"file:///C:/Windows/notepad.exe", false },
            { L" https://x.test/", false },
            // Quotes or blanks would let a URL pass further arguments to the browser.
            { L"https://x.test/\" --flag \"y", false },
            { L"https://x.test/\"", false },
            { L"https://x.test/a b", false },
            { L"https://x.test/a\tb", false },
            { L"https://x.test/\r\nHost: y", false },
            { L"https://x.test/\x7f", false },
            { L"https://x.test/\x85", false },
            { L"https://x.test/\x3000", false },
            { L"https://x.test/\xa0", false },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::PrintToString(std::wstring(c.url)));
            EXPECT_EQ(Internet::IsLaunchableURL(String(c.url)), c.launchable);
        }
        // A NUL inside the text is a control character too.
        EXPECT_FALSE(Internet::IsLaunchableURL(String(std::wstring(L"https://x.test/\0--flag", 22))));
    }

    TEST(InternetThrottle, OneLaunchPerSecondCountedFromTheLastAllowedOne)
    {
        CInternet internet;
        const uint32 t0 = 5000;
        EXPECT_TRUE(internet.allowLaunch(t0));
        EXPECT_FALSE(internet.allowLaunch(t0 + 500));
        EXPECT_FALSE(internet.allowLaunch(t0 + 999));
        EXPECT_TRUE(internet.allowLaunch(t0 + 1000));
        // The refused calls did not restart the count; the allowed one did.
        EXPECT_FALSE(internet.allowLaunch(t0 + 1500));
        EXPECT_TRUE(internet.allowLaunch(t0 + 2000));
        // Across the wrap of the 32-bit clock.
        CInternet wrapping;
        EXPECT_TRUE(wrapping.allowLaunch(0xFFFFFF00u));
        EXPECT_FALSE(wrapping.allowLaunch(0x00000100u));
        EXPECT_TRUE(wrapping.allowLaunch(0x00000300u));
    }
}
