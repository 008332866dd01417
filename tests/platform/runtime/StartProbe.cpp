// A program on the engine whose start and end a test looks at through its log.
//   zarnet_start_probe fail   GDI+, a component the engine cannot start without, fails its init
//   zarnet_start_probe run    starts normally; Main returns at once
// Either way slots 5, 7 and 52 hold components that log their own destruction, so the log shows
// the order in which the registry tears down next to the real components' own end lines.
#include <windows.h>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/ProcessEnd.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/EntryPoint.hpp"
#include "engine/runtime/IZarnetAddon.hpp"
#include "engine/runtime/ComponentInterfaces.hpp"
#include "engine/runtime/ZarnetEngine.hpp"

#include <cwchar>

namespace zarn
{
    void Main() {}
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
    zarn::EndProcess(zarn::RunEngine(Prepare));
}
