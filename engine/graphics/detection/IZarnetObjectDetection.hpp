#pragma once
// Face detection in engine images with the two built-in cascades.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/image/Image.hpp"

#include <vector>

namespace zarn
{
    enum class FaceCascade : int32
    {
        // Photographs ("facePhoto.xml", FILE 64040).
        Photo = 0,
        // Drawn, anime-style faces ("faceAnime.xml", FILE 64041).
        Anime = 1,
    };

    class IZarnetObjectDetection
    {
    public:
        virtual ~IZarnetObjectDetection() = default;

        // The faces found, in the classifier's order; empty for an empty image or a cascade that
        // cannot be loaded. A zero maxSize sets no upper bound.
        virtual std::vector<Rect> detect(const Image& image, FaceCascade cascade, int32 minNeighbors, Size minSize,
                                         Size maxSize) = 0;
    };
}
