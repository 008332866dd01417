#pragma once
// What both XAudio2 back ends do alike with their modules and the objects of their engine,
// written once over the types of each version (the 2.7 engine and its voices have interfaces
// of their own, its X3DAudio another initialisation).

#include <windows.h>
#include <unknwn.h>
#undef PlaySound

namespace zarn
{
    // An entry point of a loaded module as the type it is called through; null when it has none.
    template <class Function>
    Function ModuleFunction(HMODULE module, const char* name)
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    // The reverb effect, then the mastering voice, then the engine that made both; each pointer
    // is left null. The back end's sounds and voices must be gone first.
    template <class Engine, class MasteringVoice>
    void ReleaseEngineObjects(Engine*& engine, MasteringVoice*& masteringVoice, IUnknown*& reverb)
    {
        if (reverb)
        {
            reverb->Release();
            reverb = nullptr;
        }
        if (masteringVoice)
        {
            masteringVoice->DestroyVoice();
            masteringVoice = nullptr;
        }
        if (engine)
        {
            engine->Release();
            engine = nullptr;
        }
    }

    // The volume of the mastering voice, when there is one.
    template <class MasteringVoice>
    void SetMasteringVoiceVolume(MasteringVoice* masteringVoice, float volume)
    {
        if (masteringVoice)
        {
            masteringVoice->SetVolume(volume);
        }
    }
}
