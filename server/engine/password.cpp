// Salted password hashes for the object database: SHA-256 over salt and
// password, stretched, kept as hexadecimal text. Passwords never stay in clear.
#include <array>
#include <cstdio>
#include <random>

#include "server/engine/engine_state.h"

namespace nimbrel::sim {

namespace {

// Everything rests on one hand-written digest routine: Sha256 turns a byte string into 32 bytes,
// and Hex turns those into lowercase text. HashPassword feeds that text back in round after round,
// so the hexadecimal form is itself part of the result. NewSalt supplies the salt as text, and
// HashPassword uses its characters as they stand, without decoding them. No state is kept between
// calls; checking a password needs the same salt text and the same round count.
constexpr int kStretchRounds = 1000;
constexpr std::size_t kSaltBytes = 16;

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::array<std::uint8_t, 32> Sha256(const std::string& message) {
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string data = message;
    const std::uint64_t bits = std::uint64_t{message.size()} * 8;
    // Padding fills whole 64-byte blocks, the last 8 bytes holding the bit length, high byte
    // first. A 55-byte message fits one block (55 + 1 + 8); a 56-byte one is zero-filled to 120
    // and takes two.
    data.push_back(static_cast<char>(0x80));
    while (data.size() % 64 != 56) data.push_back(0);
    for (int i = 7; i >= 0; --i) data.push_back(static_cast<char>(bits >> (8 * i)));
    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::array<std::uint32_t, 64> w{};
        // Words are read high byte first. The cast to an unsigned byte keeps a char of 0x80 or
        // above from sign-extending over the bytes already shifted in.
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                w[i] = (w[i] << 8) | static_cast<std::uint8_t>(data[block + 4 * i + k]);
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        auto v = h;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t S1 = Rotr(v[4], 6) ^ Rotr(v[4], 11) ^ Rotr(v[4], 25);
            const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + S1 + ch + kRound[i] + w[i];
            const std::uint32_t S0 = Rotr(v[0], 2) ^ Rotr(v[0], 13) ^ Rotr(v[0], 22);
            const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            const std::uint32_t t2 = S0 + maj;
            // The right side is built in full from the old v before the assignment, so no element
            // is overwritten too early.
            v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        for (int i = 0; i < 8; ++i) h[i] += v[i];
    }
    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * k));
    return out;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    // Two digits and the terminating NUL.
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

}  // namespace

std::string Sha256Hex(const std::string& message) {
    auto digest = Sha256(message);
    return Hex(digest.data(), digest.size());
}

std::string HashPassword(const std::string& salt, const std::string& password) {
    // The NUL keeps the boundary visible: "ab" with "c" and "a" with "bc" hash differently.
    std::string digest = Sha256Hex(salt + '\0' + password);
    // Starts at 1 because the hash above counts as the first of the 1000 rounds.
    for (int i = 1; i < kStretchRounds; ++i) digest = Sha256Hex(salt + digest);
    return digest;
}

std::string NewSalt() {
    std::random_device device;
    std::array<std::uint8_t, kSaltBytes> salt{};
    // Each call yields an unsigned int, of which the low 8 bits are kept; 16 bytes become 32
    // characters.
    for (auto& b : salt) b = static_cast<std::uint8_t>(device());
    return Hex(salt.data(), salt.size());
}

}  // namespace nimbrel::sim
