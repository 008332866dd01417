#pragma once
#include "engine/runtime/devices/IZarnetKinectV1.hpp"
#include "engine/runtime/devices/NuiApi.hpp"

struct HINSTANCE__;

namespace zarn
{
    // Kinect v1 sensor state; main thread only (init on the UI thread at start-up). The runtime
    // signals the events from its threads; the component only polls them.
    class CKinectV1 final : public IZarnetKinectV1
    {
    public:
        ~CKinectV1() override;
        bool init() override;
        bool connect() override;
        bool isSensorConnected() override;
        bool start(uint32 flags) override;
        void stop() override;
        void update() override;
        bool hasNewColorFrame() const override { return m_newColor; }
        bool colorToTexture(DynamicTexture& texture) override;
        bool colorToImage(Image& image) override;
        bool hasNewDepthFrame() const override { return m_newDepth; }
        const Array2D<uint16>& depthImage() const override { return m_depth; }
        bool depthToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f) override;
        bool depthToImage(Image& image, const std::function<Color(uint16)>& f) override;
        bool hasNewBodyIndexFrame() const override { return m_newBodyIndex; }
        const Array2D<uint8>& bodyIndexImage() const override { return m_bodyIndex; }
        bool bodyIndexToTexture(DynamicTexture& texture, const std::function<Color(uint8)>& f) override;
        bool bodyIndexToImage(Image& image, const std::function<Color(uint8)>& f) override;
        bool hasNewBodyFrame() const override { return m_newBodies; }
        bool getBodies(Optional<KinectV1Body> (&bodies)[2]) override;
        int32 getElevationAngle() override;
        void setElevationAngle(int32 degrees) override;
        Vec3 getAcceleration() override;

    private:
        // Takes the next frame of a stream whose event is signalled and copies at most
        // capacity bytes of it into target; false when there was none or it failed.
        bool takeFrame(void* stream, void* event, void* target, size_t capacity, int32 onceKey, const wchar_t* failText);
        void updateBodies();

        HINSTANCE__* m_library = nullptr; // never freed
        nui::NuiGetSensorCountFn m_getSensorCount = nullptr;
        nui::NuiCreateSensorByIndexFn m_createSensorByIndex = nullptr;
        nui::INuiSensor* m_sensor = nullptr;
        void* m_colorEvent = nullptr;
        void* m_depthEvent = nullptr;
        void* m_skeletonEvent = nullptr;
        void* m_colorStream = nullptr;
        void* m_depthStream = nullptr;
        uint32 m_flags = 0;
        Image m_colorImage;
        Image m_depthView;
        Image m_bodyIndexView;
        Array2D<uint16> m_depth;
        Array2D<uint8> m_bodyIndex;
        Optional<KinectV1Body> m_bodies[2];
        nui::NUI_SKELETON_FRAME m_skeletonFrame{};
        uint32 m_trackedIds[2] = {};
        // The size the depth stream was opened at: joints are mapped into it.
        uint32 m_depthWidth = 0;
        uint32 m_depthHeight = 0;
        bool m_started = false;
        bool m_newColor = false;
        bool m_newDepth = false;
        bool m_newBodyIndex = false;
        bool m_newBodies = false;
    };
}
