// The security fixes the set-up adds to a library where the mirror does not serve Debian's fixed
// revision (tools/deps/fixes/) are in the library the program links.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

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

// zstd: literals the decoder stores in its context (or past the block in the output buffer) were
// followed by whatever an earlier block or frame had left there, and the sequences' literal copies,
// which read up to 32 bytes past the literals, put those bytes into the output buffer beyond the
// decompressed size (CVE-2026-124851). The 32 bytes after stored literals are zeroed.
TEST(LibraryFixes, ZstdLeavesNoEarlierFramesBytesInTheOutputBuffer)
{
    // A frame of a 1 KiB window holding one block of 100 raw literals 'S' and no sequences: the
    // decoder copies them into its context, since fewer than 32 bytes of the block follow them.
    std::vector<unsigned char> secret = {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x00};
    const unsigned blockSize = 2 + 100 + 1;
    const unsigned blockHeader = (blockSize << 3) | (2u << 1) | 1u; // last block, compressed
    const unsigned literalsHeader = (100u << 4) | (1u << 2);        // raw, two header bytes
    for (unsigned byte : {blockHeader & 0xFFu, (blockHeader >> 8) & 0xFFu, blockHeader >> 16,
                          literalsHeader & 0xFFu, literalsHeader >> 8})
        secret.push_back(static_cast<unsigned char>(byte));
    secret.insert(secret.end(), 100, 'S');
    secret.push_back(0); // no sequences

    // 33 literals, a match of 16 at offset 33, 9 literals: the copy of the first 33 literals reads
    // 31 bytes past them, 22 past the block's 42 literals; the match and the last literals write
    // over 16 of those, and 6 are left beyond the 58 bytes of output.
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456ABCDEFGHIJKLMNOP789abcde!";
    std::vector<unsigned char> compressed(ZSTD_compressBound(text.size()));
    const size_t compressedSize = ZSTD_compress(compressed.data(), compressed.size(), text.data(), text.size(), 1);
    ASSERT_FALSE(ZSTD_isError(compressedSize)) << ZSTD_getErrorName(compressedSize);
    ASSERT_EQ((compressed[6] >> 1) & 3, 2) << "the frame's block is not a compressed one";

    ZSTD_DCtx* const context = ZSTD_createDCtx();
    ASSERT_NE(context, nullptr);
    // Too small an output buffer for the literals to go past the block in it: they go into the
    // context, where the earlier frame's literals are.
    unsigned char output[128];
    const size_t secretSize = ZSTD_decompressDCtx(context, output, sizeof(output), secret.data(), secret.size());
    ASSERT_EQ(secretSize, 100u) << (ZSTD_isError(secretSize) ? ZSTD_getErrorName(secretSize) : "");
    std::memset(output, 0xEE, sizeof(output));
    const size_t size = ZSTD_decompressDCtx(context, output, sizeof(output), compressed.data(), compressedSize);
    ZSTD_freeDCtx(context);
    ASSERT_EQ(size, text.size()) << (ZSTD_isError(size) ? ZSTD_getErrorName(size) : "");
    EXPECT_EQ(std::memcmp(output, text.data(), size), 0);
    size_t leaked = 0;
    for (size_t at = size; at < sizeof(output); ++at)
        leaked += output[at] == 'S';
    EXPECT_EQ(leaked, 0u) << "bytes of the earlier frame are in the output buffer beyond the decompressed size";
}
