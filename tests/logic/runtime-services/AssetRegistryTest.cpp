// The asset registry over assets that count their calls: ownership on registration, loading on
// first use, the by-name, by-tag and by-group operations (also with hooks that register and
// unregister assets while the registry walks them), and which messages are logged how often.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/assets/CAsset.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // What happened to one asset, kept outside it so that it can be read after the asset is gone.
    struct AssetLog
    {
        int preloads = 0;
        int releases = 0;
        int updates = 0;
        bool destroyed = false;
        std::function<void()> during;   // runs inside every preload, update and release
        bool unregistered = false;      // set by a test as it unregisters the asset
        int callsAfterUnregistered = 0; // operations the registry called after that
    };

    // Asset that reports to an AssetLog owned by the test. One flag decides the result of both
    // preload and release, so an asset built with loads false fails at either.
    class CountingAsset final : public IAsset
    {
    public:
        CountingAsset(AssetLog& log, bool loads, std::vector<String> tags = {}) : m_log(log), m_loads(loads)
        {
            // The tags go into the parameter object that parameter() hands out by reference, which
            // is how the by-tag operations can see them. The order and any duplicates are kept.
            m_parameter.tags = std::move(tags);
        }
        ~CountingAsset() override { m_log.destroyed = true; }

        bool preload() override
        {
            // The hook runs before the counter goes up. A hook that throws therefore leaves this
            // call uncounted.
            called();
            ++m_log.preloads;
            return m_loads;
        }
        bool update() override
        {
            called();
            ++m_log.updates;
            // The result is false on purpose of the tests that expect an update to reach the
            // remaining assets all the same.
            return false;
        }
        bool release() override
        {
            called();
            ++m_log.releases;
            return m_loads;
        }
        AssetParameter& parameter() override { return m_parameter; }

    private:
        // Shared entry step of preload, update and release. The unregistered flag is checked
        // before the hook runs, so a call whose own hook unregisters the asset does not count as a
        // call after unregistration.
        void called()
        {
            if (m_log.unregistered)
                ++m_log.callsAfterUnregistered;
            if (m_log.during)
                m_log.during();
        }

        AssetLog& m_log;
        bool m_loads;
        AssetParameter m_parameter;
    };

    // The result is a pointer to the interface because registerAsset takes the caller's
    // unique_ptr<IAsset> by reference, and a pointer to the derived type would not bind to it.
    std::unique_ptr<IAsset> Asset(AssetLog& log, bool loads = true, std::vector<String> tags = {})
    {
        return std::make_unique<CountingAsset>(log, loads, std::move(tags));
    }

    class AssetRegistryTest : public ServicesTest
    {
    protected:
        // Registers through a local pointer. If the registry refuses the asset, it is destroyed
        // when this helper returns, so tests about who owns a refused asset call registerAsset
        // themselves.
        bool add(const String& group, const String& name, AssetLog& log, bool loads = true,
                 std::vector<String> tags = {}, bool preload = false)
        {
            std::unique_ptr<IAsset> asset = Asset(log, loads, std::move(tags));
            return assets.registerAsset(group, name, asset, preload);
        }

        // Takes the lines out of the log, so a second call returns only what was written in
        // between.
        std::vector<String> texts()
        {
            std::vector<String> lines;
            for (const LoggedLine& line : takeLog())
                lines.push_back(line.text);
            return lines;
        }

        CAsset assets;
    };
}

TEST_F(AssetRegistryTest, ATakenNameIsRefusedAndTheRefusedAssetStaysWithTheCaller)
{
    AssetLog first, second;
    ASSERT_TRUE(add(L"Sound", L"bell", first));

    std::unique_ptr<IAsset> asset = Asset(second);
    IAsset* const passed = asset.get();
    // Preload is requested here, yet the count stays 0: the name is checked before anything is
    // loaded.
    EXPECT_FALSE(assets.registerAsset(L"Sound", L"bell", asset, true));
    EXPECT_EQ(asset.get(), passed) << "a refused asset is not taken";
    EXPECT_EQ(second.preloads, 0);
    asset.reset();
    EXPECT_TRUE(second.destroyed);

    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Fail);
    EXPECT_EQ(lines[0].text, L"Sound アセット名 \"bell\" はすでに登録されています。違う名前を使用してください。");

    // The first asset is the one still registered, and the message is written every time.
    ASSERT_EQ(assets.get(L"Sound", L"bell"), assets.get(L"Sound", L"bell"));
    // Registration loaded nothing, so both preloads come from the two get calls above. A get calls
    // preload again even when an earlier one succeeded.
    EXPECT_EQ(first.preloads, 2);
    std::unique_ptr<IAsset> third = Asset(second);
    EXPECT_FALSE(assets.registerAsset(L"Sound", L"bell", third, false));
    EXPECT_EQ(takeLog().size(), 1u);
    EXPECT_FALSE(first.destroyed);
}

TEST_F(AssetRegistryTest, APreloadThatFailsReturnsFalseButTheAssetIsTakenAndRegistered)
{
    AssetLog log;
    std::unique_ptr<IAsset> asset = Asset(log, false);
    // False can mean a refused name or a failed preload. The caller's pointer tells them apart: it
    // is still set after a refusal and null once the registry has taken the asset.
    EXPECT_FALSE(assets.registerAsset(L"Texture", L"wall", asset, true));
    EXPECT_EQ(asset, nullptr) << "the registry owns the asset even though its preload failed";
    EXPECT_EQ(log.preloads, 1);
    EXPECT_TRUE(assets.isRegistered(L"Texture", L"wall"));
    EXPECT_FALSE(log.destroyed);

    // Each get tries to load again and gives null, with no message of the registry's own.
    EXPECT_EQ(assets.get(L"Texture", L"wall"), nullptr);
    EXPECT_EQ(assets.get(L"Texture", L"wall"), nullptr);
    // One attempt came from the registration and one from each of the two gets. A failure is not
    // remembered, so an asset that could load later would get its chance.
    EXPECT_EQ(log.preloads, 3);
    EXPECT_TRUE(takeLog().empty());

    assets.unregister(L"Texture", L"wall");
    EXPECT_TRUE(log.destroyed);
}

TEST_F(AssetRegistryTest, RegistrationLoadsNothingUntilTheFirstGet)
{
    AssetLog log;
    ASSERT_TRUE(add(L"Sound", L"bell", log));
    EXPECT_EQ(log.preloads, 0);
    EXPECT_NE(assets.get(L"Sound", L"bell"), nullptr);
    EXPECT_EQ(log.preloads, 1);
    EXPECT_TRUE(assets.release(L"Sound", L"bell"));
    EXPECT_EQ(log.releases, 1);
    // Releasing unloads the asset through its own release and leaves the registration in place, so
    // the name stays taken.
    EXPECT_TRUE(assets.isRegistered(L"Sound", L"bell"));
    // Names and groups are case-sensitive.
    EXPECT_FALSE(assets.isRegistered(L"sound", L"bell"));
    EXPECT_FALSE(assets.isRegistered(L"Sound", L"Bell"));
}

TEST_F(AssetRegistryTest, OnceMessagesAreWrittenOnlyTheFirstTimeWhateverTheyName)
{
    // Each situation has its own key: a second occurrence, also with other names, writes nothing.
    struct Case
    {
        const char* what;
        // The string stands for the group in some cases and for the asset name in others. The loop
        // passes G1 and then G2 to vary exactly the part the message names.
        std::function<void(CAsset&, const String&)> call;
        const wchar_t* firstText;
    };
    AssetLog log;
    // The group Sound has to exist, otherwise the cases about an unknown name would stop at the
    // unknown group and log the other message.
    ASSERT_TRUE(add(L"Sound", L"bell", log));
    const std::vector<Case> cases = {
        { "get, group", [](CAsset& a, const String& s) { a.get(s, L"x"); },
          L"登録されていないアセットグループ G1 のアセットを取得しようとしました。" },
        { "get, name", [](CAsset& a, const String& s) { a.get(L"Sound", s); },
          L"登録されていない Sound アセット \"G1\" を取得しようとしました。" },
        { "preload, group", [](CAsset& a, const String& s) { a.preload(s, L"x"); },
          L"登録されていないアセットグループ G1 のアセットをプリロードしようとしました。" },
        { "preload, name", [](CAsset& a, const String& s) { a.preload(L"Sound", s); },
          L"登録されていない Sound アセット \"G1\" をプリロードしようとしました。" },
        { "preloadByTag", [](CAsset& a, const String& s) { a.preloadByTag(s, L"t"); },
          L"登録されていないアセットグループ G1 のアセットをプリロードしようとしました。" },
        { "preloadGroup", [](CAsset& a, const String& s) { a.preloadGroup(s); },
          L"登録されていないアセットグループ G1 のアセットをプリロードしようとしました。" },
        { "release, group", [](CAsset& a, const String& s) { a.release(s, L"x"); },
          L"登録されていないアセットグループ G1 のアセットをリリースしようとしました。" },
        { "release, name", [](CAsset& a, const String& s) { a.release(L"Sound", s); },
          L"登録されていない Sound アセット \"G1\" をリリースしようとしました。" },
        { "releaseByTag", [](CAsset& a, const String& s) { a.releaseByTag(s, L"t"); },
          L"登録されていないアセットグループ G1 のアセットをリリースしようとしました。" },
        { "releaseGroup", [](CAsset& a, const String& s) { a.releaseGroup(s); },
          L"登録されていないアセットグループ G1 のアセットをリリースしようとしました。" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.call(assets, L"G1");
        const std::vector<LoggedLine> first = takeLog();
        // Several cases expect the same text, for example the preload, preloadByTag and
        // preloadGroup ones for a group. Each still has to write its line here, so the key belongs
        // to the operation and not to the text.
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].level, LogLevel::Fail);
        EXPECT_EQ(first[0].text, c.firstText);
        c.call(assets, L"G1");
        // With G2 the text would be different, so a key built from the finished message would let
        // this call write a second line.
        c.call(assets, L"G2");
        EXPECT_TRUE(takeLog().empty());
    }
    EXPECT_EQ(log.preloads, 0);
    EXPECT_EQ(log.releases, 0);
}

TEST_F(AssetRegistryTest, UnregisterWarningsAreWrittenEveryTime)
{
    AssetLog log;
    ASSERT_TRUE(add(L"Sound", L"bell", log));
    for (int i = 0; i < 2; ++i)
    {
        assets.unregister(L"Sound", L"gong");
        assets.unregister(L"Music", L"gong");
        assets.unregisterByTag(L"Music", L"t");
        assets.unregisterGroup(L"Music");
    }
    const std::vector<LoggedLine> lines = takeLog();
    // Four calls in two rounds give 8 lines. Indexes 0 to 3 are the first round in call order, and
    // index 4 starts the second with the same text as index 0.
    ASSERT_EQ(lines.size(), 8u);
    for (const LoggedLine& line : lines)
        EXPECT_EQ(line.level, LogLevel::Warning);
    EXPECT_EQ(lines[0].text, L"登録されていない Sound アセット \"gong\" を登録解除しようとしました。");
    EXPECT_EQ(lines[1].text, L"登録されていないアセットグループ Music のアセットを登録解除しようとしました。");
    EXPECT_EQ(lines[3].text, lines[1].text);
    EXPECT_EQ(lines[4].text, lines[0].text);
    EXPECT_FALSE(log.destroyed);
}

TEST_F(AssetRegistryTest, AnUnregisteredGroupStaysRegisteredEmpty)
{
    AssetLog a, b;
    ASSERT_TRUE(add(L"Sound", L"a", a));
    ASSERT_TRUE(add(L"Sound", L"b", b));
    assets.unregisterGroup(L"Sound");
    EXPECT_TRUE(a.destroyed);
    EXPECT_TRUE(b.destroyed);

    // The group is still known: the name is reported, not the group.
    EXPECT_EQ(assets.get(L"Sound", L"a"), nullptr);
    const std::vector<String> lines = texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"登録されていない Sound アセット \"a\" を取得しようとしました。");

    assets.unregisterGroup(L"Sound");
    EXPECT_TRUE(texts().empty()) << "a second unregisterGroup on the empty group logs nothing";
    // Both operations succeed on a known group with no assets: with nothing to call, nothing can
    // fail.
    EXPECT_TRUE(assets.releaseGroup(L"Sound"));
    EXPECT_TRUE(assets.preloadGroup(L"Sound"));

    // The name is free again.
    AssetLog again;
    EXPECT_TRUE(add(L"Sound", L"a", again));
}

// The calls follow the tag entries and not the assets. The asset tagged room twice is preloaded
// twice by one preloadByTag, while the one tagged title and room is preloaded once.
TEST_F(AssetRegistryTest, TagOperationsCallOncePerMatchingTagEntry)
{
    AssetLog twice, once, other, failing;
    ASSERT_TRUE(add(L"Texture", L"twice", twice, true, { L"room", L"room" }));
    ASSERT_TRUE(add(L"Texture", L"once", once, true, { L"title", L"room" }));
    ASSERT_TRUE(add(L"Texture", L"other", other, true, { L"roomy", L"Room" }));

    EXPECT_TRUE(assets.preloadByTag(L"Texture", L"room"));
    EXPECT_EQ(twice.preloads, 2);
    EXPECT_EQ(once.preloads, 1);
    EXPECT_EQ(other.preloads, 0) << "tags match whole and case-sensitively";

    // A tag that no asset carries is not an error: the result is true and nothing is logged,
    // unlike an unknown group.
    EXPECT_TRUE(assets.releaseByTag(L"Texture", L"nobody"));
    EXPECT_EQ(twice.releases + once.releases + other.releases, 0);

    // A failure does not stop the walk; the result is false.
    ASSERT_TRUE(add(L"Texture", L"failing", failing, false, { L"room" }));
    EXPECT_FALSE(assets.releaseByTag(L"Texture", L"room"));
    EXPECT_EQ(twice.releases, 2);
    EXPECT_EQ(once.releases, 1);
    EXPECT_EQ(failing.releases, 1);
    // The group operation ignores tags and calls each asset once. That takes other from 0 to 1 and
    // once from 1 to 2, and the failing asset makes the result false.
    EXPECT_FALSE(assets.preloadGroup(L"Texture"));
    EXPECT_EQ(other.preloads, 1);
    EXPECT_EQ(once.preloads, 2);

    // The asset with two matching entries is met here too. Its second match must cause neither a
    // second removal nor a warning, which the empty log at the end confirms.
    assets.unregisterByTag(L"Texture", L"room");
    EXPECT_TRUE(twice.destroyed);
    EXPECT_TRUE(once.destroyed);
    EXPECT_TRUE(failing.destroyed);
    EXPECT_FALSE(other.destroyed);
    EXPECT_TRUE(assets.isRegistered(L"Texture", L"other"));
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(AssetRegistryTest, UpdateReachesEveryAssetOfEveryGroup)
{
    AssetLog a, b, c;
    ASSERT_TRUE(add(L"Sound", L"a", a));
    ASSERT_TRUE(add(L"Sound", L"b", b));
    // The name a is already used in Sound. It is accepted here because names only have to be
    // unique within their group.
    ASSERT_TRUE(add(L"Texture", L"a", c));
    assets.update();
    assets.update();
    EXPECT_EQ(a.updates, 2);
    EXPECT_EQ(b.updates, 2);
    EXPECT_EQ(c.updates, 2);
}

TEST_F(AssetRegistryTest, DestroyingTheRegistryDestroysEveryAsset)
{
    AssetLog a, b;
    {
        CAsset registry;
        std::unique_ptr<IAsset> first = Asset(a), second = Asset(b);
        ASSERT_TRUE(registry.registerAsset(L"Sound", L"a", first, false));
        ASSERT_TRUE(registry.registerAsset(L"Texture", L"b", second, false));
    }
    EXPECT_TRUE(a.destroyed);
    EXPECT_TRUE(b.destroyed);
}

TEST_F(AssetRegistryTest, AGroupWalkCallsTheAssetsItHadWhenItBegan)
{
    // The first asset walked registers enough assets into its group to make the map grow and
    // unregisters the other assets it began with; then the same by tag.
    struct Case
    {
        const char* walk;
        std::function<bool(CAsset&)> run;
        // Pointer to the counter the walk raises, so one test body can check preloads for some
        // cases and releases for the others.
        int AssetLog::*count;
    };
    const Case cases[] = {
        { "preloadGroup", [](CAsset& a) { return a.preloadGroup(L"G"); }, &AssetLog::preloads },
        { "releaseGroup", [](CAsset& a) { return a.releaseGroup(L"G"); }, &AssetLog::releases },
        { "preloadByTag", [](CAsset& a) { return a.preloadByTag(L"G", L"t"); }, &AssetLog::preloads },
        { "releaseByTag", [](CAsset& a) { return a.releaseByTag(L"G", L"t"); }, &AssetLog::releases },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.walk);
        // Both vectors have their full size from the start. The assets and hooks keep references
        // to the elements, which growing a vector later would invalidate.
        std::vector<AssetLog> logs(5), added(40);
        CAsset registry; // after the logs its assets write to
        const std::vector<String> names = { L"a", L"b", L"c", L"d", L"e" };
        bool changed = false;
        bool destroyedAtOnce = false;
        for (int i = 0; i < 5; ++i)
        {
            // All five assets carry the hook because the walk order is not known, and changed lets
            // only the first one called act. The index is captured by value, the rest by
            // reference.
            logs[i].during = [&, i] {
                if (changed)
                    return;
                changed = true;
                for (int k = 0; k < 40; ++k)
                {
                    // The new assets carry the tag t as well. Without it the by-tag walks would
                    // skip them anyway and the test would prove nothing about assets added during
                    // a walk.
                    std::unique_ptr<IAsset> asset = Asset(added[k], true, { L"t" });
                    ASSERT_TRUE(registry.registerAsset(L"G", L"new" + String(std::to_wstring(k)), asset, false));
                }
                for (int j = 0; j < 5; ++j)
                {
                    if (j == i)
                        continue;
                    // The flag is set before unregister, so any call the registry makes from that
                    // moment on is counted as one too many.
                    logs[j].unregistered = true;
                    registry.unregister(L"G", names[j]);
                    // Sampled inside the walk and accumulated over the four removals, so a single
                    // early destruction is enough to fail the check that follows the walk.
                    destroyedAtOnce = destroyedAtOnce || logs[j].destroyed;
                }
            };
            std::unique_ptr<IAsset> asset = Asset(logs[i], true, { L"t" });
            ASSERT_TRUE(registry.registerAsset(L"G", names[i], asset, false));
        }
        EXPECT_TRUE(c.run(registry));
        EXPECT_FALSE(destroyedAtOnce) << "an asset went while the walk held it";
        int walked = 0;
        for (int i = 0; i < 5; ++i)
        {
            walked += logs[i].*c.count;
            EXPECT_EQ(logs[i].callsAfterUnregistered, 0) << "asset " << i;
            // Four assets were unregistered and must be gone by now. The one whose hook did it was
            // not, and must still be alive.
            EXPECT_EQ(logs[i].destroyed, logs[i].unregistered) << "asset " << i << " after the walk";
        }
        // At least one asset must have been called. Without this, a walk that did nothing would
        // pass the checks for zero calls.
        EXPECT_GE(walked, 1);
        for (const AssetLog& log : added)
            EXPECT_EQ(log.*c.count, 0) << "registered during the walk: the next one";

        // The hooks do nothing now because changed is still set. The second walk starts from the
        // enlarged group and calls each of the 40 new assets exactly once.
        EXPECT_TRUE(c.run(registry));
        for (const AssetLog& log : added)
            EXPECT_EQ(log.*c.count, 1);
    }
}

TEST_F(AssetRegistryTest, AnUpdaterMayUnregisterItselfAndRegisterIntoNewGroups)
{
    AssetLog self;
    std::vector<AssetLog> added(40);
    bool destroyedInItsUpdate = false;
    CAsset registry; // after the logs its assets write to
    self.during = [&] {
        // The flag doubles as a guard: if the asset were updated again, the hook would return here
        // instead of registering the same names a second time.
        if (self.unregistered)
            return;
        self.unregistered = true;
        registry.unregister(L"Sound", L"self");
        destroyedInItsUpdate = self.destroyed;
        for (int k = 0; k < 40; ++k)
        {
            std::unique_ptr<IAsset> asset = Asset(added[k]);
            // A new group for each asset makes the collection of groups grow while update walks
            // it. The group walk test above grows the contents of one group instead.
            ASSERT_TRUE(registry.registerAsset(L"New" + String(std::to_wstring(k)), L"a", asset, false));
        }
    };
    std::unique_ptr<IAsset> asset = Asset(self);
    ASSERT_TRUE(registry.registerAsset(L"Sound", L"self", asset, false));
    registry.update();
    EXPECT_FALSE(destroyedInItsUpdate);
    EXPECT_TRUE(self.destroyed) << "once the walk is over";
    EXPECT_FALSE(registry.isRegistered(L"Sound", L"self"));
    for (const AssetLog& log : added)
        EXPECT_EQ(log.updates, 0);
    registry.update();
    for (const AssetLog& log : added)
        EXPECT_EQ(log.updates, 1);
    // The update that ran the hook began before the flag was set, so it is not counted. Any later
    // call would be.
    EXPECT_EQ(self.callsAfterUnregistered, 0);
    EXPECT_TRUE(takeLog().empty());
}

// A hook that throws ends its walk all the same: what it unregistered before throwing is destroyed
// as the exception leaves the registry, and later unregistrations destroy their assets at once.
TEST_F(AssetRegistryTest, AWalkEndsWhenAHookThrows)
{
    // A type local to this test, so EXPECT_THROW can only be satisfied by the hook's own exception
    // reaching the caller unchanged.
    struct HookFailed
    {
    };
    const struct
    {
        const char* walk;
        std::function<void(CAsset&)> run;
    } cases[] = {
        { "update", [](CAsset& a) { a.update(); } },
        { "preloadGroup", [](CAsset& a) { a.preloadGroup(L"G"); } },
        { "releaseByTag", [](CAsset& a) { a.releaseByTag(L"G", L"t"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.walk);
        AssetLog thrower, victim, later;
        CAsset registry; // after the logs its assets write to
        // Only the thrower has a hook, so the test holds whether the walk meets it before or after
        // the victim.
        thrower.during = [&] {
            if (victim.unregistered)
                return;
            victim.unregistered = true;
            registry.unregister(L"G", L"victim");
            throw HookFailed{};
        };
        std::unique_ptr<IAsset> asset = Asset(thrower, true, { L"t" });
        ASSERT_TRUE(registry.registerAsset(L"G", L"thrower", asset, false));
        // The pointer can be reused because the registration before it took the asset and left it
        // null.
        asset = Asset(victim, true, { L"t" });
        ASSERT_TRUE(registry.registerAsset(L"G", L"victim", asset, false));
        asset = Asset(later);
        ASSERT_TRUE(registry.registerAsset(L"H", L"later", asset, false));

        EXPECT_THROW(c.run(registry), HookFailed);
        EXPECT_TRUE(victim.destroyed) << "unregistered during the walk that threw";
        // This shows that the walk was closed by the exception. If the registry still believed a
        // walk was running, it would hold this asset back and later.destroyed would stay false.
        registry.unregister(L"H", L"later");
        EXPECT_TRUE(later.destroyed) << "unregistered after it, with no walk running";
        EXPECT_FALSE(thrower.destroyed);
    }
}
