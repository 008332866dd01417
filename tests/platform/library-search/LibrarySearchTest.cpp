// No library the engine loads comes from the current directory: copies of a library that records
// its own loading lie there under every name the engine loads, and the components that load them
// run; the engine's own libraries come from below the executable's folder and from nowhere else.
#include "tests/platform/runtime/RuntimeFixture.hpp"

#include "engine/audio/mf/CMF.hpp"
#include "engine/audio/xaudio2/CXAudio27.hpp"
#include "engine/audio/xaudio2/CXAudio28.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/graphics/d3d11/AdapterSelector.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/qr/CQR.hpp"
#include "engine/runtime/system/CInternet.hpp"
#include "engine/runtime/devices/CKinectV1.hpp"
#include "engine/runtime/devices/CKinectV2.hpp"
#include "engine/runtime/devices/CTobiiEyeX.hpp"
#include "engine/runtime/input/InputDevices.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace zarn
{
    namespace
    {
        namespace fs = std::filesystem;

        fs::path ExecutableFolder()
        {
            wchar_t path[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, path, MAX_PATH);
            return fs::path(path).parent_path();
        }

        // The planted library's loads so far, one full path a line, in the record file.
        class PlantedRecord
        {
        public:
            explicit PlantedRecord(fs::path file) : m_file(std::move(file))
            {
                std::error_code error;
                fs::remove(m_file, error);
                SetEnvironmentVariableW(L"ZARNET_PLANTED_RECORD", m_file.c_str());
            }
            ~PlantedRecord() { SetEnvironmentVariableW(L"ZARNET_PLANTED_RECORD", nullptr); }

            std::wstring loads() const
            {
                std::ifstream in(m_file, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
            }

        private:
            fs::path m_file;
        };

        // Copies the planted library to `target`, its folders made, in place of any file there.
        // (This C++ library copies over nothing, whatever the options say: without inode numbers
        // on Windows it takes any file already at the target for the source itself.)
        void Plant(const fs::path& target)
        {
            fs::create_directories(target.parent_path());
            std::error_code error;
            fs::remove(target, error);
            ASSERT_FALSE(error) << target.string() << " could not be replaced: " << error.message();
            fs::copy_file(ExecutableFolder() / "zarnet-planted.dll", target);
        }

        // The current directory is a folder holding the planted library under `names`; the
        // registry is made after, as its making loads a library too.
        class PlantedFolder : public test::RuntimeTest
        {
        protected:
            void SetUp() override
            {
                m_previous = fs::current_path();
                const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
                folder = m_previous / (std::string("planted.") + info->name());
                std::error_code error;
                fs::remove_all(folder, error);
                ASSERT_FALSE(error) << "what an earlier run left in " << folder.string() << " stays: " << error.message();
                fs::create_directories(folder);
                record = std::make_unique<PlantedRecord>(m_previous / (std::string("planted.") + info->name() + ".txt"));
            }

            void TearDown() override
            {
                if (engine)
                    test::RuntimeTest::TearDown();
                record.reset();
                std::error_code error;
                fs::current_path(m_previous, error);
            }

            // The registry's own test folder is made below the planted one, which is then the
            // current directory again.
            void enter()
            {
                fs::current_path(folder);
                test::RuntimeTest::SetUp();
                fs::current_path(folder);
            }

            fs::path folder;
            std::unique_ptr<PlantedRecord> record;

        private:
            fs::path m_previous;
        };

        enum class Installed
        {
            No,   // absent here: the component stays off
            Yes,  // Wine has it in the system folder: the component starts on it
            Either,
        };

        struct LoadCase
        {
            const char* component;
            Installed installed;
            std::function<bool()> load; // true when the component found its library and started
        };

        // Windows' own libraries and the device runtimes, as the engine asks for them.
        const wchar_t* const PlantedNames[] = {
            L"kinect10.dll", L"kinect20.dll", L"Wintab32.dll", L"xinput1_4.dll", L"xinput9_1_0.dll",
            L"xaudio2_8.dll", L"x3daudio1_7.dll", L"Mfplat.dll", L"Mf.dll", L"Mfreadwrite.dll",
            L"Ieframe.dll", L"dxgi.dll", L"d3d11.dll",
        };

        const LoadCase SystemAndDeviceLoads[] = {
            {"KinectV1", Installed::No, [] { return CKinectV1().init(); }},
            {"KinectV2", Installed::No, [] { return CKinectV2().init(); }},
            {"PenTablet", Installed::Either, [] {
                 PenTabletState pen;
                 InitPenTablet(pen, nullptr);
                 const bool loaded = pen.libraryLoaded;
                 ClosePenTablet(pen);
                 return loaded;
             }},
            {"XInput", Installed::Yes, [] {
                 XInputBlock block;
                 InitXInput(block, 0);
                 const bool loaded = block.library != nullptr;
                 FreeXInput(block);
                 return loaded;
             }},
            {"XAudio28", Installed::Yes, [] { return CXAudio28().init(); }},
            {"XAudio27", Installed::Either, [] { return CXAudio27().init(); }},
            {"MediaFoundation", Installed::Yes, [] { return CMF().init(); }},
            {"Internet", Installed::Either, [] { return CInternet().launchIE(L"about:blank"); }},
            // Kept: its adapters would be released after it unloaded dxgi.dll (in the engine,
            // d3d11.dll keeps dxgi.dll loaded while the list lives).
            {"Adapters", Installed::Yes, [] { return (new AdapterSelector())->init(); }},
            {"Direct3D11", Installed::Yes, [] { return Core11Device().create(); }},
        };

        void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.component; }

        class PlantedSystemFolder : public PlantedFolder, public ::testing::WithParamInterface<LoadCase>
        {
        };
    }

    // Every library of Windows and every device runtime the engine loads lies planted in the
    // current directory under its name; the registry is made (it looks for XAudio2 2.8) and one
    // component that loads some of them runs: none of the planted copies is loaded.
    TEST_P(PlantedSystemFolder, NoSystemOrDeviceLibraryComesFromTheCurrentDirectory)
    {
        for (const wchar_t* name : PlantedNames)
            Plant(folder / name);
        enter();
        EXPECT_EQ(record->loads(), L"") << "making the registry";
        const bool started = GetParam().load();
        EXPECT_EQ(record->loads(), L"") << GetParam().component;
        // Where the library is installed, the component still finds it.
        if (GetParam().installed != Installed::Either)
        {
            EXPECT_EQ(started, GetParam().installed == Installed::Yes) << GetParam().component;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Components, PlantedSystemFolder, ::testing::ValuesIn(SystemAndDeviceLoads),
                             [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.component); });

    // The engine's own libraries: planted below the current directory under their paths, they
    // are not loaded; below the executable's folder, they are.
    TEST_F(PlantedFolder, TheEnginesOwnLibrariesComeFromBelowTheExecutablesFolder)
    {
        const struct
        {
            const wchar_t* path;
            std::function<void()> load;
        } libraries[] = {
            {CQR::LibraryPath, [] { CQR().versionOfText(L"1", QREncodingMode::Numeric, 0); }},
            {L"engine/dll(x86)/TobiiEyeX/Tobii.EyeX.Client.dll", [] { CTobiiEyeX().isAvailable(); }},
        };
        for (const auto& library : libraries)
        {
            Plant(folder / library.path);
            // Only this test puts a library there (the program's folder is its own): a copy that
            // a run ended early left behind goes first.
            std::error_code error;
            fs::remove(ExecutableFolder() / library.path, error);
            ASSERT_FALSE(error) << "left by an earlier run: " << error.message();
        }
        enter();
        for (const auto& library : libraries)
        {
            library.load();
            EXPECT_EQ(record->loads(), L"") << fs::path(library.path).string() << " below the current directory";
        }

        for (const auto& library : libraries)
        {
            const fs::path beside = ExecutableFolder() / library.path;
            Plant(beside);
            library.load();
            const std::wstring loads = record->loads();
            EXPECT_EQ(loads, std::wstring(EngineLibraryPath(library.path)) + L"\n") << fs::path(library.path).string();
            EXPECT_EQ(fs::path(EngineLibraryPath(library.path)), fs::path(beside).make_preferred());
            // Gone again, for the next run (a component that found no entry points keeps it loaded).
            for (int i = 0; i < 4; ++i)
                if (HMODULE module = GetModuleHandleW(beside.c_str()))
                    FreeLibrary(module);
            std::error_code error;
            fs::remove(beside, error);
            EXPECT_FALSE(error) << error.message();
            record.reset();
            record = std::make_unique<PlantedRecord>(folder.parent_path() / (folder.filename().wstring() + L".txt"));
        }
    }

    // A file already where a library is planted (an earlier run's) is replaced by the library.
    TEST_F(PlantedFolder, PlantingReplacesWhatAnEarlierRunLeft)
    {
        const fs::path target = folder / "engine" / "left.dll";
        fs::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << "left by an earlier run";
        Plant(target);
        EXPECT_EQ(fs::file_size(target), fs::file_size(ExecutableFolder() / "zarnet-planted.dll"));
    }

    // Each loader looks only where it says: a library of Windows only in the system folder, a
    // device runtime beside the executable too; neither in the current directory.
    TEST_F(PlantedFolder, TheLoadersLookOnlyInTheirFolders)
    {
        Plant(folder / "zarnet-planted.dll");
        fs::current_path(folder);
        EXPECT_EQ(LoadSystemLibrary(L"zarnet-planted.dll"), nullptr);
        EXPECT_EQ(record->loads(), L"") << "a library of Windows from elsewhere than the system folder";
        HMODULE device = LoadDeviceLibrary(L"zarnet-planted.dll");
        EXPECT_NE(device, nullptr);
        EXPECT_EQ(record->loads(), (ExecutableFolder() / "zarnet-planted.dll").wstring() + L"\n");
        if (device)
            FreeLibrary(device);
        EXPECT_NE(LoadSystemLibrary(L"kernel32.dll"), nullptr);
    }

    // Restricted at the start, a library asked for by its bare name (as Windows' own libraries
    // ask for theirs) is found beside the executable and no longer in the current directory.
    TEST_F(PlantedFolder, TheRestrictedSearchLeavesOutTheCurrentDirectory)
    {
        Plant(folder / "zarnet-planted-here.dll");
        fs::current_path(folder);
        // The search reaches the current directory before the restriction: the test can see it.
        HMODULE before = LoadLibraryW(L"zarnet-planted-here.dll");
        ASSERT_NE(before, nullptr);
        EXPECT_NE(record->loads().find(L"zarnet-planted-here.dll"), std::wstring::npos);
        FreeLibrary(before);
        record.reset();
        record = std::make_unique<PlantedRecord>(folder.parent_path() / (folder.filename().wstring() + L".txt"));

        RestrictLibrarySearch();
        EXPECT_EQ(LoadLibraryW(L"zarnet-planted-here.dll"), nullptr);
        EXPECT_EQ(record->loads(), L"");
        HMODULE beside = LoadLibraryW(L"zarnet-planted.dll");
        EXPECT_NE(beside, nullptr);
        EXPECT_EQ(record->loads(), (ExecutableFolder() / "zarnet-planted.dll").wstring() + L"\n");
        if (beside)
            FreeLibrary(beside);
    }
}
