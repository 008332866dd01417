// The security fixes the set-up adds to a library where the mirror does not serve Debian's fixed
// revision (tools/deps/fixes/) are in the library the program links.
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <zlib.h>

// zlib: crc32_combine and crc32_combine_gen (through their 64-bit forms) looped for ever on a
// negative length (the loop shifts the length right until it is zero, and a negative one never
// is; CVE-2026-27171). They return 0 for it, as zlib 1.3.2 does; a length of 0 or more is
// combined as before.
TEST(LibraryFixes, ZlibCombinesNoCRCForANegativeLength)
{
    using Answer = std::pair<uLong, uLong>;
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();
    // On a thread of its own: before the fix the call never returns (the thread is left running).
    std::thread([promise] {
        promise->set_value(Answer(crc32_combine(0x12345678ul, 0x9ABCDEF0ul, -1), crc32_combine_gen(-4096)));
    }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "crc32_combine64 with a negative length has not returned after 10 s";
    const Answer result = answer.get();
    EXPECT_EQ(result.first, 0u);
    EXPECT_EQ(result.second, 0u);

    const Bytef first[] = {'a', 'b', 'c'};
    const Bytef second[] = {'d', 'e', 'f', 'g'};
    const uLong crcFirst = crc32(0, first, sizeof(first));
    const uLong crcSecond = crc32(0, second, sizeof(second));
    const uLong whole = crc32(crcFirst, second, sizeof(second));
    EXPECT_EQ(crc32_combine(crcFirst, crcSecond, sizeof(second)), whole);
    EXPECT_EQ(crc32_combine_op(crcFirst, crcSecond, crc32_combine_gen(sizeof(second))), whole);
    EXPECT_EQ(crc32_combine(crcFirst, 0, 0), crcFirst);
}
