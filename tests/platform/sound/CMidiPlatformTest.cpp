// The MIDI player on the system's output. Wine has no MIDI device here (midiOutGetNumDevs is
// 0): opening a file and sending a message fail, and the missing device is logged once.

#include "tests/platform/runtime/RuntimeFixture.hpp"

#include <mmsystem.h>

#include <fstream>

#include "engine/audio/midi/CMidi.hpp"

namespace zarn
{
    namespace
    {
        class MidiOnTheSystem : public test::RuntimeTest
        {
        };

        TEST_F(MidiOnTheSystem, WithoutADeviceNothingPlaysAndTheLackIsLoggedOnce)
        {
            const unsigned char song[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0,
                                           'M', 'T', 'r', 'k', 0, 0, 0, 8, 0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0 };
            std::ofstream("song.mid", std::ios::binary).write(reinterpret_cast<const char*>(song), sizeof song);
            if (midiOutGetNumDevs() != 0)
                GTEST_SKIP() << "this system has a MIDI output";
            CMidi midi;
            EXPECT_FALSE(midi.open(L"song.mid"));
            EXPECT_FALSE(midi.open(L"song.mid"));
            EXPECT_FALSE(midi.sendMessage({ 0x90, 60, 100 }));
            EXPECT_FALSE(midi.play(false));
            EXPECT_FALSE(midi.isPlaying());
            EXPECT_EQ(log.count(L"使用できる MIDI 出力デバイスがありません。"), 1);
        }
    }
}
