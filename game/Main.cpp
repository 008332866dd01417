// The program's entry, called by the engine: the game on its embedded archive.
#include "game/Game.hpp"

namespace zarn
{
    void Main() { game::RunGame(game::ArchivePath); }
}
