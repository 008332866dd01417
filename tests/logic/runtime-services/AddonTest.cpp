// The add-on registry: registration through init, names in use, the per-frame update of every
// add-on and the messages it writes once.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include "engine/runtime/CAddon.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    class TestAddon final : public IAddon
    {
    public:
        TestAddon(String name, bool initResult, bool updateResult)
            : m_name(std::move(name)), m_init(initResult), m_update(updateResult)
        {
        }
        String name() const override { return m_name; }
        bool init() override
        {
            ++inits;
            return m_init;
        }
        bool update() override
        {
            ++updates;
            return m_update;
        }

        int inits = 0;
        int updates = 0;

    private:
        String m_name;
        bool m_init;
        bool m_update;
    };

    std::shared_ptr<TestAddon> Addon(const String& name, bool initResult = true, bool updateResult = true)
    {
        return std::make_shared<TestAddon>(name, initResult, updateResult);
    }

    class AddonTest : public ServicesTest
    {
    protected:
        CAddon addons;
    };
}

TEST_F(AddonTest, ANameInUseIsRefusedAndTheFirstAddonStays)
{
    const auto first = Addon(L"stats");
    const auto second = Addon(L"stats");
    ASSERT_TRUE(addons.registerAddon(first));
    EXPECT_FALSE(addons.registerAddon(second));
    EXPECT_EQ(second->inits, 0) << "a refused add-on is not initialised";
    EXPECT_EQ(addons.get(L"stats"), first.get());
    EXPECT_FALSE(addons.registerAddon(Addon(L"stats")));

    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u) << "written once per run";
    EXPECT_EQ(lines[0].level, LogLevel::Fail);
    EXPECT_EQ(lines[0].text, L"アドオン: stats は既に登録されています。");
}

TEST_F(AddonTest, AnAddonWhoseInitFailsIsNotRegistered)
{
    const auto failing = Addon(L"net", false);
    EXPECT_FALSE(addons.registerAddon(failing));
    EXPECT_EQ(failing->inits, 1);
    EXPECT_FALSE(addons.isRegistered(L"net"));
    EXPECT_EQ(addons.get(L"net"), nullptr);
    EXPECT_FALSE(addons.registerAddon(Addon(L"other", false)));
    EXPECT_FALSE(addons.registerAddon(nullptr));

    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, L"アドオン: net の初期化に失敗しました。");

    // The name is free: a working add-on of that name registers.
    EXPECT_TRUE(addons.registerAddon(Addon(L"net")));
    EXPECT_TRUE(addons.isRegistered(L"net"));
}

TEST_F(AddonTest, UpdateAllStopsAtTheFirstFailureAndSaysSoOnce)
{
    EXPECT_TRUE(addons.updateAll()) << "no add-ons: true";
    const auto good = Addon(L"good");
    const auto bad = Addon(L"bad", true, false);
    ASSERT_TRUE(addons.registerAddon(good));
    EXPECT_TRUE(addons.updateAll());
    EXPECT_EQ(good->updates, 1);

    ASSERT_TRUE(addons.registerAddon(bad));
    EXPECT_FALSE(addons.updateAll());
    EXPECT_FALSE(addons.updateAll());
    EXPECT_EQ(bad->updates, 2);
    EXPECT_LE(good->updates, 3);
    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Fail);
    EXPECT_EQ(lines[0].text, L"アドオン: bad の処理に失敗しました。");

    addons.unregister(L"bad");
    addons.unregister(L"absent");
    EXPECT_FALSE(addons.isRegistered(L"bad"));
    EXPECT_TRUE(addons.updateAll());
}
