// SHA-256 against the standard's test vectors (FIPS 180-2 appendix B and
// the NIST example values), fed whole and in uneven pieces, since an image
// is hashed in one piece and a mistake at a block border shows only in some.

#include <string>

#include <gtest/gtest.h>

#include "record/sha256.h"

namespace kt17::test {
namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

// Borrows the string's bytes without copying, so the string must outlive the span.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Hex(const Sha256::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        // The high half comes first: 0xBA gives "ba".
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

class Sha256Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Sha256Vectors, WholeAndInPiecesGiveTheStandardsDigest) {
    const Vector& v = GetParam();
    EXPECT_EQ(Sha256Hex(Bytes(v.message)), v.digest);
    // A block is 64 bytes. Pieces of 64 keep to the borders, 63 and 65 cross them at a place that
    // shifts with each piece, and 1 and 3 fill a block bit by bit.
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u}) {
        Sha256 hash;
        // The empty message never enters this loop, so its row also covers finish() without add().
        for (std::size_t at = 0; at < v.message.size(); at += piece) {
            // substr cuts the last piece short: 56 bytes in pieces of 55 go in as 55 and 1. The
            // temporary string lives until the end of this statement, which is long enough for the
            // call.
            hash.add(Bytes(v.message.substr(at, piece)));
        }
        EXPECT_EQ(Hex(hash.finish()), v.digest) << "pieces of " << piece;
    }
}

// The rows of 55, 56 and 64 bytes sit at the edges of the padding, which needs one marker byte and
// eight length bytes: 55 + 9 = 64 just fits one block, 56 spills into a second, and 64 leaves all
// padding to a block of its own.
INSTANTIATE_TEST_SUITE_P(
    Fips, Sha256Vectors,
    ::testing::Values(
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"FourHundredFortyEightBits",
               "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
               "rstnopqrstu",
               "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        Vector{"FiftyFiveBytes", std::string(55, 'a'),
               "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        Vector{"FiftySixBytes", std::string(56, 'a'),
               "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        Vector{"SixtyFourBytes", std::string(64, 'a'),
               "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        Vector{"MillionAs", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const ::testing::TestParamInfo<Vector>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17::test
