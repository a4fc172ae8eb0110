// Portable kernels for any machine: runs of ASCII eight bytes (four units)
// at a time in a machine word.
#include <cstring>

#include "unicode/kernel_driver.h"

namespace textconv {
namespace {

using Word = uintptr_t;
typedef Word AliasWord __attribute__((may_alias));
constexpr Word kLowUnitBits = ~Word{0} / 0xFFFF;    // 0x0001 in every unit
constexpr Word kHighUnitBits = kLowUnitBits << 15;  // 0x8000 in every unit

inline uint64_t load8(const void *p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

inline bool has_zero_unit(Word x) { return ((x - kLowUnitBits) & ~x & kHighUnitBits) != 0; }

struct WordOps {
    static constexpr uint32_t kWidth = 8;
    static constexpr size_t kScanUnits = sizeof(Word) / 2;
    static constexpr size_t kSearchUnits = sizeof(Word) / 2;

    static bool widen(const uint8_t *s, uint16_t *d) {
        if ((load8(s) & 0x8080808080808080ull) != 0) return false;
        for (int i = 0; i < 8; ++i) d[i] = s[i];
        return true;
    }
    static bool narrow(const uint16_t *s, uint8_t *d) {
        if ((load8(s) & 0xFF80FF80FF80FF80ull) != 0) return false;
        for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(s[i]);
        return true;
    }
    static bool copy(const uint8_t *s, uint8_t *d) {
        if ((load8(s) & 0x8080808080808080ull) != 0) return false;
        std::memcpy(d, s, 8);
        return true;
    }
    // One aligned machine word.
    __attribute__((no_sanitize("address"))) static bool holds_zero(const uint16_t *p) {
        return has_zero_unit(*reinterpret_cast<const AliasWord *>(p));
    }
    static bool holds(const uint16_t *p, uint16_t unit) {
        Word x;
        std::memcpy(&x, p, sizeof x);
        return has_zero_unit(x ^ (kLowUnitBits * unit));
    }
};

}  // namespace

const Kernels kWordsKernels = kernel_table<AsciiBlocks<WordOps>>(Isa::words, "words", known_units_none);

}  // namespace textconv
