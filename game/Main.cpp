// The game's flow.
namespace zarn
{
    // Runs the game; the engine calls it once and ends when it returns.
    void Main()
    {
    }
}
