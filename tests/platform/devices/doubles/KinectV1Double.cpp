// A Kinect for Windows 1.x runtime for tests: sensors that record what the engine asks of them
// and hand out the colour, depth and skeleton frames the test queues, signalling the stream
// events as the runtime does.
#include <windows.h>

#include "tests/platform/devices/doubles/DoubleControl.hpp"

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

using namespace zarn;
using namespace zarn::nui;
using namespace zarn::doubles;

namespace
{
    // Not recursive. The constructors of FrameTexture and Sensor change record without locking, so
    // their caller must hold it; the last Release takes it, so that must be called without it.
    std::mutex lock;
    int32 sensorCount = 1;
    NuiRecord record;

    struct QueuedFrame
    {
        std::vector<uint8> bytes;
        // The size LockRect reports. A negative value means the real one: 10 queued bytes give 10
        // with -1, but 4 with 4, so a test can make the reported size disagree with the data.
        int32 lockedSize;
        bool lockFails;
        // The lock succeeds but yields a null pointer, a case of its own beside lockFails.
        bool nullBits;
    };
    // Index 0 is colour and 1 is depth, as in events. Frames are handed out in the order they were
    // queued.
    std::deque<QueuedFrame> frames[2];
    std::deque<NUI_SKELETON_FRAME> skeletons;
    HANDLE events[3] = {}; // colour, depth, skeleton: the engine's, as given to the open calls
    // The two stream handles are distinct non-null tokens that are compared and never used as real
    // Windows handles.
    const HANDLE ColorStream = reinterpret_cast<HANDLE>(0x10);
    const HANDLE DepthStream = reinterpret_cast<HANDLE>(0x20);

    // Owns the bytes of one frame, so the pointer from LockRect is good only until the last
    // Release. It starts with one reference, which belongs to the frame handed out.
    class FrameTexture final : public INuiFrameTexture
    {
    public:
        explicit FrameTexture(QueuedFrame frame) : m_frame(std::move(frame)) { ++record.liveObjects; }

        HRESULT __stdcall QueryInterface(const _GUID&, void**) override { return E_NOINTERFACE; }
        uint32 __stdcall AddRef() override { return ++m_references; }
        uint32 __stdcall Release() override
        {
            const uint32 left = --m_references;
            if (left == 0)
            {
                std::lock_guard guard(lock);
                --record.liveObjects;
                // The guard refers to the global mutex and not to a member, so it can still unlock
                // after the object is gone.
                delete this;
            }
            return left;
        }
        int32 __stdcall BufferLen() override { return static_cast<int32>(m_frame.bytes.size()); }
        int32 __stdcall Pitch() override { return 0; }
        HRESULT __stdcall LockRect(uint32 level, NUI_LOCKED_RECT* locked, tagRECT*, uint32) override
        {
            if (level != 0 || m_frame.lockFails)
                return E_FAIL;
            locked->pBits = m_frame.nullBits ? nullptr : m_frame.bytes.data();
            locked->size = m_frame.lockedSize >= 0 ? m_frame.lockedSize : static_cast<int32>(m_frame.bytes.size());
            locked->Pitch = 0;
            return S_OK;
        }
        HRESULT __stdcall GetLevelDesc(uint32, void*) override { return E_NOTIMPL; }
        HRESULT __stdcall UnlockRect(uint32) override { return S_OK; }

    private:
        QueuedFrame m_frame;
        uint32 m_references = 1;
    };

    // Queues, events and the record are globals, so sensors share them, and a new sensor finds
    // whatever frames an earlier one left queued.
    class Sensor final : public INuiSensor
    {
    public:
        Sensor() { ++record.liveObjects; }

        HRESULT __stdcall QueryInterface(const _GUID&, void**) override { return E_NOINTERFACE; }
        uint32 __stdcall AddRef() override { return ++m_references; }
        uint32 __stdcall Release() override
        {
            const uint32 left = --m_references;
            if (left == 0)
            {
                std::lock_guard guard(lock);
                --record.liveObjects;
                delete this;
            }
            return left;
        }

        HRESULT __stdcall NuiInitialize(uint32 flags) override
        {
            std::lock_guard guard(lock);
            ++record.initializeCalls;
            record.initializeFlags = flags;
            return S_OK;
        }

        void __stdcall NuiShutdown() override
        {
            std::lock_guard guard(lock);
            ++record.shutdownCalls;
            // Forgets the engine's handles, so that frames queued after the shutdown do not signal
            // an event the engine may have closed. The queues themselves are kept.
            events[0] = events[1] = events[2] = nullptr;
        }

        HRESULT __stdcall NuiImageStreamOpen(int32 type, int32 resolution, uint32, uint32 limit, HANDLE event,
                                             HANDLE* stream) override
        {
            std::lock_guard guard(lock);
            // Checked before anything is recorded, so a refused open leaves no trace in the
            // counters. The stream must ask for exactly two buffers.
            if (limit != 2 || !stream)
                return E_INVALIDARG;
            // Every type other than colour is taken as depth; depthImageType keeps the one that
            // was asked for.
            if (type == NUI_IMAGE_TYPE_COLOR)
            {
                ++record.colorOpens;
                record.colorResolution = resolution;
                events[0] = event;
                *stream = ColorStream;
            }
            else
            {
                ++record.depthOpens;
                record.depthResolution = resolution;
                record.depthImageType = type;
                events[1] = event;
                *stream = DepthStream;
            }
            return S_OK;
        }

        HRESULT __stdcall NuiImageStreamSetImageFrameFlags(HANDLE stream, uint32 flags) override
        {
            std::lock_guard guard(lock);
            if (stream != DepthStream)
                return E_INVALIDARG;
            record.depthFrameFlags = flags;
            return S_OK;
        }

        HRESULT __stdcall NuiImageStreamGetNextFrame(HANDLE stream, uint32, NUI_IMAGE_FRAME* frame) override
        {
            std::lock_guard guard(lock);
            // An unknown handle becomes -1 and is refused, so the index below is 0 or 1.
            const int index = stream == ColorStream ? 0 : stream == DepthStream ? 1 : -1;
            if (index < 0)
                return E_INVALIDARG;
            // The event stays signalled while frames wait, as a manual-reset event would be reset
            // by the runtime once the queue is empty.
            if (frames[index].empty())
            {
                if (events[index])
                    ResetEvent(events[index]);
                return E_NUI_FRAME_NO_DATA_VALUE;
            }
            *frame = NUI_IMAGE_FRAME{};
            // The bytes are moved out of the queue, not copied. The caller owns the texture's
            // single reference and gives it back through NuiImageStreamReleaseFrame.
            frame->pFrameTexture = new FrameTexture(std::move(frames[index].front()));
            frames[index].pop_front();
            // With two frames queued the first call leaves the event alone and the second resets
            // it, so the engine is not woken again for an empty queue.
            if (frames[index].empty() && events[index])
                ResetEvent(events[index]);
            return S_OK;
        }

        HRESULT __stdcall NuiImageStreamReleaseFrame(HANDLE stream, NUI_IMAGE_FRAME* frame) override
        {
            if ((stream != ColorStream && stream != DepthStream) || !frame->pFrameTexture)
                return E_INVALIDARG;
            // Must come before the guard, because the last Release takes lock itself and would
            // deadlock under it.
            frame->pFrameTexture->Release();
            std::lock_guard guard(lock);
            ++record.framesReleased;
            return S_OK;
        }

        HRESULT __stdcall NuiCameraElevationSetAngle(int32 angle) override
        {
            std::lock_guard guard(lock);
            record.elevation = angle;
            return S_OK;
        }

        HRESULT __stdcall NuiCameraElevationGetAngle(int32* angle) override
        {
            std::lock_guard guard(lock);
            *angle = record.elevation;
            return S_OK;
        }

        HRESULT __stdcall NuiSkeletonTrackingEnable(HANDLE event, uint32 flags) override
        {
            std::lock_guard guard(lock);
            ++record.skeletonEnables;
            record.skeletonFlags = flags;
            events[2] = event;
            return S_OK;
        }

        // ids must point to at least two values. The latest pair is kept, and trackedCalls tells
        // whether it was sent again.
        HRESULT __stdcall NuiSkeletonSetTrackedSkeletons(uint32* ids) override
        {
            std::lock_guard guard(lock);
            record.trackedIds[0] = ids[0];
            record.trackedIds[1] = ids[1];
            ++record.trackedCalls;
            return S_OK;
        }

        // Takes the oldest queued skeleton frame. Unlike the image streams, it leaves the event as
        // it is.
        HRESULT __stdcall NuiSkeletonGetNextFrame(uint32, NUI_SKELETON_FRAME* frame) override
        {
            std::lock_guard guard(lock);
            if (skeletons.empty())
                return E_NUI_FRAME_NO_DATA_VALUE;
            *frame = skeletons.front();
            skeletons.pop_front();
            return S_OK;
        }

        // Leaves the joints unchanged, so a test can compare the engine's output with exactly what
        // it queued.
        HRESULT __stdcall NuiTransformSmooth(NUI_SKELETON_FRAME*, const NUI_TRANSFORM_SMOOTH_PARAMETERS*) override
        {
            return S_OK;
        }

        HRESULT __stdcall NuiAccelerometerGetCurrentReading(Vector4* reading) override
        {
            *reading = Vector4{ 0.0f, -1.0f, 0.0f, 0.0f };
            return S_OK;
        }

        // Not used by the engine.
        HRESULT __stdcall NuiSetFrameEndEvent(HANDLE, uint32) override { return E_NOTIMPL; }
        HRESULT __stdcall NuiImageStreamGetImageFrameFlags(HANDLE, uint32*) override { return E_NOTIMPL; }
        HRESULT __stdcall NuiImageGetColorPixelCoordinatesFromDepthPixel(int32, const NUI_IMAGE_VIEW_AREA*, int32, int32,
                                                                        uint16, int32*, int32*) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall NuiImageGetColorPixelCoordinatesFromDepthPixelAtResolution(int32, int32, const NUI_IMAGE_VIEW_AREA*,
                                                                                    int32, int32, uint16, int32*,
                                                                                    int32*) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall NuiImageGetColorPixelCoordinateFrameFromDepthPixelFrameAtResolution(int32, int32, uint32, uint16*,
                                                                                             uint32, int32*) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall NuiSkeletonTrackingDisable() override { return E_NOTIMPL; }
        HRESULT __stdcall NuiGetAudioSource(void**) override { return E_NOTIMPL; }
        int32 __stdcall NuiInstanceIndex() override { return 0; }
        wchar_t* __stdcall NuiDeviceConnectionId() override { return nullptr; }
        wchar_t* __stdcall NuiUniqueId() override { return nullptr; }
        wchar_t* __stdcall NuiAudioArrayId() override { return nullptr; }
        HRESULT __stdcall NuiStatus() override { return S_OK; }
        uint32 __stdcall NuiInitializationFlags() override { return record.initializeFlags; }
        HRESULT __stdcall NuiGetCoordinateMapper(void**) override { return E_NOTIMPL; }
        HRESULT __stdcall NuiImageFrameGetDepthImagePixelFrameTexture(HANDLE, NUI_IMAGE_FRAME*, int32*,
                                                                      INuiFrameTexture**) override
        {
            return E_NOTIMPL;
        }
        HRESULT __stdcall NuiGetColorCameraSettings(void**) override { return E_NOTIMPL; }
        int32 __stdcall NuiGetForceInfraredEmitterOff() override { return 0; }
        HRESULT __stdcall NuiSetForceInfraredEmitterOff(int32) override { return E_NOTIMPL; }

    private:
        static constexpr HRESULT E_NUI_FRAME_NO_DATA_VALUE = static_cast<HRESULT>(0x83010001);
        uint32 m_references = 1;
    };
}

extern "C"
{
    __declspec(dllexport) HRESULT WINAPI NuiGetSensorCount(int32* count)
    {
        std::lock_guard guard(lock);
        *count = sensorCount;
        return S_OK;
    }

    // With sensorCount 1 only index 0 is accepted. The new sensor's one reference belongs to the
    // caller, and asking twice for the same index makes two sensors.
    __declspec(dllexport) HRESULT WINAPI NuiCreateSensorByIndex(int32 index, INuiSensor** sensor)
    {
        std::lock_guard guard(lock);
        if (index < 0 || index >= sensorCount || !sensor)
            return E_INVALIDARG;
        ++record.sensorsCreated;
        *sensor = new Sensor();
        return S_OK;
    }

    // Control exports.

    __declspec(dllexport) void ZarnetNuiReset(int32 count)
    {
        std::lock_guard guard(lock);
        sensorCount = count;
        // The live count survives the reset, because objects from before still exist and subtract
        // one each when they go. Starting again from 0 would make it negative.
        const int32 live = record.liveObjects;
        record = NuiRecord{};
        record.liveObjects = live;
        // Only the queues are emptied. events is kept, so streams already open go on being
        // signalled.
        frames[0].clear();
        frames[1].clear();
        skeletons.clear();
    }

    __declspec(dllexport) void ZarnetNuiRecord(NuiRecord* out)
    {
        std::lock_guard guard(lock);
        *out = record;
    }

    // The bytes are copied, so the caller may free its buffer. A frame queued before the stream is
    // open waits without a signal, and opening the stream does not send one later.
    __declspec(dllexport) void ZarnetNuiQueueFrame(int32 stream, const NuiFrameSetup* setup)
    {
        std::lock_guard guard(lock);
        if (stream < 0 || stream > 1)
            return;
        const uint8* bytes = static_cast<const uint8*>(setup->bytes);
        frames[stream].push_back(QueuedFrame{ std::vector<uint8>(bytes, bytes + setup->byteCount), setup->lockedSize,
                                              setup->lockFails != 0, setup->nullBits != 0 });
        if (events[stream])
            SetEvent(events[stream]);
    }

    // Signals without queuing anything, so the engine can be woken to find no data. Index 2, the
    // skeleton event, is accepted here too.
    __declspec(dllexport) void ZarnetNuiSignal(int32 stream)
    {
        std::lock_guard guard(lock);
        if (stream >= 0 && stream < 3 && events[stream])
            SetEvent(events[stream]);
    }

    __declspec(dllexport) void ZarnetNuiQueueSkeletons(const NUI_SKELETON_FRAME* frame)
    {
        std::lock_guard guard(lock);
        skeletons.push_back(*frame);
        if (events[2])
            SetEvent(events[2]);
    }
}
