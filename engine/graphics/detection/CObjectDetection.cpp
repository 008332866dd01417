/*
 * Finds faces in an image with one of two OpenCV cascade classifiers and returns their rectangles.
 * The constructor only stores the paths; detect copies the pixels into an OpenCV matrix, has
 * loadCascade read the chosen classifier on first need, and then runs it. A classifier that fails
 * to load is marked, so later calls give an empty result without trying or logging again. The
 * matrix, the classifiers and the marks are members used without a lock, so calls on one object
 * must not overlap.
 */
#include "engine/graphics/detection/CObjectDetection.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/zip/EngineResource.hpp"
#include "engine/foundation/TextConversion.hpp"

#include <opencv2/core/persistence.hpp>

#include <exception>
#include <string>

namespace zarn
{
    namespace
    {
        // "顔検出カスケード "{}" のロードに失敗しました。"
        constexpr uint32 MessageCascadeLoadFailed = 60;
        // Engine resource entries of the two cascades.
        constexpr uint32 CascadeEntries[2] = {40, 41};
    }

    CObjectDetection::CObjectDetection(const std::array<String, 2>& cascadePaths) : m_cascadePaths(cascadePaths) {}

    bool CObjectDetection::loadCascade(std::size_t index)
    {
        // The built-in cascades come straight from the program's resources, never from a cached
        // file; a given file is read through the engine, which takes any path (OpenCV's own file
        // access would see it in the ANSI code page only).
        const bool builtIn = m_cascadePaths[index].empty();
        // For a built-in cascade this name serves only the failure message; the data is fetched by
        // entry number.
        const String path = builtIn ? EngineResourceTable()[CascadeEntries[index]].fileName : m_cascadePaths[index];
        bool loaded = false;
        {
            ByteArray bytes;
            if (builtIn)
            {
                bytes = ReadEngineResource(CascadeEntries[index]);
            }
            else if (!path.empty())
            {
                BinaryReader reader(path);
                bytes = reader.isOpened() ? reader.readAll() : ByteArray();
            }
            // A missing or empty source skips parsing and ends in the same failure branch as a
            // broken file.
            if (bytes.isOpened() && bytes.size() > 0)
            {
                try
                {
                    // The length is passed explicitly, so the bytes need no terminating zero. With
                    // the MEMORY flag OpenCV takes this string as the content itself, not as a
                    // file name.
                    const std::string text(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::size_t>(bytes.size()));
                    cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
                    loaded = storage.isOpened() && m_cascades[index].read(storage.getFirstTopLevelNode()) &&
                             !m_cascades[index].empty();
                }
                catch (const std::exception&)
                {
                    // A broken file: OpenCV reports it by cv::Exception.
                    loaded = false;
                }
            }
        }
        if (!loaded)
        {
            // Drops whatever a failed read may have left behind, so the entry is plainly empty as
            // well as marked.
            m_cascades[index] = cv::CascadeClassifier();
            LogByIndex(LogLevel::Fail, MessageCascadeLoadFailed, path);
            m_loadFailed[index] = true;
        }
        return loaded;
    }

    std::vector<Rect> CObjectDetection::detect(const Image& image, FaceCascade cascade, int32 minNeighbors,
                                               Size minSize, Size maxSize)
    {
        std::vector<Rect> faces;
        const std::size_t index = static_cast<std::size_t>(cascade);
        // An empty image or a cascade value outside the array gives an empty result before any
        // member is touched.
        if (image.isEmpty() || index >= m_cascades.size())
            return faces;

        const int rows = static_cast<int>(image.height());
        const int cols = static_cast<int>(image.width());
        try
        {
            // The matrix is kept between calls and reallocated only when the image size changes;
            // its old content does not matter, since every pixel is overwritten below.
            if (m_work.rows != rows || m_work.cols != cols)
                m_work.create(rows, cols, CV_8UC3);
            // Blue, green, red: the order OpenCV's grey conversion expects of three channels.
            for (int y = 0; y < rows; ++y)
            {
                const Color* source = image[static_cast<uint32>(y)];
                uint8* target = m_work.ptr<uint8>(y);
                for (int x = 0; x < cols; ++x, ++source, target += 3)
                {
                    target[0] = source->b;
                    target[1] = source->g;
                    target[2] = source->r;
                }
            }

            if (m_loadFailed[index])
                return faces;
            // An empty classifier that is not marked as failed has not been loaded yet, so the
            // first detect with each cascade also pays for loading it.
            if (m_cascades[index].empty() && !loadCascade(index))
                return faces;

            std::vector<cv::Rect> found;
            // The search size grows by 10 percent per step, so a smaller factor would search more
            // finely and take longer. A higher minNeighbors demands more overlapping hits per face
            // and so returns fewer doubtful ones.
            m_cascades[index].detectMultiScale(m_work, found, 1.1, minNeighbors, cv::CASCADE_SCALE_IMAGE,
                                               cv::Size(minSize.width, minSize.height),
                                               cv::Size(maxSize.width, maxSize.height));
            faces.reserve(found.size());
            for (const cv::Rect& r : found)
                faces.push_back(Rect{r.x, r.y, r.width, r.height});
        }
        catch (const std::exception& e)
        {
            // OpenCV errors and failed allocations both end here, so the caller gets an empty
            // list, the same as for an image without faces; only the log tells them apart.
            Log(LogLevel::Fail, String(L"CObjectDetection::detect: ") + FromUTF8(e.what()));
            faces.clear();
        }
        return faces;
    }
}
