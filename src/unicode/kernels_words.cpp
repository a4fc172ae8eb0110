// Portable kernels for any machine: runs of ASCII eight bytes (four units)
// at a time in a machine word.
#include <cstring>

#include "unicode/kernel_driver.h"

namespace textconv {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t load8(const void *p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

struct WordBlocks {
    static constexpr uint32_t kStretch = 8;
    static constexpr uint32_t kLatin1Block = 8;

    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        if (len - p < 8 || cap - w < 16 || (load8(s + p) & kHighBits) != 0) return false;
        uint16_t *out = d + w / 2;
        for (int i = 0; i < 8; ++i) out[i] = s[p + i];
        p += 8;
        w += 16;
        return true;
    }

    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        if (len - r < 8 || cap - w < 4 || (load8(s + r / 2) & 0xFF80FF80FF80FF80ull) != 0) return false;
        for (int i = 0; i < 4; ++i) d[w + i] = static_cast<uint8_t>(s[r / 2 + i]);
        r += 8;
        w += 4;
        return true;
    }

    static bool latin1(const uint8_t *s, uint32_t, uint32_t &p, uint8_t *d, uint32_t &w) {
        if ((load8(s + p) & kHighBits) != 0) {
            latin1_block_scalar(s, 8, p, d, w);
            return true;
        }
        std::memcpy(d + w, s + p, 8);
        p += 8;
        w += 8;
        return true;
    }
};

uint32_t utf8_to_utf16_words(const uint8_t *s, uint32_t len, uint16_t *d, uint32_t cap, uint32_t *written) {
    return utf8_to_utf16_loop<WordBlocks>(s, len, d, cap, written);
}
uint32_t utf16_to_utf8_words(const uint16_t *s, uint32_t len, uint8_t *d, uint32_t cap, uint32_t *written) {
    return utf16_to_utf8_loop<WordBlocks>(s, len, d, cap, written);
}
uint32_t latin1_to_utf8_words(const uint8_t *s, uint32_t len, uint8_t *d) {
    return latin1_to_utf8_loop<WordBlocks>(s, len, d);
}

using Word = uintptr_t;
typedef Word AliasWord __attribute__((may_alias));
constexpr Word kLowUnitBits = ~Word{0} / 0xFFFF;    // 0x0001 in every unit
constexpr Word kHighUnitBits = kLowUnitBits << 15;  // 0x8000 in every unit

// Two machine words at a time, aligned, so no read leaves the aligned pair
// that holds the terminator: hence no address sanitizing.
__attribute__((no_sanitize("address"))) size_t terminated_units_words(const uint16_t *text) {
    constexpr uintptr_t kBlock = 2 * sizeof(Word);
    const uint16_t *p = text;
    for (; reinterpret_cast<uintptr_t>(p) % kBlock != 0; ++p)
        if (*p == 0) return static_cast<size_t>(p - text) + 1;
    for (;; p += kBlock / 2) {
        const auto *w = reinterpret_cast<const AliasWord *>(p);
        const Word a = w[0], b = w[1];
        if ((((a - kLowUnitBits) & ~a) | ((b - kLowUnitBits) & ~b)) & kHighUnitBits) break;
    }
    while (*p != 0) ++p;
    return static_cast<size_t>(p - text) + 1;
}

}  // namespace

const Kernels kWordsKernels = {Isa::words,           "words",
                               utf8_to_utf16_words,  utf16_to_utf8_words,
                               latin1_to_utf8_words, terminated_units_words,
                               holds_unit_scalar,    known_units_none};

}  // namespace textconv
