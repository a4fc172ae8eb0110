// NEON kernels for 32-bit ARM, run only when the CPU reports NEON (the
// build gives this file alone the NEON instruction set; the rest of the
// library needs none): ASCII blocks of 16 bytes (8 units), runs of 3-byte
// characters, the terminator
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

inline bool all_lanes_set(uint8x16_t v) {
    const uint8x8_t folded = vand_u8(vget_low_u8(v), vget_high_u8(v));
    return vget_lane_u64(vreinterpret_u64_u8(folded), 0) == ~0ull;
}

inline uint8x16_t lanes_tagged(uint8x16_t v, uint8_t mask, uint8_t tag) {
    return vceqq_u8(vandq_u8(v, vdupq_n_u8(mask)), vdupq_n_u8(tag));
}

// The ASCII blocks, and runs of sixteen 3-byte characters (the bulk of CJK
// text) taken apart and put together by NEON's three-way loads and stores.
struct NeonBlocks : AsciiBlocks<NeonOps> {
    using Ascii = AsciiBlocks<NeonOps>;

    // 48 bytes of sixteen well-formed 3-byte sequences to sixteen units.
    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        if (Ascii::utf8(s, len, p, d, cap, w)) return true;
        if ((s[p] & 0xF0) != 0xE0 || len - p < 48 || cap - w < 32) return false;
        const uint8x16x3_t v = vld3q_u8(s + p);
        const uint8x16_t tags =
            vandq_u8(lanes_tagged(v.val[1], 0xC0, 0x80), lanes_tagged(v.val[2], 0xC0, 0x80));
        // E0 needs a second byte of A0..BF (not overlong), ED one of 80..9F
        // (not a surrogate).
        const uint8x16_t second20 = vtstq_u8(v.val[1], vdupq_n_u8(0x20));
        const uint8x16_t bad = vorrq_u8(vbicq_u8(vceqq_u8(v.val[0], vdupq_n_u8(0xE0)), second20),
                                        vandq_u8(vceqq_u8(v.val[0], vdupq_n_u8(0xED)), second20));
        if (!all_lanes_set(vbicq_u8(vandq_u8(lanes_tagged(v.val[0], 0xF0, 0xE0), tags), bad))) return false;
        uint16_t *out = d + w / 2;
        vst1q_u16(out, three_byte_units(vget_low_u8(v.val[0]), vget_low_u8(v.val[1]), vget_low_u8(v.val[2])));
        vst1q_u16(out + 8,
                  three_byte_units(vget_high_u8(v.val[0]), vget_high_u8(v.val[1]), vget_high_u8(v.val[2])));
        p += 48;
        w += 32;
        return true;
    }

    // Sixteen units of U+0800..U+FFFF, no surrogate, to 48 bytes.
    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        if (Ascii::utf16(s, len, r, d, cap, w)) return true;
        if (len - r < 32 || cap - w < 48) return false;
        const uint16x8_t a = vld1q_u16(s + r / 2), b = vld1q_u16(s + r / 2 + 8);
        const uint8x16_t top = vcombine_u8(vmovn_u16(vshrq_n_u16(a, 11)), vmovn_u16(vshrq_n_u16(b, 11)));
        const uint8x16_t surrogate = vceqq_u8(top, vdupq_n_u8(0x1B));
        if (!all_lanes_set(vbicq_u8(vtstq_u8(top, top), surrogate))) return false;
        uint8x16x3_t bytes;
        bytes.val[0] = vorrq_u8(vcombine_u8(vmovn_u16(vshrq_n_u16(a, 12)), vmovn_u16(vshrq_n_u16(b, 12))),
                                vdupq_n_u8(0xE0));
        bytes.val[1] = trailing(vcombine_u8(vmovn_u16(vshrq_n_u16(a, 6)), vmovn_u16(vshrq_n_u16(b, 6))));
        bytes.val[2] = trailing(vcombine_u8(vmovn_u16(a), vmovn_u16(b)));
        vst3q_u8(d + w, bytes);
        r += 32;
        w += 48;
        return true;
    }

    // (lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F).
    static uint16x8_t three_byte_units(uint8x8_t lead, uint8x8_t second, uint8x8_t third) {
        const uint16x8_t low12 = vsliq_n_u16(vmovl_u8(third), vmovl_u8(second), 6);
        return vsliq_n_u16(low12, vmovl_u8(lead), 12);
    }
    static uint8x16_t trailing(uint8x16_t bits) {
        return vorrq_u8(vandq_u8(bits, vdupq_n_u8(0x3F)), vdupq_n_u8(0x80));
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

const Kernels kNeonKernels = kernel_table<NeonBlocks>(Isa::neon, "neon", known_units_neon);

}  // namespace textconv

#endif
