/*
 * Keeps raw function pointers to the platform's media calls in one plain struct, so code that only
 * passes them around needs none of the platform's headers. The pointers start null, and the
 * component either fetches them or is given them, then hands out copies through functions(). A
 * copy does not keep the libraries loaded, so its pointers must not be called once the component
 * has freed them.
 */
#pragma once
// The Media Foundation entry points the engine uses, fetched by name at start-up and shared by
// the codec, the media player and the video writer. Platform types are only declared here.

#include <cstddef>

// These stay at global scope so that they name the same types as the platform's headers; declared
// inside zarn they would be unrelated types. Incomplete types suffice because the table uses them
// only through pointers and references.
struct _GUID;
struct HWND__;
struct IUnknown;
struct IMFActivate;
struct IMFAsyncCallback;
struct IMFAsyncResult;
struct IMFAttributes;
struct IMFByteStream;
struct IMFCollection;
struct IMFMediaBuffer;
struct IMFMediaSession;
struct IMFMediaSource;
struct IMFMediaType;
struct IMFSample;
struct IMFSinkWriter;
struct IMFSourceReader;
struct IMFSourceResolver;
struct IMFTopology;
struct IMFTopologyNode;
struct IMFTranscodeProfile;

namespace zarn
{
    // In the order of the platform's libraries' fetch; every pointer uses the platform's calling
    // convention and returns an HRESULT (long).
    struct MFFunctionTable
    {
        // Each successful call is owed one MFShutdown, which CMF tracks in m_started.
        long(__stdcall* MFStartup)(unsigned long version, unsigned long flags) = nullptr;
        long(__stdcall* MFShutdown)() = nullptr;
        long(__stdcall* MFCreateTranscodeTopology)(IMFMediaSource* source, const wchar_t* outputPath,
                                                  IMFTranscodeProfile* profile, IMFTopology** topology) = nullptr;
        long(__stdcall* MFCreateSourceResolver)(IMFSourceResolver** resolver) = nullptr;
        long(__stdcall* MFCreateAttributes)(IMFAttributes** attributes, unsigned int sizeHint) = nullptr;
        long(__stdcall* MFCreateMediaType)(IMFMediaType** type) = nullptr;
        // Matches ReaderStream::CreateAsyncResultFunction. BeginRead owns the reference returned
        // here until EndRead or Close releases it.
        long(__stdcall* MFCreateAsyncResult)(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                                            IMFAsyncResult** result) = nullptr;
        // The stream's worker lists a request as completed before calling this, because the
        // callback may call EndRead at once.
        long(__stdcall* MFInvokeCallback)(IMFAsyncResult* result) = nullptr;
        long(__stdcall* MFCreateMemoryBuffer)(unsigned long maxLength, IMFMediaBuffer** buffer) = nullptr;
        long(__stdcall* MFCreateSample)(IMFSample** sample) = nullptr;
        // The result is in units of 100 nanoseconds: 25/1 frames per second gives 400000.
        long(__stdcall* MFFrameRateToAverageTimePerFrame)(unsigned int numerator, unsigned int denominator,
                                                         unsigned long long* averageTimePerFrame) = nullptr;
        long(__stdcall* MFCreateMediaSession)(IMFAttributes* configuration, IMFMediaSession** session) = nullptr;
        long(__stdcall* MFCreateTranscodeProfile)(IMFTranscodeProfile** profile) = nullptr;
        long(__stdcall* MFTranscodeGetAudioOutputAvailableTypes)(const _GUID& subtype, unsigned long flags,
                                                                IMFAttributes* codecConfig, IMFCollection** types) = nullptr;
        long(__stdcall* MFGetService)(IUnknown* object, const _GUID& service, const _GUID& iid, void** out) = nullptr;
        long(__stdcall* MFCreateTopology)(IMFTopology** topology) = nullptr;
        long(__stdcall* MFCreateTopologyNode)(int nodeType, IMFTopologyNode** node) = nullptr;
        long(__stdcall* MFCreateAudioRendererActivate)(IMFActivate** activate) = nullptr;
        long(__stdcall* MFCreateVideoRendererActivate)(HWND__* window, IMFActivate** activate) = nullptr;
        long(__stdcall* MFCreateSourceReaderFromURL)(const wchar_t* url, IMFAttributes* attributes,
                                                    IMFSourceReader** reader) = nullptr;
        // Accepts a ReaderStream, whose start() must have succeeded first, or its BeginRead
        // refuses every request.
        long(__stdcall* MFCreateSourceReaderFromByteStream)(IMFByteStream* stream, IMFAttributes* attributes,
                                                           IMFSourceReader** reader) = nullptr;
        long(__stdcall* MFCreateSinkWriterFromURL)(const wchar_t* url, IMFByteStream* stream, IMFAttributes* attributes,
                                                  IMFSinkWriter** writer) = nullptr;
    };

    // The number of entry points of the table.
    inline constexpr int MFFunctionCount = 22;
    // With 8-byte pointers this checks 22 * 8 = 176 bytes. A new entry fails to compile until the
    // count is raised, but two swapped entries pass unnoticed.
    static_assert(sizeof(MFFunctionTable) == MFFunctionCount * sizeof(void*), "one pointer per entry point");
}
