#pragma once
// The camera component (registry slot 41): asks the user once whether the program may use a
// camera and remembers an "allow" across runs through a marker file. Main thread only.

#include "engine/foundation/Optional.hpp"

namespace zarn
{
    class IZarnetWebcam
    {
    public:
        // Closes an open prompt.
        virtual ~IZarnetWebcam() = default;

        // Per frame: reads the prompt's buttons.
        virtual void update() = 0;

        // The answer: absent until the user has answered in this run or the marker was found.
        virtual Optional<bool> getPermission() = 0;

        // Asks for consent unless it is already allowed or being asked.
        virtual void requestPermission() = 0;
    };
}
