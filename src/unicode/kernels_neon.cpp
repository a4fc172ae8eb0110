// NEON kernels for 32-bit ARM, run only when the CPU reports NEON (the
// build gives this file alone the NEON instruction set; the rest of the
// library needs none): ASCII blocks of 16 bytes (8 units), the terminator
// scan and the unit search 16 bytes at a time, and single-byte table
// lookups.
#if defined(__arm__) && defined(__ARM_PCS_VFP)

#include <arm_neon.h>

#include "unicode/kernel_driver.h"

namespace textconv {
namespace {

inline bool high_bits_clear(uint8x16_t v) {
    const uint8x8_t folded = vorr_u8(vget_low_u8(v), vget_high_u8(v));
    return (vget_lane_u64(vreinterpret_u64_u8(folded), 0) & 0x8080808080808080ull) == 0;
}

inline bool any_lane_set(uint16x8_t v) {
    const uint16x4_t folded = vorr_u16(vget_low_u16(v), vget_high_u16(v));
    return vget_lane_u64(vreinterpret_u64_u16(folded), 0) != 0;
}

struct NeonOps {
    static constexpr uint32_t kWidth = 16;
    static constexpr size_t kScanUnits = 8;
    static constexpr size_t kSearchUnits = 8;

    static bool widen(const uint8_t *s, uint16_t *d) {
        const uint8x16_t v = vld1q_u8(s);
        if (!high_bits_clear(v)) return false;
        vst1q_u16(d, vmovl_u8(vget_low_u8(v)));
        vst1q_u16(d + 8, vmovl_u8(vget_high_u8(v)));
        return true;
    }
    static bool narrow(const uint16_t *s, uint8_t *d) {
        const uint16x8_t u = vld1q_u16(s);
        if (any_lane_set(vandq_u16(u, vdupq_n_u16(0xFF80)))) return false;
        vst1_u8(d, vmovn_u16(u));
        return true;
    }
    static bool copy(const uint8_t *s, uint8_t *d) {
        const uint8x16_t v = vld1q_u8(s);
        if (!high_bits_clear(v)) return false;
        vst1q_u8(d, v);
        return true;
    }
    __attribute__((no_sanitize("address"))) static bool holds_zero(const uint16_t *p) {
        return any_lane_set(vceqq_u16(vld1q_u16(p), vdupq_n_u16(0)));
    }
    static bool holds(const uint16_t *p, uint16_t unit) {
        return any_lane_set(vceqq_u16(vld1q_u16(p), vdupq_n_u16(unit)));
    }
};

// Eight table bytes for eight indexes: four 32-entry lookups, each leaving
// the lanes whose index lies outside its quarter as they were.
inline uint8x8_t lookup_flat(const uint8x8x4_t quarters[8], uint8x8_t index) {
    uint8x8_t bytes = vtbl4_u8(quarters[0], index);
    for (int q = 1; q < 8; ++q) bytes = vtbx4_u8(bytes, quarters[q], vsub_u8(index, vdup_n_u8(32 * q)));
    return bytes;
}

size_t known_units_neon(const uint16_t *units, size_t n, uint8_t *d, const uint8_t *flat, const uint8_t *,
                        uint16_t pageBase) {
    uint8x8x4_t quarters[8];
    for (int q = 0; q < 8; ++q)
        for (int k = 0; k < 4; ++k) quarters[q].val[k] = vld1_u8(flat + 32 * q + 8 * k);
    const uint16x8_t page = vdupq_n_u16(pageBase), limit = vdupq_n_u16(0x7F);
    size_t i = 0;
    while (n - i >= 8) {
        const uint16x8_t u = vld1q_u16(units + i);
        const uint16x8_t inPage = vsubq_u16(u, page);
        const uint16x8_t isAscii = vcleq_u16(u, limit), isPage = vcleq_u16(inPage, limit);
        const uint16x8_t index16 = vbslq_u16(isAscii, u, vaddq_u16(inPage, vdupq_n_u16(0x80)));
        const uint8x8_t valid = vmovn_u16(vorrq_u16(isAscii, isPage));
        const uint8x8_t bytes = lookup_flat(quarters, vmovn_u16(index16));
        const uint8x8_t ok = vand_u8(valid, vtst_u8(bytes, bytes));
        if (vget_lane_u64(vreinterpret_u64_u8(ok), 0) != ~0ull) break;
        vst1_u8(d + i, bytes);
        i += 8;
    }
    return i;
}

}  // namespace

const Kernels kNeonKernels = kernel_table<AsciiBlocks<NeonOps>>(Isa::neon, "neon", known_units_neon);

}  // namespace textconv

#endif
