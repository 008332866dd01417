#pragma once
// The calls that reach the sound component, seen by an observer over it while it lives, and
// told apart by the names of the game's music and sound effects.
#include "tests/support/ForwardingSound.hpp"

#include "engine/runtime/assets/SoundAsset.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "game/Game.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zarn::test
{
    // A call that reached the sound component for a sound: played (value: the fade in seconds),
    // played as a one-shot (value: the left volume), stopped (value: the fade) or its volume set
    // (value: the left volume).
    struct SoundCall
    {
        enum class Kind
        {
            Play,
            OneShot,
            Stop,
            Volume,
        };
        Kind kind = Kind::Play;
        uint32 sound = 0;
        double value = 0.0;
    };

    inline std::mutex g_soundCallsLock; // guards g_soundCalls (the sound component has threads of its own)
    inline std::vector<SoundCall> g_soundCalls;

    inline std::vector<SoundCall> TakeSoundCalls()
    {
        std::lock_guard<std::mutex> lock(g_soundCallsLock);
        std::vector<SoundCall> taken;
        taken.swap(g_soundCalls);
        return taken;
    }

    // The sound component, seeing the plays, one-shots, stops and volume changes that reach it
    // while it lives.
    class ObservingSound final : public ForwardingSound
    {
    public:
        ObservingSound() : ForwardingSound(g_engine->sound) { g_engine->sound = this; }
        ~ObservingSound() override { g_engine->sound = m_inner; }

        bool play(uint32 id, const Duration& fade) override
        {
            record({ SoundCall::Kind::Play, id, fade.seconds });
            return m_inner->play(id, fade);
        }
        bool playOneShot(uint32 id, const StereoVolume& volume, double speed) override
        {
            record({ SoundCall::Kind::OneShot, id, volume.left });
            return m_inner->playOneShot(id, volume, speed);
        }
        void stop(uint32 id, const Duration& fade) override
        {
            record({ SoundCall::Kind::Stop, id, fade.seconds });
            m_inner->stop(id, fade);
        }
        void setVolumeLR(uint32 id, const StereoVolume& volume) override
        {
            record({ SoundCall::Kind::Volume, id, volume.left });
            m_inner->setVolumeLR(id, volume);
        }

    private:
        static void record(const SoundCall& call)
        {
            std::lock_guard<std::mutex> lock(g_soundCallsLock);
            g_soundCalls.push_back(call);
        }
    };

    // The run's music and the game's sound effects by sound id, for telling the calls apart.
    inline std::map<uint32, std::string> SoundNames(const game::GameRun& run)
    {
        std::map<uint32, std::string> names{ { run.music->title.id(), "title" },   { run.music->room.id(), "room" },
                                             { run.music->badEnd.id(), "bad end" }, { run.music->wind.id(), "wind" },
                                             { run.music->tips.id(), "tips" },
                                             { run.music->staffRoll.id(), "staff roll" } };
        for (const char* effect : { "seDiary", "seChoseMenu", "seTrashcan", "seShelf", "seRadio", "seRadio1",
                                    "seCloset", "seGetTips", "seChose", "seNeighbor" })
            names[SoundAsset(String(std::wstring(effect, effect + std::strlen(effect)).c_str())).id()] = effect;
        return names;
    }

    // One call as "kind name value", e.g. "stop room 1.00000".
    inline std::string Describe(const std::map<uint32, std::string>& names, const SoundCall& c)
    {
        const char* const kinds[] = { "play", "one-shot", "stop", "volume" };
        const auto name = names.find(c.sound);
        char value[32];
        std::snprintf(value, sizeof value, "%.5f", c.value);
        return std::string(kinds[static_cast<int>(c.kind)]) + " "
               + (name != names.end() ? name->second : "sound " + std::to_string(c.sound)) + " " + value;
    }
}
