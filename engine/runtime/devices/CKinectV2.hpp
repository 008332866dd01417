/*
 * Keeps one Kinect v2 sensor and the newest data of its streams: colour, depth, body index,
 * bodies, infrared and audio beam. init() finds the runtime, start() opens the sensor through
 * open() and chooses the running streams, and update() polls those into the members. Each stream
 * has its own reader, store, enabled flag and new mark, so one can be switched or miss a frame
 * without the others. Callers test the mark and then fetch; a frame that nobody fetched is
 * replaced by the next one.
 */
#pragma once
#include "engine/runtime/devices/IZarnetKinectV2.hpp"
#include "engine/runtime/devices/KinectV2Api.hpp"

// Forward declaration of what a Windows module handle points to, so that this header needs no
// windows.h.
struct HINSTANCE__;

namespace zarn
{
    // Kinect v2 sensor state; main thread only (init on the UI thread at start-up). Each update asks
    // the readers of the running streams for their latest frames; nothing waits.
    class CKinectV2 final : public IZarnetKinectV2
    {
    public:
        ~CKinectV2() override;
        bool init() override;
        bool isAvailable() override;
        bool start(uint32 flags) override;
        void update() override;
        bool setColorEnabled(bool on) override;
        bool isColorEnabled() const override { return m_colorEnabled; }
        bool hasNewColorFrame() const override { return m_newColor; }
        bool colorToTexture(DynamicTexture& texture) override;
        bool colorToImage(Image& image) override;
        bool setDepthEnabled(bool on) override;
        bool isDepthEnabled() const override { return m_depthEnabled; }
        bool hasNewDepthFrame() const override { return m_newDepth; }
        // Borrowed view of the stored values: the next update() can resize or overwrite it, and
        // reading it leaves the new mark set.
        const Array2D<uint16>& depthImage() const override { return m_depth; }
        bool depthToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f) override;
        bool depthToImage(Image& image, const std::function<Color(uint16)>& f) override;
        bool setBodyIndexEnabled(bool on) override;
        bool isBodyIndexEnabled() const override { return m_bodyIndexEnabled; }
        bool hasNewBodyIndexFrame() const override { return m_newBodyIndex; }
        const Array2D<uint8>& bodyIndexImage() const override { return m_bodyIndex; }
        bool bodyIndexToTexture(DynamicTexture& texture, const std::function<Color(uint8)>& f) override;
        bool bodyIndexToImage(Image& image, const std::function<Color(uint8)>& f) override;
        bool setBodyEnabled(bool on) override;
        bool isBodyEnabled() const override { return m_bodyEnabled; }
        bool hasNewBodyFrame() const override { return m_newBodies; }
        bool getBodies(Optional<KinectV2Body> (&bodies)[6]) override;
        bool setInfraredEnabled(bool on) override;
        bool isInfraredEnabled() const override { return m_infraredEnabled; }
        bool hasNewInfraredFrame() const override { return m_newInfrared; }
        const Array2D<uint16>& infraredImage() const override { return m_infrared; }
        bool infraredToTexture(DynamicTexture& texture, const std::function<Color(uint16)>& f) override;
        bool infraredToImage(Image& image, const std::function<Color(uint16)>& f) override;
        bool setAudioEnabled(bool on) override;
        bool isAudioEnabled() const override { return m_audioEnabled; }
        bool hasNewAudioBeam() const override { return m_newAudio; }
        bool getAudioBeam(KinectV2AudioBeam& beam) override;

    private:
        bool open();
        void updateColor();
        void updateDepth();
        void updateBodyIndex();
        void updateBodies();
        void updateInfrared();
        void updateAudio();

        HINSTANCE__* m_library = nullptr; // never freed
        k4w::GetDefaultKinectSensorFn m_getDefaultSensor = nullptr;
        // The interface pointers from here on are owned references, null until obtained; the
        // destructor releases them.
        k4w::IKinectSensor* m_sensor = nullptr;
        k4w::IColorFrameReader* m_colorReader = nullptr;
        k4w::IDepthFrameReader* m_depthReader = nullptr;
        k4w::IBodyIndexFrameReader* m_bodyIndexReader = nullptr;
        k4w::ICoordinateMapper* m_coordinateMapper = nullptr;
        k4w::IBodyFrameReader* m_bodyReader = nullptr;
        // Filled by the runtime and reused from frame to frame; m_bodies holds the copies that
        // callers get.
        k4w::IBody* m_bodyObjects[6] = {};
        k4w::IInfraredFrameReader* m_infraredReader = nullptr;
        k4w::IAudioBeamFrameReader* m_audioBeamReader = nullptr;
        Image m_colorImage;
        Image m_depthView;
        Image m_bodyIndexView;
        Image m_infraredView;
        Array2D<uint16> m_depth;
        Array2D<uint8> m_bodyIndex;
        Optional<KinectV2Body> m_bodies[6];
        Array2D<uint16> m_infrared;
        KinectV2AudioBeam m_audioBeam;
        // Set once the sensor, all readers and the mapper exist; the update methods use them
        // unchecked on its strength.
        bool m_opened = false;
        // The new marks stay set through updates that bring no frame.
        bool m_newColor = false;
        bool m_newDepth = false;
        bool m_newBodyIndex = false;
        bool m_newBodies = false;
        bool m_newInfrared = false;
        bool m_newAudio = false;
        // The enabled flags are what update() goes by: a stream whose flag is false is not polled.
        bool m_colorEnabled = false;
        bool m_depthEnabled = false;
        bool m_bodyIndexEnabled = false;
        bool m_bodyEnabled = false;
        bool m_infraredEnabled = false;
        bool m_audioEnabled = false;
    };
}
