/*
 * Checks MD5 digests of byte ranges, strings, files and built-in resources, mostly against fixed
 * hexadecimal strings. The tables feed raw bytes through one helper and establish that the
 * in-memory digest is right. The file and resource tests then use that digest as their reference,
 * so a fault in it would show in the tables first. Sources that cannot be read are expected to
 * give the default digest, which prints as 32 zeros.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/MD5.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

namespace
{
    struct DigestCase
    {
        std::string input;
        const wchar_t* expected;
    };

    // The length is passed separately, so the empty string is hashed as zero bytes and no
    // terminator is included.
    String DigestOf(const std::string& bytes)
    {
        return MD5::Encrypt(bytes.data(), bytes.size()).asString();
    }

    TEST(MD5, Rfc1321TestSuite)
    {
        const DigestCase cases[] = {
            {"", L"d41d8cd98f00b204e9800998ecf8427e"},
            {"a", L"0cc175b9c0f1b6a831c399e269772661"},
            {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
            {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
            {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
            {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", L"d174ab98d277d9f5a5611c2c9f419d9f"},
            {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
             L"57edf4a22be3c955ac49da2e2107b67a"},
        };
        for (const DigestCase& c : cases)
        {
            EXPECT_EQ(DigestOf(c.input), c.expected) << '"' << c.input << '"';
        }
    }

    TEST(MD5, LengthsAroundTheBlockAndPaddingBoundaries)
    {
        // Padding adds one marker byte and eight length bytes to fill 64-byte blocks. 55 bytes fit
        // exactly, as 55 + 9 = 64, while 56 need a second block. The same step occurs between 119
        // and 120.
        const DigestCase cases[] = {
            {std::string(55, 'a'), L"ef1772b6dff9a122358552954ad0df65"},
            {std::string(56, 'a'), L"3b0c8ac703f828b04c6c197006d17218"}, // length no longer fits the block
            {std::string(63, 'a'), L"b06521f39153d618550606be297466d5"},
            {std::string(64, 'a'), L"014842d480b571495a4a0363793f7367"},
            {std::string(65, 'a'), L"c743a45e0d2e6a95cb859adae0248435"},
            {std::string(119, 'a'), L"8a7bd0732ed6a28ce75f6dabc90e1613"},
            {std::string(120, 'a'), L"5f61c0ccad4cac44c75ff505e1f1e537"},
            {std::string(1000000, 'a'), L"7707d6ae4e027c70eea2a935c2296f21"},
        };
        for (const DigestCase& c : cases)
        {
            EXPECT_EQ(DigestOf(c.input), c.expected) << c.input.size() << " bytes";
        }
    }

    TEST(MD5, TextIsHashedAsUtf16LittleEndianUnits)
    {
        // Each character counts as two bytes, low byte first, so "abc" is hashed as the six bytes
        // 61 00 62 00 63 00. The last check confirms that this differs from the three plain bytes.
        EXPECT_EQ(MD5::Encrypt(String(L"abc")).asString(), L"ce1473cf80c6b3fda8e3dfc006adc315");
        EXPECT_EQ(MD5::Encrypt(String(L"\u65E5\u672C\u8A9E")).asString(), L"965f626b62b499198df91ae051f13bd2");
        EXPECT_NE(MD5::Encrypt(String(L"abc")), MD5::Encrypt("abc", 3));
    }

    TEST(MD5, EveryBytePrintsAsTwoDigits)
    {
        const MD5Digest digest{{0x00, 0x01, 0x0a, 0x0f, 0x10, 0x7f, 0x80, 0xff, 0xab, 0xcd, 0xef, 0x09, 0x90, 0x5e, 0xe5, 0x33}};
        EXPECT_EQ(digest.asString(), L"00010a0f107f80ffabcdef09905ee533");
    }

    // Each test writes its own file in the working directory, named after the test.
    class MD5File : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Naming the file after the running test keeps the tests from overwriting each other's
            // data.
            path = std::string("md5_") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
            // Widening character by character is enough, since test names are plain ASCII.
            widePath = String(path.begin(), path.end());
        }

        void TearDown() override { std::remove(path.c_str()); }

        void write(const std::vector<char>& bytes)
        {
            // Binary mode keeps line-feed bytes from being expanded on Windows. The stream closes
            // when the function returns, so the data is complete before a digest is taken.
            std::ofstream file(path, std::ios::binary);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }

        std::string path;
        String widePath;
    };

    TEST_F(MD5File, FileDigestEqualsTheDigestOfItsBytes)
    {
        // Larger than the reading chunk and not a multiple of the block size.
        std::vector<char> bytes(200003);
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            // 31 is odd, so the pattern runs through all 256 byte values before repeating,
            // including zero and the line-end bytes that a text-mode read would alter. The size is
            // 3125 blocks of 64 plus 3 bytes.
            bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        }
        write(bytes);
        EXPECT_EQ(MD5::EncryptFromFile(widePath), MD5::Encrypt(bytes.data(), bytes.size()));
    }

    TEST_F(MD5File, EmptyFileAndMissingFile)
    {
        write({});
        // An empty file is a valid input with the digest of zero bytes, which keeps it distinct
        // from a missing file and its all-zero digest.
        EXPECT_EQ(MD5::EncryptFromFile(widePath).asString(), L"d41d8cd98f00b204e9800998ecf8427e");
        EXPECT_EQ(MD5::EncryptFromFile(L"no_such_dir/no_such_file.bin"), MD5Digest());
        EXPECT_EQ(MD5Digest().asString(), String(32, L'0'));
    }

    TEST(MD5FromResource, ResourcePathsAreReadLikeFiles)
    {
        // FILE 30101: the UTF-16 text "A" CR LF "B" with its byte-order mark.
        const unsigned char bytes[] = {0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x42, 0x00};
        // The resource is hashed as stored, all ten bytes, with the byte-order mark and CR LF
        // included. A resource number that does not exist behaves like a missing file.
        EXPECT_EQ(MD5::EncryptFromFile(L"/30101"), MD5::Encrypt(bytes, sizeof(bytes)));
        EXPECT_EQ(MD5::EncryptFromFile(L"/30199"), MD5Digest());
    }
}
