/*
 * Lets asset code run with no audio output and no disk watching, with the test playing the part of
 * both. State flows one way: the test writes into the sounds map and the getters read it, while
 * the setters only append to the call list and leave the map alone. File changes travel through a
 * second map, where the test stores a change and retrieveAction takes it out. Looking up an
 * unknown id in these maps adds a default entry instead of failing.
 */
#pragma once
// A sound component that makes a new id for every sound created, keeps each sound's playing
// state as the test sets it, and records the calls that change it; and a file monitor whose
// changes the test reports.

#include <map>
#include <vector>

#include "engine/audio/Wave.hpp"
#include "engine/audio/xaudio2/IZarnetSound.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/IZarnetFileMonitor.hpp"

namespace zarn::test
{
    class FakeSound final : public IZarnetSound
    {
    public:
        // Tests may fill this by position, so a new or moved field shifts the values in such
        // lists.
        struct State
        {
            bool playing = false;
            bool loop = false;
            int64 loopBegin = 0;
            int64 loopEnd = 0;
            StereoVolume volume;
            double speed = 1.0;
            uint32 position = 0;
        };

        // One call that changes a sound: "setLoop", "setVolumeLR", "setSpeed", "setPosSample", "play".
        struct Call
        {
            // Holds a pointer to a literal, so compare the text and not the address.
            const char* what;
            uint32 id;
            // The meaning follows the call: setLoop stores the flag as 1 or 0, then begin and end;
            // setVolumeLR stores left and right; the others use only a. Unused values stay 0.
            double a = 0.0;
            double b = 0.0;
            double c = 0.0;
        };

        bool init() override { return true; }
        void setMasterVolume(double) override {}
        double getMasterVolume() override { return 1.0; }
        uint32 create(Wave&&, const LoopPoints&, double, bool) override
        {
            // Incremented first, so the first sound gets id 1 and 0 is never handed out. The wave
            // and its settings are ignored, so even an undecodable file yields a sound.
            sounds[++lastId] = State{};
            return lastId;
        }
        // The state entry stays, so a released sound can still be read.
        void release(uint32 id) override { released.push_back(id); }
        bool play(uint32 id, const Duration& fade) override
        {
            // Does not set playing: isPlaying keeps answering what the test stored.
            calls.push_back({ "play", id, fade.seconds });
            return true;
        }
        void pause(uint32, const Duration&) override {}
        void stop(uint32, const Duration&) override {}
        bool isPlaying(uint32 id) override { return sounds[id].playing; }
        bool isPaused(uint32) override { return false; }
        uint64 samplesPlayed(uint32) override { return 0; }
        uint32 posSample(uint32 id) override { return sounds[id].position; }
        const Wave& getWave(uint32) override { return wave; }
        bool isLoop(uint32 id) override { return sounds[id].loop; }
        LoopRange getLoopPoints(uint32 id) override { return { sounds[id].loopBegin, sounds[id].loopEnd }; }
        void setLoop(uint32 id, bool loop, int64 begin, int64 end) override
        {
            calls.push_back({ "setLoop", id, loop ? 1.0 : 0.0, double(begin), double(end) });
        }
        void setPosSample(uint32 id, uint64 position) override { calls.push_back({ "setPosSample", id, double(position) }); }
        void setVolumeLR(uint32 id, const StereoVolume& v) override { calls.push_back({ "setVolumeLR", id, v.left, v.right }); }
        StereoVolume getVolumeLR(uint32 id) override { return sounds[id].volume; }
        void setSpeed(uint32 id, double speed) override { calls.push_back({ "setSpeed", id, speed }); }
        double getSpeed(uint32 id) override { return sounds[id].speed; }
        SpeedRange getSpeedRange(uint32) override { return {}; }
        void setTempo(uint32, double) override {}
        double getTempo(uint32) override { return 1.0; }
        void setPitchSemitones(uint32, double) override {}
        double getPitchSemitones(uint32) override { return 0.0; }
        bool playOneShot3D(uint32, const SoundEmitter&, const SoundListener&) override { return false; }
        bool playOneShot(uint32, const StereoVolume&, double) override { return false; }
        void pauseAllShots(uint32) override {}
        void resumeAllShots(uint32) override {}
        void stopAllShots(uint32) override {}
        bool apply3D(uint32, const SoundEmitter&, const SoundListener&) override { return false; }
        bool enabled3D(uint32) override { return false; }
        bool getSamples(uint32, uint32, WaveSample*, uint32) override { return false; }
        bool update() override { return true; }

        uint32 lastId = 0;
        std::map<uint32, State> sounds;
        std::vector<Call> calls;
        std::vector<uint32> released;
        Wave wave;
    };

    class FakeFileMonitor final : public IZarnetFileMonitor
    {
    public:
        bool init() override { return true; }
        uint32 create(const String& path) override
        {
            created.push_back(path);
            // Taken after the push, so the first watch has id 1. Watching the same path twice
            // gives two ids.
            const uint32 id = static_cast<uint32>(created.size());
            paths[id] = FileSystem::LowerCaseFullPath(path);
            return id;
        }
        void release(uint32) override {}
        void update() override {}
        // Id 0 means no watch and is answered before the map is touched. Asking does not use up
        // the change.
        bool hasChanged(uint32 id) override { return id != 0 && changes[id] != FileChange::None; }
        FileChange retrieveAction(uint32 id) override
        {
            const FileChange change = changes[id];
            // Resets the entry so that each change is delivered once: after Modified is taken, the
            // next call returns None until the test stores another.
            changes[id] = FileChange::None;
            return change;
        }
        String path(uint32 id) override { return paths[id]; }

        std::vector<String> created;
        std::map<uint32, String> paths;
        // Holds one pending change per id; storing a second before the first is taken replaces it.
        std::map<uint32, FileChange> changes;
    };
}
