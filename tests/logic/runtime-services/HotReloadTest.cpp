// Hot reload end to end: a sound asset watched by the real file monitor on drive Y: (see
// tests/support/ScratchDrive.hpp) reloads when its file is written, over the fake sound component.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include <windows.h>

#include <functional>

#include "engine/foundation/FileMonitor.hpp"
#include "engine/foundation/IZarnetFileMonitor.hpp"
#include "engine/runtime/assets/IZarnetAsset.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"
#include "tests/logic/runtime-services/FakeSound.hpp"
#include "tests/support/ScratchDrive.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    class HotReloadTest : public ServicesTest
    {
    protected:
        void SetUp() override
        {
            ServicesTest::SetUp();
            sounds = &install(&ZarnetEngine::sound, std::make_unique<FakeSound>());
            ASSERT_TRUE(GetFileMonitor()->init());
        }

        // The system's per-frame order: the monitors collect, then the assets reload.
        bool framesUntil(const std::function<bool()>& done)
        {
            for (DWORD started = GetTickCount(); GetTickCount() - started < 5000; Sleep(5))
            {
                GetFileMonitor()->update();
                GetAsset()->update();
                if (done())
                    return true;
            }
            return false;
        }

        FakeSound* sounds = nullptr;
        ScratchDrive scratch;
    };
}

TEST_F(HotReloadTest, AWrittenSoundFileIsReloaded)
{
    ZARNET_REQUIRE_SCRATCH_DRIVE();
    FileMonitor folder;
    folder.monitor(String(scratch.folder().wstring()));
    scratch.make();
    ASSERT_TRUE(framesUntil([&] { return folder.hasChanged(); }));

    // The first write is reported before the asset exists.
    FileMonitor probe;
    probe.monitor(String(scratch.path(L"bgm.wav")));
    scratch.write(L"bgm.wav", "first");
    ASSERT_TRUE(framesUntil([&] { return probe.hasChanged(); }));
    EXPECT_EQ(probe.retrieveAction(), FileChange::Modified);

    SoundAssetData data;
    data.path = String(scratch.path(L"bgm.wav"));
    data.assetParameter.flags = AssetParameter::ReloadOnChange;
    ASSERT_TRUE(SoundAsset::Register(L"bgm", data));
    const SoundAsset before(L"bgm");
    ASSERT_FALSE(before.isEmpty());
    const uint32 firstId = before.id();
    for (int i = 0; i < 10; ++i)
        framesUntil([] { return true; });
    EXPECT_EQ(SoundAsset(L"bgm").id(), firstId) << "reloaded with no change";

    scratch.write(L"bgm.wav", "second");
    ASSERT_TRUE(framesUntil([&] { return SoundAsset(L"bgm").id() != firstId; })) << "not reloaded";
    EXPECT_FALSE(SoundAsset(L"bgm").isEmpty());
}
