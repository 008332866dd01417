// The security fixes the set-up adds to a library where the mirror does not serve Debian's fixed
// revision (tools/deps/fixes/) are in the library the program links.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <io.h>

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

// zlib: when gzwrite compressed a caller's buffer of its size or more straight into the file and the
// write failed, the stream kept pointing into that buffer with its unread length (CVE-2026-85091):
// a later gzwrite copied to the file buffer at the distance between the two (a heap overflow), and
// gzflush or gzclose compressed whatever the caller's buffer then held. It lets go of the buffer.
// Here the descriptor is read-only for the failing write and made writable before gzclose: the
// file holds only the input compressed before the failure, never the bytes written over it after.
TEST(LibraryFixes, ZlibLetsGoOfTheCallersBufferWhenAWriteFails)
{
    const char* const readOnlyName = "gzwrite-read-only.bin";
    const char* const fileName = "gzwrite-after-failure.gz";
    for (const char* name : {readOnlyName, fileName}) {
        FILE* made = std::fopen(name, "wb");
        ASSERT_NE(made, nullptr) << name;
        std::fclose(made);
    }
    const int fd = _open(readOnlyName, _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    gzFile file = gzdopen(fd, "wb");
    ASSERT_NE(file, nullptr);

    // Incompressible, so that deflate fills its output buffer (and zlib writes) long before it has
    // read all of it; far more than the 8 KiB file buffer, so that it goes straight from here.
    std::vector<unsigned char> input(256 * 1024);
    std::mt19937 random(85091);
    for (unsigned char& byte : input)
        byte = static_cast<unsigned char>(random());
    std::vector<unsigned char> buffer = input;
    EXPECT_EQ(gzwrite(file, buffer.data(), static_cast<unsigned>(buffer.size())), 0);
    int error = Z_OK;
    gzerror(file, &error);
    ASSERT_EQ(error, Z_ERRNO) << "the write to a read-only descriptor did not fail";

    // The caller reuses its buffer, then clears the error and closes into a writable file.
    for (unsigned char& byte : buffer)
        byte = static_cast<unsigned char>(~byte);
    const int writable = _open(fileName, _O_WRONLY | _O_BINARY | _O_TRUNC);
    ASSERT_GE(writable, 0);
    ASSERT_EQ(_dup2(writable, fd), 0);
    _close(writable);
    gzclearerr(file);
    EXPECT_EQ(gzclose(file), Z_OK);

    gzFile written = gzopen(fileName, "rb");
    ASSERT_NE(written, nullptr);
    std::vector<unsigned char> output(input.size() + 1);
    const int length = gzread(written, output.data(), static_cast<unsigned>(output.size()));
    EXPECT_EQ(gzclose(written), Z_OK) << "the file is not a whole gzip stream";
    ASSERT_GE(length, 0);
    ASSERT_LT(static_cast<size_t>(length), input.size()) << "the write that failed is in the file whole";
    output.resize(static_cast<size_t>(length));
    const std::vector<unsigned char> before(input.begin(), input.begin() + length);
    EXPECT_TRUE(output == before) << "the file holds bytes written into the caller's buffer after the failure";
}
