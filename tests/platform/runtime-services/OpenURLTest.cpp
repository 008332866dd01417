// Internet::OpenURL through the shell, with a recorder registered as the https handler of the
// test prefix in place of a browser (bin/zarnet_url_recorder.exe writes the arguments it got).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/runtime/system/IZarnetInternet.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn::test
{
    namespace
    {
        std::wstring RecorderPath()
        {
            wchar_t module[MAX_PATH];
            const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
            return (std::filesystem::path(std::wstring(module, length)).parent_path() / L"zarnet_url_recorder.exe").wstring();
        }

        // Every test writes the same command, so tests running side by side agree on it.
        bool RegisterRecorder()
        {
            const std::wstring command = L"\"" + RecorderPath() + L"\" \"%1\"";
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\https\\shell\\open\\command", 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
                return false;
            const LONG result = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                               static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
            return result == ERROR_SUCCESS;
        }

        std::string ReadAll(const std::filesystem::path& path)
        {
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }

        class OpenURLTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                m_folder = std::make_unique<TestFolder>();
                engine = std::make_unique<ZarnetEngine>();
                record = m_folder->path() / L"launches.txt";
                SetEnvironmentVariableW(L"ZARNET_URL_RECORD", record.wstring().c_str());
                ASSERT_TRUE(std::filesystem::exists(RecorderPath()));
                ASSERT_TRUE(RegisterRecorder());
            }

            void TearDown() override
            {
                engine.reset();
                m_folder.reset();
            }

            // The recorded launches once `launches` of them are complete; ten seconds at most.
            std::string waitForLaunches(int launches)
            {
                std::string text;
                for (DWORD started = GetTickCount(); GetTickCount() - started < 10000; Sleep(20))
                {
                    text = ReadAll(record);
                    int ends = 0;
                    for (std::size_t at = text.find("--end\n"); at != std::string::npos; at = text.find("--end\n", at + 1))
                        ++ends;
                    if (ends >= launches)
                        break;
                }
                return text;
            }

            std::unique_ptr<ZarnetEngine> engine;
            std::filesystem::path record;

        private:
            std::unique_ptr<TestFolder> m_folder;
        };
    }

    TEST_F(OpenURLTest, URLReachesTheHandlerAsOneArgumentOncePerSecond)
    {
        // Refused before the throttle: neither call uses up the launch allowed now.
        EXPECT_FALSE(Internet::OpenURL(L"HTTPS://x.test/"));
        EXPECT_FALSE(Internet::OpenURL(L"https://x.test/\" --flag \"y"));
        EXPECT_FALSE(Internet::OpenURL(L"https://x.test/a b"));

        EXPECT_TRUE(Internet::OpenURL(L"https://x.test/page?q=1&r=2"));
        // Within a second of the allowed launch.
        EXPECT_FALSE(Internet::OpenURL(L"https://x.test/second"));
        EXPECT_EQ(waitForLaunches(1), "https://x.test/page?q=1&r=2\n--end\n");
    }
}
