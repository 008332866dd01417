#pragma once
// Private to the Media Foundation sources: the platform's headers, the pieces of the transcode
// API the toolchain's headers only name, and a scope owner for COM pointers.

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <mfreadwrite.h>
#include <propsys.h>
#include <wrl/client.h>

#undef MessageBox
#undef LoadImage
#undef DrawText
#undef PlaySound

// The transcode profile: the audio, video and container attributes of a transcode topology.
// The toolchain's mfidl.h declares the name only.
MIDL_INTERFACE("4ADFDBA3-7AB0-4953-A62B-461E7FF3DA1E")
IMFTranscodeProfile : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetAudioAttributes(IMFAttributes* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAudioAttributes(IMFAttributes** attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoAttributes(IMFAttributes* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoAttributes(IMFAttributes** attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetContainerAttributes(IMFAttributes* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainerAttributes(IMFAttributes** attributes) = 0;
};
__CRT_UUID_DECL(IMFTranscodeProfile, 0x4adfdba3, 0x7ab0, 0x4953, 0xa6, 0x2b, 0x46, 0x1e, 0x7f, 0xf3, 0xda, 0x1e)

namespace zarn::mf
{
    using Microsoft::WRL::ComPtr;

    // The audio subtypes the encoder writes (WAVE_FORMAT tags in the base audio GUID).
    inline constexpr GUID SubtypeMP3 = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    inline constexpr GUID SubtypeAAC = {0x00001610, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    inline constexpr GUID SubtypeWMA9 = {0x00000162, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

    // Transcode container types.
    inline constexpr GUID ContainerMP3 = {0xE438B912, 0x83F1, 0x4DE6, {0x9E, 0x3A, 0x9F, 0xFB, 0xC6, 0xDD, 0x24, 0xD1}};
    inline constexpr GUID ContainerMPEG4 = {0xDC6CD05D, 0xB9D0, 0x40EF, {0xBD, 0x35, 0xFA, 0x62, 0x2C, 0x1A, 0xB2, 0x8A}};
    inline constexpr GUID ContainerASF = {0x430F6F6E, 0xB6BF, 0x4FC1, {0xA0, 0xBD, 0x9E, 0xE4, 0x6E, 0xEE, 0x2A, 0xFB}};

    // Flags of MFTranscodeGetAudioOutputAvailableTypes: all encoders, sorted.
    inline constexpr DWORD AudioOutputTypeFlags = 0x77;
}

namespace zarn
{
    class String;
    struct MFFunctionTable;
}

namespace zarn::mf
{
    // A media source for the file at path through a source resolver. Each failing step logs its
    // own line ("Failed: MFCreateSourceResolver()", "Failed: CreateObjectFromURL()",
    // "Failed: QueryInterface()"); the result is the failing step's error.
    HRESULT CreateMediaSource(const MFFunctionTable& functions, const String& path, IMFMediaSource** source);
}
