// NEON kernels for 32-bit ARM, run only when the CPU reports NEON (the
// build gives this file alone the NEON instruction set; the rest of the
// library needs none): ASCII blocks of 16 bytes (8 units), the terminator
// scan and the unit search, and single-byte table lookups.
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

struct NeonBlocks {
    static constexpr uint32_t kStretch = 16;
    static constexpr uint32_t kLatin1Block = 16;

    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        if (len - p < 16 || cap - w < 32) return false;
        const uint8x16_t v = vld1q_u8(s + p);
        if (!high_bits_clear(v)) return false;
        vst1q_u16(d + w / 2, vmovl_u8(vget_low_u8(v)));
        vst1q_u16(d + w / 2 + 8, vmovl_u8(vget_high_u8(v)));
        p += 16;
        w += 32;
        return true;
    }

    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        if (len - r < 16 || cap - w < 8) return false;
        const uint16x8_t u = vld1q_u16(s + r / 2);
        if (any_lane_set(vandq_u16(u, vdupq_n_u16(0xFF80)))) return false;
        vst1_u8(d + w, vmovn_u16(u));
        r += 16;
        w += 8;
        return true;
    }

    static bool latin1(const uint8_t *s, uint32_t, uint32_t &p, uint8_t *d, uint32_t &w) {
        const uint8x16_t v = vld1q_u8(s + p);
        if (!high_bits_clear(v)) {
            latin1_block_scalar(s, 16, p, d, w);
            return true;
        }
        vst1q_u8(d + w, v);
        p += 16;
        w += 16;
        return true;
    }
};

uint32_t utf8_to_utf16_neon(const uint8_t *s, uint32_t len, uint16_t *d, uint32_t cap, uint32_t *written) {
    return utf8_to_utf16_loop<NeonBlocks>(s, len, d, cap, written);
}
uint32_t utf16_to_utf8_neon(const uint16_t *s, uint32_t len, uint8_t *d, uint32_t cap, uint32_t *written) {
    return utf16_to_utf8_loop<NeonBlocks>(s, len, d, cap, written);
}
uint32_t latin1_to_utf8_neon(const uint8_t *s, uint32_t len, uint8_t *d) {
    return latin1_to_utf8_loop<NeonBlocks>(s, len, d);
}

// Aligned blocks of 32 bytes, so no read leaves the block that holds the
// terminator, never another page: hence no address sanitizing.
__attribute__((no_sanitize("address"))) size_t terminated_units_neon(const uint16_t *text) {
    constexpr uintptr_t kBlock = 32;
    const uint16_t *p = text;
    for (; reinterpret_cast<uintptr_t>(p) % kBlock != 0; ++p)
        if (*p == 0) return static_cast<size_t>(p - text) + 1;
    for (;; p += kBlock / 2) {
        const uint16x8_t a = vceqq_u16(vld1q_u16(p), vdupq_n_u16(0));
        const uint16x8_t b = vceqq_u16(vld1q_u16(p + 8), vdupq_n_u16(0));
        if (any_lane_set(vorrq_u16(a, b))) break;
    }
    while (*p != 0) ++p;
    return static_cast<size_t>(p - text) + 1;
}

bool holds_unit_neon(const uint16_t *units, size_t n, uint16_t unit) {
    const uint16x8_t wanted = vdupq_n_u16(unit);
    uint16x8_t seen = vdupq_n_u16(0);
    size_t k = 0;
    for (; n - k >= 8; k += 8) seen = vorrq_u16(seen, vceqq_u16(vld1q_u16(units + k), wanted));
    return any_lane_set(seen) || holds_unit_scalar(units + k, n - k, unit);
}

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

const Kernels kNeonKernels = {Isa::neon,           "neon",
                              utf8_to_utf16_neon,  utf16_to_utf8_neon,
                              latin1_to_utf8_neon, terminated_units_neon,
                              holds_unit_neon,     known_units_neon};

}  // namespace textconv

#endif
