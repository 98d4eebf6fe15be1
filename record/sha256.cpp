/*
 * Turns a byte stream of any length into a 32-byte digest, folding it 64 bytes at a time into
 * eight 32-bit words. add() feeds complete blocks to compress() and keeps the remainder in
 * pending_ for the next call, so how the input is split does not change the result. finish() sends
 * its padding through add() as well, then reads the digest out of state_. Sha256Hex() runs that
 * sequence once over a single buffer.
 */
#include "record/sha256.h"

#include <algorithm>

namespace kt17 {
namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// bits must be 1 to 31: with 0 the left shift would be by the full 32 bits, which is undefined.
constexpr std::uint32_t RotateRight(std::uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

// Between calls pendingLength_ stays below 64. With 60 bytes pending, adding 10 takes 4 to
// complete a block, compresses it and leaves 6 pending.
void Sha256::add(std::span<const std::uint8_t> bytes) {
    totalLength_ += bytes.size();
    std::size_t at = 0;
    if (pendingLength_ > 0) {
        const std::size_t take = std::min(bytes.size(), pending_.size() - pendingLength_);
        std::copy_n(bytes.begin(), take, pending_.begin() + static_cast<std::ptrdiff_t>(pendingLength_));
        pendingLength_ += take;
        at = take;
        // Going on from here would set pendingLength_ to 0 below and lose the bytes gathered so
        // far.
        if (pendingLength_ < pending_.size()) return;
        compress(pending_.data());
        pendingLength_ = 0;
    }
    for (; bytes.size() - at >= pending_.size(); at += pending_.size()) compress(bytes.data() + at);
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), pending_.begin());
    pendingLength_ = bytes.size() - at;
}

Sha256::Digest Sha256::finish() {
    // Taken before the padding goes in, because add() counts those bytes in totalLength_ too.
    const std::uint64_t bitLength = totalLength_ * 8;
    // 0x80, zeros up to 56 bytes in the last block, then the length big-endian.
    std::array<std::uint8_t, 72> padding{};
    padding[0] = 0x80;
    // The count includes the 0x80 byte. With 3 bytes pending it is 53, and 3 + 53 + 8 fills one
    // block; with 56 pending the length no longer fits, so it is 64, and 64 + 8 uses all 72 bytes
    // of padding.
    const std::size_t zeros = (pendingLength_ < 56 ? 56 : 120) - pendingLength_;
    for (int i = 0; i < 8; ++i) {
        padding[zeros + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
    }
    add(std::span<const std::uint8_t>(padding.data(), zeros + 8));
    Digest digest{};
    for (std::size_t i = 0; i < state_.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            digest[4 * i + b] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * b));
        }
    }
    return digest;
}

void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Each byte is widened before shifting, since a promoted int could overflow at << 24.
        w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 | static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | static_cast<std::uint32_t>(block[4 * i + 3]);
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // These are copies: state_ must keep its old values for the addition at the end.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The order matters: each variable takes its neighbour's value before that neighbour is
        // overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
    // Unsigned addition wraps modulo 2^32, as the algorithm requires.
    for (std::size_t i = 0; i < state_.size(); ++i) state_[i] += worked[i];
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.add(bytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : hash.finish()) {
        // High half first, so 0x0A becomes "0a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace kt17
