/*
 * Gives each sound test an engine, a clock that stands still until the test moves it, and records
 * that play into a fake platform. SetUp builds the folder, then the engine, then installs the
 * clock; tests call make for their sounds, and TearDown clears the records first.
 */
#pragma once
// A registry in a folder of the test's own (for the time-stretch component), a fake voice
// platform, and a fade clock the test sets.

#include <memory>

#include <gtest/gtest.h>

#include "engine/audio/xaudio2/SoundData28.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/logic/sound/FakeVoice.hpp"
#include "tests/support/TestFolder.hpp"

namespace zarn::test
{
    class SoundTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = std::make_unique<TestFolder>();
            m_engine = std::make_unique<ZarnetEngine>();
            s_now = 100000;
            FadeTimer::SetClock(&Clock);
        }

        void TearDown() override
        {
            // The records go before the engine and the engine before its folder, so each is
            // destroyed while what it was built on still exists.
            records.clear();
            FadeTimer::SetClock(nullptr);
            m_engine.reset();
            m_folder.reset();
        }

        SoundData28& make(Wave wave, const LoopPoints& loop = LoopPoints(0), bool enable3D = false, double maxSpeed = 2.0)
        {
            records.push_back(std::make_unique<SoundData28>(&platform, std::move(wave), loop, maxSpeed, enable3D));
            EXPECT_TRUE(records.back()->voiceCreated());
            return *records.back();
        }

        static LoopPoints Loop(uint64 begin, uint64 end)
        {
            LoopPoints points(0);
            points.loop = true;
            points.beginSample = begin;
            points.endSample = end;
            return points;
        }

        // Milliseconds since the test's time origin.
        static void At(uint32 ms) { s_now = 100000 + ms; }

        static uint32 Clock() { return s_now; }
        // Static because the clock is a plain function; SetUp resets it so that no time carries
        // over between tests.
        static inline uint32 s_now = 0;

        FakePlatform platform;
        std::vector<std::unique_ptr<SoundData28>> records;

    private:
        std::unique_ptr<TestFolder> m_folder;
        std::unique_ptr<ZarnetEngine> m_engine;
    };
}
