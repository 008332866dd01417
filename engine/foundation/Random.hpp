#pragma once
// Random numbers from one Mersenne twister (mt11213b parameters) per thread,
// seeded from the system's non-deterministic source. No locks: threads never
// share generator state.

#include <random>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    using MT11213B = std::mersenne_twister_engine<uint32, 32, 351, 175, 19, 0xccab8ee7, 11, 0xffffffff, 7, 0x31b6ab00,
                                                  15, 0xffe50000, 17, 1812433253>;

    class RandomEngine : public MT11213B
    {
    public:
        // Seeded through seed_seq from eight words of std::random_device.
        RandomEngine();

        // Seeded from the given sequence (reproducible runs and tests).
        explicit RandomEngine(std::seed_seq& seeds) : MT11213B(seeds) {}
    };

    // The calling thread's engine, constructed on first use; lives until the thread ends.
    RandomEngine& GetThreadRandomEngine();

    // Uniform int32 in [min, max], both ends included, from the thread's engine.
    int32 Random(int32 min, int32 max);

    // min + (max - min) * u with u uniform in [0, 1), from the thread's engine.
    double Random(double min, double max);

    namespace detail
    {
        // Rejection rule of Random(int32,int32) over any source of 32-bit outputs.
        template <class Generator>
        int32 RandomInt32(Generator& generator, int32 min, int32 max)
        {
            const uint32 range = static_cast<uint32>(max) - static_cast<uint32>(min) + 1u;
            if (range == 0)
            {
                // The full 32-bit range: every output is a result.
                return static_cast<int32>(static_cast<uint32>(min) + static_cast<uint32>(generator()));
            }
            if (range == 1)
            {
                return min;
            }
            const uint32 limit = 0xFFFFFFFFu / range;
            const bool powerOfTwo = (0xFFFFFFFFu % range) == range - 1;
            uint32 x = static_cast<uint32>(generator());
            while (!powerOfTwo && x / range >= limit)
            {
                x = static_cast<uint32>(generator());
            }
            return static_cast<int32>(static_cast<uint32>(min) + x % range);
        }

        // Random(double,double) from two successive 32-bit outputs.
        template <class Generator>
        double RandomDouble(Generator& generator, double min, double max)
        {
            const double x1 = static_cast<uint32>(generator());
            const double x2 = static_cast<uint32>(generator());
            const double u = (x1 + x2 * 4294967296.0) / 18446744073709551616.0;
            return u * (max - min) + min;
        }
    }
}
