// The camera consent marker's name: the temporary folder, the MD5 of the component's identity
// text (executable path, user SID, Windows volume serial) and ".zarntmp"; stable for one
// executable path and different for another.
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>

#include "engine/audio/webcam/CWebcam.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/MD5.hpp"
#include "tests/logic/audio/MFTestSupport.hpp"
#include "tests/support/TestFolder.hpp"

using namespace zarn;

namespace
{
    // Members initialise in declaration order and are destroyed in reverse: the folder is made,
    // then its temp subfolder, then the override that points at it, and the override ends before
    // the folder goes. Keep that order when adding members.
    class CameraMarkerTest : public ::testing::Test
    {
    protected:
        test::TestFolder testFolder;
        std::filesystem::path tempFolder = [this] {
            std::filesystem::create_directories(testFolder.path() / L"temp");
            return testFolder.path() / L"temp";
        }();
        test::TempDirectoryOverride tempOverride{ String(tempFolder.wstring()) };
    };
}

TEST_F(CameraMarkerTest, TheIdentityNamesTheUserAndTheWindowsVolume)
{
    const String path = L"C:/games/hollowpane/Hollowpane.exe";
    const String text = CWebcam::identityText(path);
    const size_t at = text.find(path);
    ASSERT_NE(at, String::npos) << "the executable's path is part of it";
    ASSERT_GT(at, 0u) << "after the component's prefix";
    const String rest = text.substr(at + path.size());
    // Wine resolves the account's SID and the volume serial; a failure would read "none".
    ASSERT_EQ(rest.rfind(L"Optional S-1-", 0), 0u) << String(rest).narrow();
    // The search starts at 1 because rest itself begins with "Optional " at 0; the next hit
    // introduces the volume. Adding 9, the length of "Optional ", leaves only the serial, which
    // must be decimal digits.
    const size_t volume = rest.find(L"Optional ", 1);
    ASSERT_NE(volume, String::npos) << String(rest).narrow();
    const String serial = rest.substr(volume + 9);
    ASSERT_FALSE(serial.empty());
    for (const wchar_t c : serial)
        EXPECT_TRUE(std::iswdigit(c)) << String(rest).narrow();
}

TEST_F(CameraMarkerTest, TheNameIsStablePerExecutableAndDiffersBetweenThem)
{
    const String first = CWebcam::permissionFilePath(L"C:/games/a/Game.exe");
    EXPECT_EQ(CWebcam::permissionFilePath(L"C:/games/a/Game.exe"), first) << "computed afresh, the same";
    EXPECT_NE(CWebcam::permissionFilePath(L"C:/games/b/Game.exe"), first) << "a moved executable asks again";

    const String temp = FileSystem::TempDirectoryPath();
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(first.rfind(temp, 0), 0u) << "in the temporary folder";
    // What follows the temporary path must be exactly 40 characters, so that path has to end with
    // its separator: 32 hexadecimal digits of the MD5, then the 8 of ".zarntmp".
    const String name = first.substr(temp.size());
    ASSERT_EQ(name.size(), 32u + 8u);
    EXPECT_EQ(name.substr(32), L".zarntmp");
    EXPECT_EQ(name.substr(0, 32), MD5::Encrypt(CWebcam::identityText(L"C:/games/a/Game.exe")).asString());
    for (const wchar_t c : name.substr(0, 32))
        EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')) << "lower-case hexadecimal";

    // Without an argument the marker belongs to the running module, so both forms must agree.
    EXPECT_EQ(CWebcam::permissionFilePath(), CWebcam::permissionFilePath(FileSystem::ModulePath()));
}
