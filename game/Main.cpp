// The game's flow.
#include "engine/runtime/System.hpp"

namespace zarn
{
    // Runs the game on the main thread; the engine ends when it returns.
    void Main()
    {
        while (System::Update())
        {
        }
    }
}
