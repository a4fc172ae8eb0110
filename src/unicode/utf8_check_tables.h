// The tables of the vector UTF-8 check: each byte with the one before it is
// looked up three times, by the previous byte's high and low nibbles and the
// byte's high nibble, and the three answers are ANDed. A bit left set names
// a rule the pair breaks; kTwoContinuations marks two continuation bytes in
// a row, which is right exactly where a 3- or 4-byte lead came two or three
// bytes before (the kernel checks that beside the lookups).
#pragma once

#include <array>
#include <cstdint>

namespace textconv::utf8check {

inline constexpr uint8_t kTooShort = 1 << 0;    // a lead, then no continuation
inline constexpr uint8_t kTooLong = 1 << 1;     // ASCII, then a continuation
inline constexpr uint8_t kOverlong3 = 1 << 2;   // E0 80..9F
inline constexpr uint8_t kTooLarge = 1 << 3;    // F4 90..BF, F5..FF 90..BF
inline constexpr uint8_t kSurrogate = 1 << 4;   // ED A0..BF
inline constexpr uint8_t kOverlong2 = 1 << 5;   // C0 or C1, then a continuation
inline constexpr uint8_t kOverlong4 = 1 << 6;   // F0 80..8F (low nibble 0)
inline constexpr uint8_t kTooLarge80 = 1 << 6;  // F5..FF 80..8F (low nibble 5..F)
inline constexpr uint8_t kTwoContinuations = 1 << 7;
inline constexpr uint8_t kAnyLow = kTooShort | kTooLong | kTwoContinuations;

using Table = std::array<uint8_t, 16>;

// By the previous byte's high nibble.
alignas(16) inline constexpr Table kPreviousHigh = {kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTwoContinuations,
                                                    kTwoContinuations,
                                                    kTwoContinuations,
                                                    kTwoContinuations,
                                                    kTooShort | kOverlong2,
                                                    kTooShort,
                                                    kTooShort | kOverlong3 | kSurrogate,
                                                    kTooShort | kTooLarge | kTooLarge80 | kOverlong4};

// By the previous byte's low nibble.
alignas(16) inline constexpr Table kPreviousLow = {kAnyLow | kOverlong3 | kOverlong2 | kOverlong4,
                                                   kAnyLow | kOverlong2,
                                                   kAnyLow,
                                                   kAnyLow,
                                                   kAnyLow | kTooLarge,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80 | kSurrogate,
                                                   kAnyLow | kTooLarge | kTooLarge80,
                                                   kAnyLow | kTooLarge | kTooLarge80};

// By the byte's own high nibble.
inline constexpr uint8_t kContinuationAny = kTooLong | kOverlong2 | kTwoContinuations;
alignas(16) inline constexpr Table kCurrentHigh = {kTooShort,
                                                   kTooShort,
                                                   kTooShort,
                                                   kTooShort,
                                                   kTooShort,
                                                   kTooShort,
                                                   kTooShort,
                                                   kTooShort,
                                                   kContinuationAny | kOverlong3 | kTooLarge80 | kOverlong4,
                                                   kContinuationAny | kOverlong3 | kTooLarge,
                                                   kContinuationAny | kSurrogate | kTooLarge,
                                                   kContinuationAny | kSurrogate | kTooLarge,
                                                   kTooShort,
                                                   kTooShort,
                                                   kTooShort,
                                                   kTooShort};

constexpr uint8_t pair_bits(uint8_t previous, uint8_t current) {
    return kPreviousHigh[previous >> 4] & kPreviousLow[previous & 15] & kCurrentHigh[current >> 4];
}

// What the tables must say of a pair: some rule bit exactly when the two
// bytes cannot stand side by side in well-formed text, and
// kTwoContinuations exactly for two continuation bytes.
constexpr bool pair_breaks_a_rule(uint8_t a, uint8_t b) {
    const bool ac = (a & 0xC0) == 0x80, bc = (b & 0xC0) == 0x80;
    if (a < 0x80) return bc;
    if (ac) return false;
    if (!bc || a < 0xC2 || a > 0xF4) return true;
    return (a == 0xE0 && b < 0xA0) || (a == 0xED && b > 0x9F) || (a == 0xF0 && b < 0x90) ||
           (a == 0xF4 && b > 0x8F);
}

// The rules look at the second byte's high nibble only, so its lowest and
// highest byte of each nibble stand for all (fewer steps for the compiler).
constexpr bool tables_hold() {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; b += (b & 15) == 0 ? 15 : 1) {
            const auto x = static_cast<uint8_t>(a), y = static_cast<uint8_t>(b);
            const uint8_t bits = pair_bits(x, y);
            const bool both = (x & 0xC0) == 0x80 && (y & 0xC0) == 0x80;
            if (((bits & ~kTwoContinuations) != 0) != pair_breaks_a_rule(x, y)) return false;
            if (((bits & kTwoContinuations) != 0) != both) return false;
        }
    return true;
}
static_assert(tables_hold(), "the UTF-8 check tables disagree with the pair rules");

// Subtracted (saturating) from a block's last three bytes: a nonzero result
// is a sequence the next block must finish.
inline constexpr uint8_t kIncompleteLast1 = 0xBF;  // any lead
inline constexpr uint8_t kIncompleteLast2 = 0xDF;  // a 3- or 4-byte lead
inline constexpr uint8_t kIncompleteLast3 = 0xEF;  // a 4-byte lead

}  // namespace textconv::utf8check
