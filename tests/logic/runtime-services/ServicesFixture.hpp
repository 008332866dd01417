#pragma once
// A registry for one test in a folder of its own, with every log line the test causes kept for
// checking, and a fake component swapped into a slot for the test's lifetime.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/String.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn::test
{
    struct LoggedLine
    {
        LogLevel level;
        String text;
    };

    class ServicesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = std::make_unique<TestFolder>();
            SetLogObserver(&ServicesTest::Observe, this);
            engine = std::make_unique<ZarnetEngine>();
        }

        void TearDown() override
        {
            engine.reset();
            SetLogObserver(nullptr, nullptr);
            m_folder.reset();
        }

        // Puts component into the slot; the registry deletes it with the others.
        template <class Interface, class Component>
        Component& install(Interface* ZarnetEngine::*slot, std::unique_ptr<Component> component)
        {
            delete ((*engine).*slot);
            Component& installed = *component;
            (*engine).*slot = component.release();
            return installed;
        }

        // Lines logged since the last call.
        std::vector<LoggedLine> takeLog()
        {
            std::vector<LoggedLine> taken;
            taken.swap(logged);
            return taken;
        }

        std::unique_ptr<ZarnetEngine> engine;
        std::vector<LoggedLine> logged;

    private:
        static void Observe(void* context, LogLevel level, uint32, const String& text)
        {
            static_cast<ServicesTest*>(context)->logged.push_back({ level, text });
        }

        std::unique_ptr<TestFolder> m_folder;
    };
}
