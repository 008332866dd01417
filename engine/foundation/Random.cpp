/*
 * Gives each thread its own generator and draws integers and doubles from it through the templates
 * in detail.
 */
#include "engine/foundation/Random.hpp"

#include <array>

namespace zarn
{
    namespace
    {
        // Eight words from the system's non-deterministic source.
        std::array<uint32, 8> DeviceWords()
        {
            std::random_device device;
            std::array<uint32, 8> words;
            for (uint32& word : words)
            {
                word = device();
            }
            return words;
        }
    }

    RandomEngine::RandomEngine()
    {
        // The named array must outlive the seed_seq constructor call, which reads it through
        // iterators.
        const std::array<uint32, 8> words = DeviceWords();
        std::seed_seq seeds(words.begin(), words.end());
        seed(seeds);
    }

    RandomEngine& GetThreadRandomEngine()
    {
        thread_local RandomEngine engine;
        return engine;
    }

    int32 Random(int32 min, int32 max)
    {
        // Equal ends return before the engine is fetched, so such a call consumes no output and
        // constructs no engine.
        if (min == max)
        {
            return min;
        }
        return detail::RandomInt32(GetThreadRandomEngine(), min, max);
    }

    double Random(double min, double max)
    {
        return detail::RandomDouble(GetThreadRandomEngine(), min, max);
    }
}
