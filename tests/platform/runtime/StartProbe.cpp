// A program on the engine whose start and end a test looks at through its log.
//   zarnet_start_probe fail   GDI+, a component the engine cannot start without, fails its init
//   zarnet_start_probe run    starts normally; Main returns at once
//   zarnet_start_probe hold   starts normally; Main waits (at most 60 s) until a file "release"
//                             appears in the current folder, holding the log open meanwhile
// Either way slots 5, 7 and 52 hold components that log their own destruction, so the log shows
// the order in which the registry tears down next to the real components' own end lines.
// Main writes "main-<mode>.txt" in the current folder (it may run without a log): the program's
// path and the path an engine library would be loaded from. Message boxes are answered at once
// and appended to "boxes.txt", which a program without a log leaves as its only word.
#include <windows.h>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/ProcessEnd.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/EntryPoint.hpp"
#include "engine/runtime/assets/IZarnetAddon.hpp"
#include "engine/runtime/system/ComponentInterfaces.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <cstdio>
#include <cwchar>
#include <string>

#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/LibraryLoading.hpp"
#include "engine/runtime/window/PlatformMessageBox.hpp"

namespace
{
    std::wstring g_mode;

    // Appends a UTF-8 line to a file of the current folder, without the engine's writers.
    void AppendLine(const wchar_t* name, const std::wstring& line)
    {
        const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string bytes(size > 0 ? size - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, bytes.data(), size, nullptr, nullptr);
        bytes += '\n';
        HANDLE file = CreateFileW(name, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    zarn::int32 RecordBox(const zarn::String& text, const zarn::String& caption, zarn::uint32 style)
    {
        AppendLine(L"boxes.txt", L"[" + std::wstring(caption) + L"] " + std::wstring(text));
        return zarn::DefaultMessageBoxAnswer(text, caption, style);
    }
}

namespace zarn
{
    void Main()
    {
        const std::wstring marker = L"main-" + g_mode + L".txt";
        AppendLine(marker.c_str(), L"module: " + std::wstring(FileSystem::ModulePath()));
        AppendLine(marker.c_str(), L"library: " + std::wstring(EngineLibraryPath(L"Engine/dll(x86)/probe/probe.dll")));
        if (g_mode == L"hold")
        {
            for (int i = 0; i < 600 && GetFileAttributesW(L"release") == INVALID_FILE_ATTRIBUTES; ++i)
                Sleep(100);
        }
    }
}

namespace
{
    using namespace zarn;

    bool g_failGDIPlus = false;

    void LogTeardown(int slot)
    {
        Log(LogLevel::Info, String(L"probe: slot ") + std::to_wstring(slot) + L" destroyed");
    }

    class ProbeFileMonitor final : public IZarnetFileMonitor
    {
    public:
        ~ProbeFileMonitor() override { LogTeardown(5); }
        bool init() override { return true; }
        uint32 create(const String&) override { return 0; }
        void release(uint32) override {}
        void update() override {}
        bool hasChanged(uint32) override { return false; }
        FileChange retrieveAction(uint32) override { return FileChange::None; }
        String path(uint32) override { return String(); }
    };

    class ProbeGDIPlus final : public IZarnetGDIPlus
    {
    public:
        ~ProbeGDIPlus() override { LogTeardown(7); }
        bool init() override
        {
            Log(LogLevel::Info, g_failGDIPlus ? L"probe: GDI+ fails" : L"probe: GDI+ starts");
            return !g_failGDIPlus;
        }
        Image decode(IReader&) override { return {}; }
        bool saveGIF(const String&, const Image&) override { return false; }
        bool encodeGIF(IWriter&, const Image&) override { return false; }
        bool saveTIFF(const String&, const Image&) override { return false; }
        bool encodeTIFF(IWriter&, const Image&) override { return false; }
        std::vector<Image> decodeGIFFrames(const String&) override { return {}; }
    };

    class ProbeAddon final : public IZarnetAddon
    {
    public:
        ~ProbeAddon() override { LogTeardown(52); }
        bool updateAll() override { return true; }
        bool registerAddon(const std::shared_ptr<IAddon>&) override { return false; }
        void unregister(const String&) override {}
        bool isRegistered(const String&) override { return false; }
        IAddon* get(const String&) override { return nullptr; }
    };

    void Prepare(ZarnetEngine& engine)
    {
        SetMessageBoxResponder(RecordBox);
        delete engine.fileMonitor;
        engine.fileMonitor = new ProbeFileMonitor();
        delete engine.gdiPlus;
        engine.gdiPlus = new ProbeGDIPlus();
        delete engine.addon;
        engine.addon = new ProbeAddon();
    }
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int)
{
    g_failGDIPlus = std::wcsstr(arguments, L"fail") != nullptr;
    g_mode = std::wcsstr(arguments, L"fail") ? L"fail" : std::wcsstr(arguments, L"hold") ? L"hold" : L"run";
    zarn::EndProcess(zarn::RunEngine(Prepare));
}
