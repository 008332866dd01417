#pragma once
// A folder of the running test's own, under the current directory and named after the test,
// which is the current directory while the object lives: tests running side by side never share
// a log or a configuration file. The folder is emptied first and kept afterwards, for a look.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zarn::test
{
    class TestFolder
    {
    public:
        TestFolder()
        {
            const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            for (char& c : name)
                if (c == '/' || c == '\\')
                    c = '_';
            m_previous = std::filesystem::current_path();
            m_folder = m_previous / name;
            std::error_code error;
            std::filesystem::remove_all(m_folder, error);
            if (error)
                ADD_FAILURE() << "what an earlier run left in " << m_folder.string() << " stays: " << error.message();
            std::filesystem::create_directories(m_folder);
            std::filesystem::current_path(m_folder);
        }

        ~TestFolder()
        {
            std::error_code error;
            std::filesystem::current_path(m_previous, error);
        }

        TestFolder(const TestFolder&) = delete;
        TestFolder& operator=(const TestFolder&) = delete;

        const std::filesystem::path& path() const { return m_folder; }

    private:
        std::filesystem::path m_previous;
        std::filesystem::path m_folder;
    };
}
