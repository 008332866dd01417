#pragma once
#include "engine/foundation/String.hpp"

namespace zarn
{
    // A modal prompt on the frame loop: the question and "[Z]:はい　[X]:いいえ" in white at the
    // window's centre, answered with Z (yes) or X (no); the master volume is lowered to 0.2 while
    // it waits. No when the frame update ends the loop. Nothing else is drawn.
    bool YesNoDialog(const String& question);
}
