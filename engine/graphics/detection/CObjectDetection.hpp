#pragma once
// Face detection over OpenCV's cascade classifier. Each cascade is unpacked from its FILE
// resource into the engine cache folder and loaded when it is first asked for; one that fails
// to load is logged once and not tried again.

#include "engine/foundation/String.hpp"
#include "engine/graphics/detection/IZarnetObjectDetection.hpp"

#include <opencv2/core/mat.hpp>
#include <opencv2/objdetect.hpp>

#include <array>

namespace zarn
{
    class CObjectDetection final : public IZarnetObjectDetection
    {
    public:
        CObjectDetection() = default;
        // Loads the cascades from these files instead of the built-in ones (an empty path keeps
        // the built-in one); tests point them at other places.
        explicit CObjectDetection(const std::array<String, 2>& cascadePaths);

        std::vector<Rect> detect(const Image& image, FaceCascade cascade, int32 minNeighbors, Size minSize,
                                 Size maxSize) override;

        // The work matrix (rows = height, cols = width, blue-green-red), for tests.
        const cv::Mat& workMatrix() const { return m_work; }

    private:
        // Reads the cascade's file through the engine and loads it from memory; false (logged)
        // when that fails.
        bool loadCascade(std::size_t index);

        std::array<cv::CascadeClassifier, 2> m_cascades;
        cv::Mat m_work;
        std::array<bool, 2> m_loadFailed{};
        std::array<String, 2> m_cascadePaths;
    };
}
