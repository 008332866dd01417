#pragma once
// Damaged copies of a valid file, the way broken downloads, bad sectors and hostile files
// look: cuts at many lengths, single and double bit flips, bytes overwritten with extreme
// values and 32-bit fields set to extremes. The copies come from a fixed seed, so a failure
// names a copy that the next run makes again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zarn::test
{
    struct DamagedCopy
    {
        std::string what;            // how the copy was damaged, for failure messages
        std::vector<uint8_t> bytes;
    };

    struct DamagePlan
    {
        uint32_t seed = 20160812;
        uint32_t cuts = 40;          // truncated copies, at lengths spread over the file
        uint32_t bitFlips = 300;     // copies with one or two flipped bits
        uint32_t overwrites = 60;    // copies with one byte set to 0x00, 0x7F, 0x80 or 0xFF
        uint32_t extremeFields = 60; // copies with four bytes set to 0, 0x7FFFFFFF, 0x80000000 or 0xFFFFFFFF
        // Half of the flips, overwrites and fields land in the first headerBytes bytes, where the
        // sizes and counts that parsers trust are kept.
        std::size_t headerBytes = 256;
    };

    inline std::vector<DamagedCopy> DamagedCopies(const std::vector<uint8_t>& original, const DamagePlan& plan = {})
    {
        std::vector<DamagedCopy> copies;
        if (original.empty())
        {
            return copies;
        }
        // mt19937's output is fixed by the standard; the distributions' is not, so positions
        // are taken by remainder.
        std::mt19937 random(plan.seed);
        const std::size_t size = original.size();
        const auto position = [&](uint32_t i) -> std::size_t {
            const std::size_t range = (i % 2 == 0) ? std::min(size, plan.headerBytes) : size;
            return random() % range;
        };

        // Every length of the first bytes, then lengths spread over the rest.
        for (uint32_t i = 0; i < plan.cuts; ++i)
        {
            const std::size_t length = i < plan.cuts / 2 ? std::min<std::size_t>(i, size - 1)
                                                         : static_cast<std::size_t>(uint64_t(size) * (i + 1) / (plan.cuts + 1));
            copies.push_back({"cut to " + std::to_string(length) + " bytes",
                              std::vector<uint8_t>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length))});
        }
        for (uint32_t i = 0; i < plan.bitFlips; ++i)
        {
            DamagedCopy copy{"bit flip at", original};
            const uint32_t flips = 1 + i % 2;
            for (uint32_t f = 0; f < flips; ++f)
            {
                const std::size_t at = position(i);
                const uint32_t bit = random() % 8;
                copy.bytes[at] ^= static_cast<uint8_t>(1u << bit);
                copy.what += " " + std::to_string(at) + ":" + std::to_string(bit);
            }
            copies.push_back(std::move(copy));
        }
        static const uint8_t extremeBytes[] = {0x00, 0x7F, 0x80, 0xFF};
        for (uint32_t i = 0; i < plan.overwrites; ++i)
        {
            const std::size_t at = position(i);
            const uint8_t value = extremeBytes[random() % 4];
            DamagedCopy copy{"byte " + std::to_string(at) + " = " + std::to_string(value), original};
            copy.bytes[at] = value;
            copies.push_back(std::move(copy));
        }
        static const uint32_t extremeWords[] = {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
        for (uint32_t i = 0; i < plan.extremeFields && size >= 4; ++i)
        {
            const std::size_t at = std::min(position(i), size - 4);
            const uint32_t value = extremeWords[random() % 4];
            DamagedCopy copy{"bytes " + std::to_string(at) + "-" + std::to_string(at + 3) + " = " + std::to_string(value), original};
            for (int b = 0; b < 4; ++b)
            {
                copy.bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
            }
            copies.push_back(std::move(copy));
        }
        return copies;
    }
}
