#pragma once
// A folder of the running test's own on drive Y:, which the test session maps to one scratch
// folder shared by all tests (Wine's directory watches report changes only there: in a drive's
// root and in folders made after the watch started). The folder is removed when the object is
// made and created by make(), after the test has started its watch.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zarn::test
{
    class ScratchDrive
    {
    public:
        ScratchDrive()
        {
            const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            for (char& c : name)
                if (c == '/' || c == '\\')
                    c = '_';
            m_name = std::wstring(name.begin(), name.end());
            m_folder = std::filesystem::path(L"Y:\\") / m_name;
            std::error_code error;
            std::filesystem::remove_all(m_folder, error);
        }

        // Whether drive Y: exists (tools/test-session.sh maps it).
        static bool Mapped()
        {
            const DWORD attributes = ::GetFileAttributesW(L"Y:\\");
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        }

        void make() const { std::filesystem::create_directories(m_folder); }

        const std::filesystem::path& folder() const { return m_folder; }

        // A path in the folder with "/" separators, as the engine writes paths.
        std::wstring path(const std::wstring& name) const
        {
            std::wstring text = (m_folder / name).wstring();
            for (wchar_t& c : text)
                if (c == L'\\')
                    c = L'/';
            return text;
        }

        void write(const std::wstring& name, const std::string& bytes) const
        {
            std::ofstream file(m_folder / name, std::ios::binary | std::ios::trunc);
            file << bytes;
        }

        // A file of the test's own in the drive's root, which every watch of the drive sees.
        std::wstring rootPath(const std::wstring& name) const { return L"Y:/" + m_name + L"-" + name; }

        void writeRoot(const std::wstring& name, const std::string& bytes) const
        {
            std::ofstream file(std::filesystem::path(rootPath(name)), std::ios::binary | std::ios::trunc);
            file << bytes;
        }

    private:
        std::wstring m_name;
        std::filesystem::path m_folder;
    };
}

// Fails the test at once when drive Y: is missing.
#define ZARNET_REQUIRE_SCRATCH_DRIVE()                                                                  \
    ASSERT_TRUE(::zarn::test::ScratchDrive::Mapped())                                                   \
        << "drive Y: is not mapped: run the tests through tools/test-session.sh, which links "           \
           "$WINEPREFIX/dosdevices/y: to a scratch folder"
