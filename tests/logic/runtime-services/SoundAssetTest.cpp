// Sound and texture assets in the registry over a fake sound component and file monitor: the
// loader hook, ownership on registration, sharing the sound, and the hot reload that carries
// the playing state over to the new sound.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include <cstring>
#include <fstream>

#include "engine/runtime/assets/CAsset.hpp"
#include "engine/runtime/assets/SoundAsset.hpp"
#include "engine/runtime/assets/TextureAsset.hpp"
#include "tests/logic/foundation/EngineFixture.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"
#include "tests/logic/runtime-services/FakeSound.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    class SoundAssetTest : public ServicesTest
    {
    protected:
        void SetUp() override
        {
            ServicesTest::SetUp();
            sounds = &install(&ZarnetEngine::sound, std::make_unique<FakeSound>());
            monitors = &install(&ZarnetEngine::fileMonitor, std::make_unique<FakeFileMonitor>());
        }

        // Sound handles of the test go while the fake components still exist.
        void TearDown() override
        {
            kept.clear();
            ServicesTest::TearDown();
        }

        // Asset data whose loader counts its runs and makes a sound unless told to fail.
        SoundAssetData counted(int& runs, bool succeeds = true)
        {
            SoundAssetData data;
            data.loader = [&runs, succeeds](SoundAssetData& self) {
                ++runs;
                if (succeeds)
                    self.sound = Sound(L"archive member", self.loop, false, 2.0);
                return succeeds;
            };
            return data;
        }

        // A file of the test folder that a built-in load finds.
        static String File(const char* name)
        {
            std::ofstream(name, std::ios::binary) << "not a real sound";
            return String(std::wstring(name, name + std::strlen(name)));
        }

        SoundAssetData watched(const String& path)
        {
            SoundAssetData data;
            data.path = path;
            data.assetParameter.flags = AssetParameter::ReloadOnChange;
            return data;
        }

        FakeSound* sounds = nullptr;
        FakeFileMonitor* monitors = nullptr;
        std::vector<Sound> kept;
    };
}

TEST_F(SoundAssetTest, TheLoaderRunsOnFirstUseAndTheAssetSharesItsSound)
{
    int runs = 0;
    ASSERT_TRUE(SoundAsset::Register(L"bell", counted(runs)));
    EXPECT_EQ(runs, 0) << "flags 0: nothing loads at registration";

    const SoundAsset first(L"bell");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(first.isEmpty());
    const SoundAsset second(L"bell");
    EXPECT_EQ(runs, 1) << "a loaded asset is not loaded again";
    EXPECT_EQ(second.id(), first.id());

    // Flag bit 1 loads at registration.
    int preloaded = 0;
    SoundAssetData data = counted(preloaded);
    data.assetParameter.flags = AssetParameter::PreloadOnRegister;
    EXPECT_TRUE(SoundAsset::Register(L"gong", data));
    EXPECT_EQ(preloaded, 1);
    // (The test's loader decodes nothing real; the wave loader's own complaints are its own.)
    for (const LoggedLine& line : takeLog())
        EXPECT_EQ(line.text.find(L"アセット"), String::npos) << U8(line.text);
}

TEST_F(SoundAssetTest, AFailedPreloadKeepsTheRegisteredCopyAlive)
{
    // The loader's captures are shared by every copy of the data: their count shows how many
    // copies live.
    int runs = 0;
    auto token = std::make_shared<int>(0);
    SoundAssetData data = counted(runs, false);
    data.loader = [&runs, token](SoundAssetData&) { return ++runs, false; };
    data.assetParameter.flags = AssetParameter::PreloadOnRegister;

    EXPECT_FALSE(SoundAsset::Register(L"bell", data));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(GetAsset()->isRegistered(L"Sound", L"bell"));
    EXPECT_EQ(token.use_count(), 3) << "the test's token, the test's data and the registered copy";

    // Still the registered record: a later use loads again.
    EXPECT_TRUE(SoundAsset(L"bell").isEmpty());
    EXPECT_EQ(runs, 2);

    // A taken name: the new copy is dropped, the registered one stays.
    int otherRuns = 0;
    EXPECT_FALSE(SoundAsset::Register(L"bell", counted(otherRuns)));
    EXPECT_EQ(token.use_count(), 3);
    EXPECT_TRUE(SoundAsset(L"bell").isEmpty());
    EXPECT_EQ(otherRuns, 0);
    EXPECT_EQ(runs, 3);

    GetAsset()->unregister(L"Sound", L"bell");
    EXPECT_EQ(token.use_count(), 2);
}

TEST_F(SoundAssetTest, AnUnregisteredNameGivesTheEmptySound)
{
    EXPECT_TRUE(SoundAsset(L"nothing").isEmpty());
    EXPECT_TRUE(SoundAsset(L"nothing either").isEmpty());
    // The group "Sound" did not exist yet: one message, once.
    EXPECT_EQ(takeLog().size(), 1u);
    EXPECT_TRUE(SoundAsset::Register(L"bell", SoundAssetData()));
    EXPECT_TRUE(SoundAsset(L"nothing").isEmpty());
    EXPECT_EQ(takeLog().size(), 1u);
    EXPECT_TRUE(SoundAsset(L"nothing").isEmpty());
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(SoundAssetTest, AMissingFileLoadsNothingAndSaysNothing)
{
    ASSERT_TRUE(SoundAsset::Register(L"bell", watched(L"no such file.wav")));
    EXPECT_TRUE(SoundAsset(L"bell").isEmpty());
    EXPECT_EQ(sounds->lastId, 0u);
    EXPECT_TRUE(monitors->created.empty());
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(SoundAssetTest, AModifiedFileReloadsThePlayingSoundWhereItWas)
{
    ASSERT_TRUE(SoundAsset::Register(L"bgm", watched(File("bgm.wav"))));
    const SoundAsset before(L"bgm");
    ASSERT_FALSE(before.isEmpty());
    ASSERT_EQ(monitors->created.size(), 1u) << "a loaded file is watched";

    FakeSound::State& playing = sounds->sounds[before.id()];
    playing = { true, true, 100, 9000, { 0.25, 0.75 }, 1.5, 4321 };
    monitors->changes[1] = FileChange::Modified;
    sounds->calls.clear();
    GetAsset()->update();

    const SoundAsset after(L"bgm");
    ASSERT_NE(after.id(), before.id()) << "reloaded into a new sound";
    EXPECT_EQ(before.id(), 1u) << "handles made before keep the old sound";
    const uint32 id = after.id();
    ASSERT_EQ(sounds->calls.size(), 5u);
    const struct
    {
        const char* what;
        double a, b, c;
    } expected[] = {
        { "setLoop", 1, 100, 9000 },
        { "setVolumeLR", 0.25, 0.75, 0 },
        { "setSpeed", 1.5, 0, 0 },
        { "setPosSample", 4321, 0, 0 },
        { "play", 0, 0, 0 },
    };
    for (std::size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(expected[i].what);
        EXPECT_STREQ(sounds->calls[i].what, expected[i].what);
        EXPECT_EQ(sounds->calls[i].id, id);
        EXPECT_EQ(sounds->calls[i].a, expected[i].a);
        EXPECT_EQ(sounds->calls[i].b, expected[i].b);
        EXPECT_EQ(sounds->calls[i].c, expected[i].c);
    }
    EXPECT_EQ(monitors->created.size(), 1u) << "the same file: the watch is kept";
    EXPECT_EQ(monitors->changes[1], FileChange::None) << "the change was taken";
}

TEST_F(SoundAssetTest, OnlyAModificationOfAWatchedAssetReloads)
{
    struct Case
    {
        const char* what;
        uint32 flags;
        bool playing;
        FileChange change;
        bool reloads;
        bool plays;
    };
    const Case cases[] = {
        { "stopped", AssetParameter::ReloadOnChange, false, FileChange::Modified, true, false },
        { "removed", AssetParameter::ReloadOnChange, true, FileChange::Removed, false, false },
        { "other change", AssetParameter::ReloadOnChange, true, FileChange::Other, false, false },
        { "flags 0", 0, true, FileChange::Modified, false, false },
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const String name = L"s" + std::to_wstring(++n);
        SoundAssetData data = watched(File("s.wav"));
        data.assetParameter.flags = c.flags;
        ASSERT_TRUE(SoundAsset::Register(name, data));
        const SoundAsset before(name);
        sounds->sounds[before.id()].playing = c.playing;
        const uint32 monitor = static_cast<uint32>(monitors->created.size());
        monitors->changes[monitor] = c.change;
        sounds->calls.clear();
        GetAsset()->update();

        EXPECT_EQ(SoundAsset(name).id() != before.id(), c.reloads);
        bool played = false;
        for (const FakeSound::Call& call : sounds->calls)
            played = played || std::string(call.what) == "play";
        EXPECT_EQ(played, c.plays);
        // Flags 0 leaves the change for nobody to take; a watched asset takes it either way.
        EXPECT_EQ(monitors->changes[monitor] == FileChange::None, c.flags != 0);
        GetAsset()->unregister(L"Sound", name);
    }
}

TEST_F(SoundAssetTest, ARemovedFileKeepsTheSoundAndReloadsWhenItComesBack)
{
    ASSERT_TRUE(SoundAsset::Register(L"bgm", watched(File("bgm.wav"))));
    const uint32 loaded = SoundAsset(L"bgm").id();
    monitors->changes[1] = FileChange::Removed;
    GetAsset()->update();
    EXPECT_EQ(SoundAsset(L"bgm").id(), loaded);
    monitors->changes[1] = FileChange::Modified;
    GetAsset()->update();
    EXPECT_NE(SoundAsset(L"bgm").id(), loaded);
}

TEST_F(SoundAssetTest, AnEmbeddedResourceIsNotWatched)
{
    // The message catalogue: any FILE resource of the executable.
    ASSERT_TRUE(SoundAsset::Register(L"embedded", watched(L"/64000")));
    EXPECT_FALSE(SoundAsset(L"embedded").isEmpty());
    EXPECT_TRUE(monitors->created.empty());
}

TEST_F(SoundAssetTest, TextureAssetsRegisterUnderTexture)
{
    // A missing file: registered, but the preload it asked for fails.
    EXPECT_FALSE(TextureAsset::Register(L"wall.png", L"wall.png", TextureCreateMode::MippedUnormSRGB, {}, 2));
    EXPECT_TRUE(GetAsset()->isRegistered(L"Texture", L"wall.png"));
    EXPECT_FALSE(TextureAsset::Register(L"wall.png", L"other.png", TextureCreateMode::Unorm, { L"room" }, 0));
    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, L"Texture アセット名 \"wall.png\" はすでに登録されています。違う名前を使用してください。");

    TextureAsset::Unregister(L"wall.png");
    EXPECT_FALSE(GetAsset()->isRegistered(L"Texture", L"wall.png"));
    TextureAsset::Unregister(L"wall.png");
    EXPECT_EQ(takeLog().size(), 1u);
}
