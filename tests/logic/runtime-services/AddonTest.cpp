// The add-on registry: registration through init, names in use, the per-frame update of every
// add-on (also one that changes the registry from its update) and the messages it writes once.
#include "tests/logic/runtime-services/ServicesFixture.hpp"

#include "engine/runtime/assets/CAddon.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::test;

namespace
{
    // Test double whose init and update results are fixed at construction. Its counters and hooks
    // are public, so a test can set them up and read them while the registry holds the same
    // object.
    class TestAddon final : public IAddon
    {
    public:
        TestAddon(String name, bool initResult, bool updateResult)
            : m_name(std::move(name)), m_init(initResult), m_update(updateResult)
        {
        }
        ~TestAddon() override
        {
            if (destroyed)
                *destroyed = true;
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
            // The name is recorded before the hook runs, so an add-on that changes the registry
            // from its update already stands in the trace ahead of whatever that change causes.
            if (trace)
                trace->push_back(m_name);
            if (during)
                during();
            // This reads a member after the hook has returned. When the hook unregisters this very
            // add-on, the registry must therefore keep the object alive until update returns.
            return m_update;
        }

        int inits = 0;
        int updates = 0;
        std::vector<String>* trace = nullptr; // every update appends the name
        std::function<void()> during;        // runs inside update
        bool* destroyed = nullptr;

    private:
        String m_name;
        bool m_init;
        bool m_update;
    };

    // Shared ownership lets a test keep its pointer and inspect the counters even after the
    // registry has refused or dropped the add-on.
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
    // This third add-on is refused as well. Together with the refusal of second that makes two,
    // yet the log below holds a single line.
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
    // A second failing init under another name, and then a null pointer, both return false without
    // adding to the log. The message is thus limited by its kind and not by the name in it.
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
    std::vector<String> trace;
    std::vector<std::shared_ptr<TestAddon>> all;
    // The vector keeps its own reference to each add-on, so the objects outlive their removal from
    // the registry later in the test. They all write to one trace, which then shows the order
    // across add-ons.
    const auto add = [&](const String& name, bool updateResult) {
        all.push_back(Addon(name, true, updateResult));
        all.back()->trace = &trace;
        return addons.registerAddon(all.back());
    };
    ASSERT_TRUE(add(L"good", true));
    EXPECT_TRUE(addons.updateAll());
    EXPECT_EQ(trace, std::vector<String>{ L"good" });

    // Two that fail among working ones: whatever the map's order, a pass that went on after the
    // first failure would update both.
    for (const wchar_t* name : { L"a", L"b", L"c" })
        ASSERT_TRUE(add(name, true));
    ASSERT_TRUE(add(L"bad", false));
    ASSERT_TRUE(add(L"worse", false));
    std::vector<String> firstPass;
    // The order of the add-ons is not assumed. Pass 0 stores whatever order occurred and pass 1
    // must repeat it, including the point where it stopped.
    for (int pass = 0; pass < 2; ++pass)
    {
        trace.clear();
        EXPECT_FALSE(addons.updateAll());
        ASSERT_FALSE(trace.empty());
        // A pass that went on after a failure would record both "bad" and "worse" and give 2. One
        // that stops, for example after a, bad, gives 1.
        const int failing = int(std::count(trace.begin(), trace.end(), L"bad") + std::count(trace.begin(), trace.end(), L"worse"));
        EXPECT_EQ(failing, 1) << "one failing update per pass";
        EXPECT_TRUE(trace.back() == L"bad" || trace.back() == L"worse") << "nothing after the failure";
        if (pass == 0)
            firstPass = trace;
        else
            EXPECT_EQ(trace, firstPass) << "the same order every pass";
    }
    const std::vector<LoggedLine> lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Fail);
    // Either failing add-on may come first, so the expected name is the last entry of the first
    // pass. The second pass failed too but wrote nothing.
    EXPECT_EQ(lines[0].text, L"アドオン: " + firstPass.back() + L" の処理に失敗しました。");

    addons.unregister(L"bad");
    addons.unregister(L"worse");
    addons.unregister(L"absent");
    EXPECT_FALSE(addons.isRegistered(L"bad"));
    trace.clear();
    EXPECT_TRUE(addons.updateAll());
    // The four are good, a, b and c. Removing the unknown name "absent" just before has not
    // disturbed them.
    EXPECT_EQ(trace.size(), 4u) << "every working add-on once";
}

TEST_F(AddonTest, AnAddonMayUnregisterItselfFromItsUpdate)
{
    bool destroyed = false;
    bool destroyedDuringItsUpdate = false;
    {
        const auto once = Addon(L"once");
        once->destroyed = &destroyed;
        // The hook captures a raw pointer because a captured shared_ptr would be stored inside the
        // add-on it points to. That cycle would keep the add-on alive for good and destroyed would
        // never be set.
        TestAddon* const self = once.get();
        once->during = [&, self] {
            addons.unregister(L"once");
            // The flag is sampled right after unregister, while update is still on the stack.
            // Checking it only after the pass could not tell immediate destruction from deferred
            // destruction.
            destroyedDuringItsUpdate = destroyed;
            self->updates += 100; // the add-on is still there to be touched
        };
        ASSERT_TRUE(addons.registerAddon(once));
    } // the registry holds the only reference
    EXPECT_TRUE(addons.updateAll());
    EXPECT_FALSE(destroyedDuringItsUpdate);
    EXPECT_TRUE(destroyed) << "released once the pass is over";
    EXPECT_FALSE(addons.isRegistered(L"once"));
    EXPECT_TRUE(addons.updateAll());
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(AddonTest, AddonsRegisteredOrUnregisteredDuringAPassWaitForTheNext)
{
    // The first add-on to update unregisters the others and registers enough new ones to make the
    // map grow; none of them is updated in that pass.
    std::vector<String> trace;
    std::vector<String> names = { L"p", L"q", L"r", L"s" };
    std::vector<std::shared_ptr<TestAddon>> first;
    bool done = false;
    for (const String& name : names)
    {
        first.push_back(Addon(name));
        first.back()->trace = &trace;
        // The name is captured by value since the loop variable ends with its iteration, while
        // done, names and trace are shared. Each of the four add-ons gets the hook because any of
        // them may be updated first; done lets only that one act.
        first.back()->during = [&, name] {
            if (done)
                return;
            done = true;
            for (const String& other : names)
                if (other != name)
                    addons.unregister(other);
            for (int k = 0; k < 64; ++k)
            {
                auto added = Addon(L"new" + String(std::to_wstring(k)));
                added->trace = &trace;
                ASSERT_TRUE(addons.registerAddon(added));
            }
        };
        ASSERT_TRUE(addons.registerAddon(first.back()));
    }
    EXPECT_TRUE(addons.updateAll());
    // Had the pass followed the changed registry, some of the 64 new add-ons would appear here.
    // Had it kept calling its starting set, the three unregistered ones would.
    ASSERT_EQ(trace.size(), 1u) << "only the add-on that changed the registry";
    const String survivor = trace[0];

    trace.clear();
    EXPECT_TRUE(addons.updateAll());
    // The survivor's hook now returns at once because done is set, so the registry stays as it is
    // during this pass: 1 + 64 = 65 updates.
    EXPECT_EQ(trace.size(), 65u) << "the survivor and the 64 new ones, once each";
    EXPECT_EQ(std::count(trace.begin(), trace.end(), survivor), 1);
}
