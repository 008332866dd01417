// Opens the default sound output and input once, for the test session before its tests run side
// by side. In a new Wine prefix the sound driver gives a device its identity (a GUID in the
// registry) when a program first asks for it, and programs that ask at the same moment each make
// one: the driver keeps the one written last, the others find their device gone when they open it
// (AUDCLNT_E_DEVICE_INVALIDATED), and Wine's XAudio2 goes on with the client it did not get, a
// page fault in CreateMasteringVoice. Opened once, alone, the devices keep their identities.
// Prints what it could not open; exits 1 when the output could not be opened.
#include <windows.h>
#include <initguid.h>
#include <mmdeviceapi.h>
#include <audioclient.h>

#include <cstdio>

namespace
{
    // The default device of the flow opened as an audio client; the failing call's result otherwise.
    HRESULT OpenDefault(IMMDeviceEnumerator* devices, EDataFlow flow, const char*& failedCall)
    {
        IMMDevice* device = nullptr;
        HRESULT result = devices->GetDefaultAudioEndpoint(flow, eConsole, &device);
        if (FAILED(result))
        {
            failedCall = "GetDefaultAudioEndpoint";
            return result;
        }
        IAudioClient* client = nullptr;
        result = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
        failedCall = "IMMDevice::Activate";
        if (client)
            client->Release();
        device->Release();
        return result;
    }
}

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    IMMDeviceEnumerator* devices = nullptr;
    HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                      reinterpret_cast<void**>(&devices));
    if (FAILED(result))
    {
        std::printf("sound devices: no device enumerator (0x%08lx)\n", static_cast<unsigned long>(result));
        CoUninitialize();
        return 1;
    }
    int status = 0;
    const struct
    {
        EDataFlow flow;
        const char* name;
    } flows[] = { { eRender, "output" }, { eCapture, "input" } };
    for (const auto& flow : flows)
    {
        const char* failedCall = "";
        result = OpenDefault(devices, flow.flow, failedCall);
        if (FAILED(result))
        {
            std::printf("sound devices: the default %s did not open, %s 0x%08lx\n", flow.name, failedCall,
                        static_cast<unsigned long>(result));
            if (flow.flow == eRender)
                status = 1;
        }
    }
    devices->Release();
    CoUninitialize();
    return status;
}
