#pragma once
// A component registry for one test, built in a folder of the test's own
// (under the current directory, named after the test) so that tests running
// side by side never share a log file or a configuration file. The folder is
// kept after the test: its log can be looked at.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn::test
{
    // The log file the logger writes for this executable.
    inline constexpr char LogFileName[] = "zarnet_logic_tests_log.html";

    class EngineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_testFolder = std::make_unique<TestFolder>();
            engine = std::make_unique<ZarnetEngine>();
        }

        void TearDown() override
        {
            engine.reset();
            m_testFolder.reset();
        }

        // Initialises the logger; the page has its header from now on.
        bool startLogger() { return GetLogger()->init(); }

        // Destroys the registry: the page is complete afterwards.
        void finishEngine() { engine.reset(); }

        // The log file's bytes (UTF-8); read it after finishEngine.
        std::string readLog() const { return readFile(LogFileName); }

        std::string readFile(const std::filesystem::path& name) const
        {
            std::ifstream file(m_testFolder->path() / name, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }

        void writeFile(const std::filesystem::path& name, const std::string& bytes) const
        {
            const std::filesystem::path path = m_testFolder->path() / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << bytes;
        }

        const std::filesystem::path& folder() const { return m_testFolder->path(); }

        std::unique_ptr<ZarnetEngine> engine;

    private:
        std::unique_ptr<TestFolder> m_testFolder;
    };

    // A paragraph as the log writes it (text already escaped), in UTF-8.
    inline std::string Paragraph(const char* cssClass, const std::string& escapedText)
    {
        return std::string("<p class=\"") + cssClass + "\">" + escapedText + "</p>\n";
    }

    inline std::string U8(const String& text)
    {
        return ToUTF8(text.data(), text.size());
    }

    inline bool Contains(const std::string& haystack, const std::string& needle)
    {
        return haystack.find(needle) != std::string::npos;
    }

    // The log lines without the two the system component writes when it is destroyed
    // (its end line and the date), which follow whatever a test logged.
    inline std::string WithoutShutdownLines(std::string lines)
    {
        const std::string endLine = "<p class=\"info\">エンジンを終了しました。</p>\n<p class=\"info\">";
        const std::size_t at = lines.rfind(endLine);
        if (at != std::string::npos && lines.find("</p>\n", at + endLine.size()) + 5 == lines.size())
        {
            lines.erase(at);
        }
        return lines;
    }
}
