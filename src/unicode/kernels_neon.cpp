// NEON kernels for 32-bit ARM, run only when the CPU reports NEON (the
// build gives this file alone the NEON instruction set; the rest of the
// library needs none): ASCII blocks of 16 bytes (8 units), runs of 3-byte
// characters, blocks mixing ASCII with 2- and 3-byte characters, the
// terminator scan and the unit search 16 bytes at a time, and single-byte
// table lookups.
#if defined(__arm__) && defined(__ARM_PCS_VFP)

#include <arm_neon.h>

#include "unicode/fast_tables.h"
#include "unicode/kernel_driver.h"
#include "unicode/koi8r_table.h"
#include "unicode/utf8_check_tables.h"

namespace textconv {
namespace {

inline bool high_bits_clear(uint8x16_t v) {
    uint8x8_t folded = vorr_u8(vget_low_u8(v), vget_high_u8(v));
    folded = vpmax_u8(folded, folded);
    return (vget_lane_u32(vreinterpret_u32_u8(folded), 0) & 0x80808080u) == 0;
}

inline bool any_lane_set(uint8x16_t v) {
    uint8x8_t folded = vorr_u8(vget_low_u8(v), vget_high_u8(v));
    folded = vpmax_u8(folded, folded);
    return vget_lane_u32(vreinterpret_u32_u8(folded), 0) != 0;
}

inline bool any_lane_set(uint16x8_t v) {
    uint16x4_t folded = vorr_u16(vget_low_u16(v), vget_high_u16(v));
    folded = vpmax_u16(folded, folded);
    return vget_lane_u32(vreinterpret_u32_u16(folded), 0) != 0;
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
    uint8x8_t folded = vand_u8(vget_low_u8(v), vget_high_u8(v));
    folded = vpmin_u8(folded, folded);
    return vget_lane_u32(vreinterpret_u32_u8(folded), 0) == ~0u;
}

inline uint8x16_t lanes_tagged(uint8x16_t v, uint8_t mask, uint8_t tag) {
    return vceqq_u8(vandq_u8(v, vdupq_n_u8(mask)), vdupq_n_u8(tag));
}

// Lanes of 3-byte leads whose second byte makes an overlong form (E0 with
// 80..9F) or a surrogate (ED with A0..BF).
inline uint8x16_t overlong_or_surrogate(uint8x16_t lead, uint8x16_t second) {
    const uint8x16_t second20 = vtstq_u8(second, vdupq_n_u8(0x20));
    return vorrq_u8(vbicq_u8(vceqq_u8(lead, vdupq_n_u8(0xE0)), second20),
                    vandq_u8(vceqq_u8(lead, vdupq_n_u8(0xED)), second20));
}

// Bit i of the first two lanes' 16 bits for lane i of a mask (lanes 0 or
// 0xFF): byte 0 holds lanes 0..7, byte 1 lanes 8..15, and so on repeated.
inline uint8x8_t lane_bits(uint8x16_t mask) {
    static constexpr uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t m = vandq_u8(mask, vld1q_u8(kWeights));
    uint8x8_t x = vpadd_u8(vget_low_u8(m), vget_high_u8(m));
    x = vpadd_u8(x, x);
    return vpadd_u8(x, x);
}

// Each 16-bit lane all ones where the byte of the mask is.
inline uint16x8_t widen_mask(uint8x8_t mask) {
    return vreinterpretq_u16_s16(vmovl_s8(vreinterpret_s8_u8(mask)));
}

// The unit each of eight positions would start, from the bytes at the
// position and the two after it and the masks of 2-or-3- and 3-byte leads
// (without 3-byte leads, b2 and lead3 are not looked at).
template <bool kThree>
inline uint16x8_t position_units(uint8x8_t b0, uint8x8_t b1, uint8x8_t b2, uint8x8_t lead23,
                                 uint8x8_t lead3) {
    const uint16x8_t w0 = vmovl_u8(b0), w1 = vmovl_u8(b1);
    const uint16x8_t two = vandq_u16(vsliq_n_u16(w1, w0, 6), vdupq_n_u16(0x7FF));
    const uint16x8_t upToTwo = vbslq_u16(widen_mask(lead23), two, w0);
    if (!kThree) return upToTwo;
    const uint16x8_t three = vsliq_n_u16(vsliq_n_u16(vmovl_u8(b2), w1, 6), w0, 12);
    return vbslq_u16(widen_mask(lead3), three, upToTwo);
}

// The kept 16-bit lanes of eight, packed to the front.
inline uint8x16_t keep_lanes(uint16x8_t units, uint32_t keep) {
    const uint8x16_t bytes = vreinterpretq_u8_u16(units);
    const uint8x8x2_t table = {{vget_low_u8(bytes), vget_high_u8(bytes)}};
    const uint8_t *index = fast::kKeepLanes[keep].index;
    return vcombine_u8(vtbl2_u8(table, vld1_u8(index)), vtbl2_u8(table, vld1_u8(index + 8)));
}

// Sixteen positions of UTF-8 at s, whose bytes are b0 (18 bytes readable),
// holding only ASCII and well-formed 2-byte sequences, and 3-byte ones when
// kThree; a sequence that starts at 14 or 15 and runs past the 16 is left
// to the next block. Writes the units at d (48 bytes writable) and reports
// bytes consumed and units written; stores past the units are undone.
template <bool kThree>
inline bool mixed_utf8(const uint8_t *s, uint8x16_t b0, uint16_t *d, uint32_t &consumed, uint32_t &units) {
    const uint8x16_t b1 = vld1q_u8(s + 1), b2 = kThree ? vld1q_u8(s + 2) : b1;
    const uint8x16_t cont = lanes_tagged(b0, 0xC0, 0x80);
    const uint8x16_t lead3 = lanes_tagged(b0, 0xF0, 0xE0);
    const uint8_t lastLead = kThree ? 0xEF : 0xDF;
    const uint8x16_t lead23 = vcleq_u8(vsubq_u8(b0, vdupq_n_u8(0xC2)), vdupq_n_u8(lastLead - 0xC2));
    const uint8x16_t known = vorrq_u8(vorrq_u8(vcltq_u8(b0, vdupq_n_u8(0x80)), cont), lead23);
    // Continuation bytes must sit exactly where the leads announce them.
    const uint8x16_t zero = vdupq_n_u8(0);
    uint8x16_t expected = vextq_u8(zero, lead23, 15), bad = zero;
    if (kThree) {
        expected = vorrq_u8(expected, vextq_u8(zero, lead3, 14));
        // E0 needs a second byte of A0..BF (not overlong), ED one of 80..9F
        // (not a surrogate).
        bad = overlong_or_surrogate(b0, b1);
    }
    if (!all_lanes_set(vbicq_u8(known, vorrq_u8(veorq_u8(cont, expected), bad)))) return false;

    uint32_t cut = s[15] >= 0xC0 ? 15 : 16;
    if (kThree && s[14] >= 0xE0) cut = 14;
    static constexpr uint8_t kLanes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8x16_t kept = vbicq_u8(vcltq_u8(vld1q_u8(kLanes), vdupq_n_u8(static_cast<uint8_t>(cut))), cont);
    // Keep masks of both halves, then their counts, in one move.
    const uint8x8_t keepBits = lane_bits(kept);
    const uint32_t masks = vget_lane_u32(vreinterpret_u32_u8(vext_u8(keepBits, vcnt_u8(keepBits), 6)), 0);
    const uint32_t k0 = (masks >> 16) & 0xFF, k1 = masks >> 24;

    const uint16x8_t u0 = position_units<kThree>(vget_low_u8(b0), vget_low_u8(b1), vget_low_u8(b2),
                                                 vget_low_u8(lead23), vget_low_u8(lead3));
    const uint16x8_t u1 = position_units<kThree>(vget_high_u8(b0), vget_high_u8(b1), vget_high_u8(b2),
                                                 vget_high_u8(lead23), vget_high_u8(lead3));
    const uint16x8_t old = vld1q_u16(d + k0 + k1);
    vst1q_u8(reinterpret_cast<uint8_t *>(d), keep_lanes(u0, masks & 0xFF));
    vst1q_u8(reinterpret_cast<uint8_t *>(d + k0), keep_lanes(u1, (masks >> 8) & 0xFF));
    vst1q_u16(d + k0 + k1, old);
    consumed = cut;
    units = k0 + k1;
    return true;
}

// The highest of sixteen bytes.
inline uint32_t highest_byte(uint8x16_t v) {
    uint8x8_t m = vmax_u8(vget_low_u8(v), vget_high_u8(v));
    m = vpmax_u8(m, m);
    m = vpmax_u8(m, m);
    return vget_lane_u8(vpmax_u8(m, m), 0);
}

// ASCII blocks, runs of sixteen 3-byte characters (the bulk of CJK text)
// taken apart and put together by NEON's three-way loads and stores, and
// blocks of ASCII with 2- and 3-byte characters mixed.
// The KOI8-R bytes of units U+0400 + k (k 0..0x7F in each lane), 0 for
// none, by four table lookups of 32 bytes.
struct Koi8rLetters {
    uint8x8x4_t quarters[4];

    static Koi8rLetters load() {
        Koi8rLetters l;
        for (size_t q = 0; q < 4; ++q)
            for (size_t r = 0; r < 4; ++r) l.quarters[q].val[r] = vld1_u8(&koi8rLetterBytes[32 * q + 8 * r]);
        return l;
    }
    uint8x8_t half(uint8x8_t k) const {
        uint8x8_t r = vtbl4_u8(quarters[0], k);
        r = vtbx4_u8(r, quarters[1], vsub_u8(k, vdup_n_u8(32)));
        r = vtbx4_u8(r, quarters[2], vsub_u8(k, vdup_n_u8(64)));
        return vtbx4_u8(r, quarters[3], vsub_u8(k, vdup_n_u8(96)));
    }
    uint8x16_t bytes(uint8x16_t k) const { return vcombine_u8(half(vget_low_u8(k)), half(vget_high_u8(k))); }
};

struct NeonBlocks : AsciiBlocks<NeonOps> {
    using Ascii = AsciiBlocks<NeonOps>;

    // Takes blocks while they come and room lasts; a block it cannot take
    // is left to the scalar steps (false, having advanced over the others).
    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        const uint32_t start = p;
        while (len - p >= 18 && cap - w >= 48) {
            const uint8x16_t v = vld1q_u8(s + p);
            const uint32_t highest = highest_byte(v);
            if (highest < 0x80) {
                vst1q_u16(d + w / 2, vmovl_u8(vget_low_u8(v)));
                vst1q_u16(d + w / 2 + 8, vmovl_u8(vget_high_u8(v)));
                p += 16;
                w += 32;
                continue;
            }
            if (len - p >= 48 && likely_three_byte_run(s + p) && three_byte_run(s + p, d + w / 2)) {
                p += 48;
                w += 32;
                continue;
            }
            uint32_t consumed, units;
            const bool taken = highest < 0xE0 ? mixed_utf8<false>(s + p, v, d + w / 2, consumed, units)
                                              : mixed_utf8<true>(s + p, v, d + w / 2, consumed, units);
            if (!taken) return false;
            p += consumed;
            w += 2 * units;
        }
        return Ascii::utf8(s, len, p, d, cap, w) || p != start;
    }

    // 32 bytes of ASCII copied, or false.
    static bool ascii32(const uint8_t *s, uint8_t *d) {
        const uint8x16_t a = vld1q_u8(s), b = vld1q_u8(s + 16);
        if (!high_bits_clear(vorrq_u8(a, b))) return false;
        vst1q_u8(d, a);
        vst1q_u8(d + 16, b);
        return true;
    }
    // Blocks of sixteen bytes of ASCII and the page's 2-byte sequences from
    // s[p] to its bytes at d[w] while 32 bytes are left (readable at s,
    // writable at d); a lead in a block's last lane is left to the next.
    // Each half's kept bytes are packed to its front by one lookup; the
    // bytes after them are put back. Whether it took any.
    template <class Page>
    [[gnu::noinline]] static bool direct_blocks(const uint8_t *s, size_t n, uint8_t *d, size_t &p,
                                                size_t &w) {
        // Latin-1 text is mostly ASCII, which the caller's run copies by 32
        // bytes: one block at a time. KOI8-R's tables are loaded once for a
        // run of blocks.
        constexpr bool kOneBlock = Page::kLead != 0xD0;
        const Koi8rLetters letters = kOneBlock ? Koi8rLetters{} : Koi8rLetters::load();
        const size_t start = p;
        for (; n - p >= 32;) {
            const uint8x16_t v = vld1q_u8(s + p);
            if (high_bits_clear(v)) {
                vst1q_u8(d + w, v);
                p += 16;
                w += 16;
                if (kOneBlock) break;
                continue;
            }
            const uint8x16_t next = vld1q_u8(s + p + 1);
            const uint8x16_t lead = lanes_tagged(v, 0xFE, Page::kLead), tail = lanes_tagged(v, 0xC0, 0x80);
            const uint8x16_t afterLead = vextq_u8(vdupq_n_u8(0), lead, 15);
            const uint8x16_t pairs =
                vorrq_u8(vandq_u8(lead, lanes_tagged(next, 0xC0, 0x80)), vandq_u8(tail, afterLead));
            if (!all_lanes_set(vorrq_u8(vcltq_u8(v, vdupq_n_u8(0x80)), pairs))) break;
            // Latin-1: the unit's low byte; KOI8-R: the letter's byte by the
            // unit less 0x400, none (0) for another unit.
            uint8x16_t paired = vsliq_n_u8(next, v, 6);
            if constexpr (Page::kLead == 0xD0) {
                paired = letters.bytes(paired);
                if (any_lane_set(vandq_u8(lead, vceqq_u8(paired, vdupq_n_u8(0))))) break;
            }
            const uint8x16_t bytes = vbslq_u8(lead, paired, v);
            const uint32_t cut = vgetq_lane_u8(lead, 15) != 0 ? 15 : 16;
            const uint8x8_t keepBits = lane_bits(vmvnq_u8(tail));
            const uint32_t masks =
                vget_lane_u32(vreinterpret_u32_u8(vext_u8(keepBits, vcnt_u8(keepBits), 6)), 0);
            const uint32_t low = masks & 0xFF, high = (masks >> 8) & (cut == 16 ? 0xFF : 0x7F);
            const uint32_t lowCount = (masks >> 16) & 0xFF, count = lowCount + (masks >> 24) - (16 - cut);
            uint8_t *out = d + w;
            const uint8x16_t after = vld1q_u8(out + count);
            vst1_u8(out, vtbl1_u8(vget_low_u8(bytes), vld1_u8(fast::kKeepBytes[low].index)));
            vst1_u8(out + lowCount, vtbl1_u8(vget_high_u8(bytes), vld1_u8(fast::kKeepBytes[high].index)));
            vst1q_u8(out + count, after);
            p += cut;
            w += count;
            if (kOneBlock) break;
        }
        return p != start;
    }

    // Whether the first, a middle and the last of sixteen 3-byte sequences
    // would begin with 3-byte leads: a cheap look before the whole run.
    static bool likely_three_byte_run(const uint8_t *s) {
        return ((s[0] & s[24] & s[45]) & 0xF0) == 0xE0 && ((s[0] | s[24] | s[45]) & 0x10) == 0;
    }

    // 48 bytes of sixteen well-formed 3-byte sequences to sixteen units.
    static bool three_byte_run(const uint8_t *s, uint16_t *out) {
        const uint8x16x3_t v = vld3q_u8(s);
        const uint8x16_t tags =
            vandq_u8(lanes_tagged(v.val[1], 0xC0, 0x80), lanes_tagged(v.val[2], 0xC0, 0x80));
        const uint8x16_t bad = overlong_or_surrogate(v.val[0], v.val[1]);
        if (!all_lanes_set(vbicq_u8(vandq_u8(lanes_tagged(v.val[0], 0xF0, 0xE0), tags), bad))) return false;
        vst1q_u16(out, three_byte_units(vget_low_u8(v.val[0]), vget_low_u8(v.val[1]), vget_low_u8(v.val[2])));
        vst1q_u16(out + 8,
                  three_byte_units(vget_high_u8(v.val[0]), vget_high_u8(v.val[1]), vget_high_u8(v.val[2])));
        return true;
    }

    // Takes blocks of sixteen units while they come and room lasts, as
    // utf8 does: ASCII, units below U+0800, runs of 3-byte units, and any
    // mix without surrogates.
    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        const uint32_t start = r;
        while (len - r >= 32 && cap - w >= 64) {
            const uint16x8_t a = vld1q_u16(s + r / 2), b = vld1q_u16(s + r / 2 + 8);
            const uint32_t highest = highest_unit(a, b);
            r += 32;
            if (highest < 0x80) {
                vst1q_u8(d + w, vcombine_u8(vmovn_u16(a), vmovn_u16(b)));
                w += 16;
                continue;
            }
            if (highest < 0x800) {
                w += two_byte_block(a, b, d + w);
                continue;
            }
            const uint8x16_t top = vcombine_u8(vmovn_u16(vshrq_n_u16(a, 11)), vmovn_u16(vshrq_n_u16(b, 11)));
            if (any_lane_set(vceqq_u8(top, vdupq_n_u8(0x1B)))) {
                r -= 32;  // a surrogate: the scalar steps pair it
                return false;
            }
            if (all_lanes_set(vtstq_u8(top, top))) {
                three_byte_run(a, b, d + w);
                w += 48;
                continue;
            }
            w += bmp_half(a, d + w);
            w += bmp_half(b, d + w);
        }
        return Ascii::utf16(s, len, r, d, cap, w) || r != start;
    }

    // The highest of sixteen units.
    static uint32_t highest_unit(uint16x8_t a, uint16x8_t b) {
        const uint16x8_t both = vmaxq_u16(a, b);
        uint16x4_t m = vmax_u16(vget_low_u16(both), vget_high_u16(both));
        m = vpmax_u16(m, m);
        return vget_lane_u16(vpmax_u16(m, m), 0);
    }

    // Sixteen units of U+0800..U+FFFF, no surrogate, to 48 bytes.
    static void three_byte_run(uint16x8_t a, uint16x8_t b, uint8_t *d) {
        uint8x16x3_t bytes;
        bytes.val[0] = vorrq_u8(vcombine_u8(vmovn_u16(vshrq_n_u16(a, 12)), vmovn_u16(vshrq_n_u16(b, 12))),
                                vdupq_n_u8(0xE0));
        bytes.val[1] = trailing(vcombine_u8(vshrn_n_u16(a, 6), vshrn_n_u16(b, 6)));
        bytes.val[2] = trailing(vcombine_u8(vmovn_u16(a), vmovn_u16(b)));
        vst3q_u8(d, bytes);
    }

    // Sixteen units below U+0800 to UTF-8 at d (48 bytes writable); returns
    // the bytes written. Stores past them are undone.
    static uint32_t two_byte_block(uint16x8_t a, uint16x8_t b, uint8_t *d) {
        const uint16x8_t limit = vdupq_n_u16(0x7F);
        const uint8x16_t longer = vcombine_u8(vmovn_u16(vcgtq_u16(a, limit)), vmovn_u16(vcgtq_u16(b, limit)));
        const uint8x8_t bits = lane_bits(longer);
        const uint32_t masks = vget_lane_u32(vreinterpret_u32_u8(vext_u8(bits, vcnt_u8(bits), 6)), 0);
        const uint32_t l0 = 8 + ((masks >> 16) & 0xFF), l1 = 8 + (masks >> 24);
        const uint8x8x2_t pa = byte_pairs(a, vget_low_u8(longer)), pb = byte_pairs(b, vget_high_u8(longer));
        const uint8x16_t old = vld1q_u8(d + l0 + l1);
        vst1q_u8(d, pick(pa, fast::kLatin1Pairs[masks & 0xFF].index));
        vst1q_u8(d + l0, pick(pb, fast::kLatin1Pairs[(masks >> 8) & 0xFF].index));
        vst1q_u8(d + l0 + l1, old);
        return l0 + l1;
    }

    // (first, second) bytes of eight units below U+0800 in unit order;
    // `longer` marks those above U+007F.
    static uint8x8x2_t byte_pairs(uint16x8_t u, uint8x8_t longer) {
        const uint8x8_t low = vmovn_u16(u);
        const uint8x8_t first = vbsl_u8(longer, vorr_u8(vshrn_n_u16(u, 6), vdup_n_u8(0xC0)), low);
        return vzip_u8(first, trailing(low));
    }

    // Eight units without surrogates to UTF-8 at d (40 bytes writable);
    // returns the bytes written. Stores past them are undone.
    static uint32_t bmp_half(uint16x8_t u, uint8_t *d) {
        const uint16x8_t atLeast2 = vcgtq_u16(u, vdupq_n_u16(0x7F)), is3 = vcgtq_u16(u, vdupq_n_u16(0x7FF));
        const uint8x8_t longer = vmovn_u16(atLeast2), three = vmovn_u16(is3);
        const uint8x8_t bits = lane_bits(vcombine_u8(longer, three));
        const uint32_t masks = vget_lane_u16(vreinterpret_u16_u8(bits), 0);
        const fast::GroupShuffle &g0 = fast::kUtf16Group[(masks & 0xF) | ((masks >> 4) & 0xF0)];
        const fast::GroupShuffle &g1 = fast::kUtf16Group[((masks >> 4) & 0xF) | ((masks >> 8) & 0xF0)];
        const uint8x8_t low = vmovn_u16(u), mid = vshrn_n_u16(u, 6);
        const uint8x8_t lead = vbsl_u8(three, vorr_u8(vmovn_u16(vshrq_n_u16(u, 12)), vdup_n_u8(0xE0)),
                                       vbsl_u8(longer, vorr_u8(mid, vdup_n_u8(0xC0)), low));
        const uint8x8_t second = vbsl_u8(three, trailing(mid), trailing(low));
        const uint8x8x2_t pairs = vzip_u8(lead, second);
        const uint8x8_t thirds = trailing(low);
        const uint8x8x2_t t0 = {{pairs.val[0], thirds}}, t1 = {{pairs.val[1], vext_u8(thirds, thirds, 4)}};
        const uint8x16_t old = vld1q_u8(d + g0.length + g1.length);
        vst1q_u8(d, pick(t0, g0.index));
        vst1q_u8(d + g0.length, pick(t1, g1.index));
        vst1q_u8(d + g0.length + g1.length, old);
        return g0.length + g1.length;
    }

    // Sixteen bytes of a 16-byte table by index (0x80: zero).
    static uint8x16_t pick(uint8x8x2_t table, const uint8_t *index) {
        return vcombine_u8(vtbl2_u8(table, vld1_u8(index)), vtbl2_u8(table, vld1_u8(index + 8)));
    }

    // (lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F).
    static uint16x8_t three_byte_units(uint8x8_t lead, uint8x8_t second, uint8x8_t third) {
        const uint16x8_t low12 = vsliq_n_u16(vmovl_u8(third), vmovl_u8(second), 6);
        return vsliq_n_u16(low12, vmovl_u8(lead), 12);
    }
    static uint8x16_t trailing(uint8x16_t bits) {
        return vorrq_u8(vandq_u8(bits, vdupq_n_u8(0x3F)), vdupq_n_u8(0x80));
    }
    static uint8x8_t trailing(uint8x8_t bits) {
        return vorr_u8(vand_u8(bits, vdup_n_u8(0x3F)), vdup_n_u8(0x80));
    }
};

// The bit of each high nibble of an ASCII byte.
constexpr uint8_t kNibbleBit[8] = {1, 2, 4, 8, 16, 32, 64, 128};

// Per lane of eight ASCII bytes, all ones when the byte is known to give
// itself: the bit of its high nibble in the row of its low nibble (see
// known_units).
inline uint8x8_t ascii_known(uint8x8_t bytes, uint8x8x2_t rows, uint8x8_t bits) {
    const uint8x8_t have = vtbl2_u8(rows, vand_u8(bytes, vdup_n_u8(0x0F)));
    return vtst_u8(have, vtbl1_u8(bits, vshr_n_u8(bytes, 4)));
}

// The page's bytes (its 128 in four 32-byte quarters) for eight offsets;
// 0 for an offset beyond the page.
inline uint8x8_t page_bytes(const uint8x8x4_t quarters[4], uint8x8_t offset) {
    const uint8x8_t bytes = vtbl4_u8(quarters[0], offset);
    const uint8x8_t with1 = vtbx4_u8(bytes, quarters[1], vsub_u8(offset, vdup_n_u8(32)));
    const uint8x8_t with2 = vtbx4_u8(with1, quarters[2], vsub_u8(offset, vdup_n_u8(64)));
    return vtbx4_u8(with2, quarters[3], vsub_u8(offset, vdup_n_u8(96)));
}

// Blocks of sixteen ASCII units known to give themselves are narrowed
// (tried again a few blocks after one that was not); other blocks of eight
// take ASCII the same way and the page's units through its bytes in
// registers.
size_t known_units_neon(const uint16_t *units, size_t n, uint8_t *d, const KnownUnitTable &table) {
    const uint8_t *flat = table.flat;
    const uint8x8x2_t rows = {{vld1_u8(table.asciiRows), vld1_u8(table.asciiRows + 8)}};
    const uint8x8_t bits = vld1_u8(kNibbleBit);
    uint8x8x4_t quarters[4];
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 4; ++k) quarters[q].val[k] = vld1_u8(flat + 0x80 + 32 * q + 8 * k);
    const uint16x8_t page = vdupq_n_u16(table.pageBase), limit = vdupq_n_u16(0x7F);
    size_t i = 0;
    uint32_t skipAscii = 0;  // blocks of eight before ASCII is tried again
    while (n - i >= 8) {
        const uint16x8_t u = vld1q_u16(units + i);
        if (skipAscii != 0) {
            --skipAscii;
        } else if (n - i >= 16) {
            const uint16x8_t v = vld1q_u16(units + i + 8);
            const uint8x8_t lo = vmovn_u16(u), hi = vmovn_u16(v);
            if (!any_lane_set(vorrq_u16(vcgtq_u16(u, limit), vcgtq_u16(v, limit))) &&
                all_lanes_set(vcombine_u8(ascii_known(lo, rows, bits), ascii_known(hi, rows, bits)))) {
                vst1q_u8(d + i, vcombine_u8(lo, hi));
                i += 16;
                continue;
            }
            skipAscii = 4;
        }
        const uint16x8_t inPage = vsubq_u16(u, page);
        const uint8x8_t isAscii = vmovn_u16(vcleq_u16(u, limit)),
                        isPage = vmovn_u16(vcleq_u16(inPage, limit));
        const uint8x8_t low = vmovn_u16(u), fromPage = page_bytes(quarters, vmovn_u16(inPage));
        const uint8x8_t bytes = vbsl_u8(isAscii, low, fromPage);
        const uint8x8_t ok =
            vbsl_u8(isAscii, ascii_known(low, rows, bits), vand_u8(isPage, vtst_u8(fromPage, fromPage)));
        if (!all_lanes_set(vcombine_u8(ok, ok))) break;
        vst1_u8(d + i, bytes);
        i += 8;
    }
    return i;
}

// The three tables of the UTF-8 check in registers, and the bound of a
// block's unfinished last bytes.
struct Utf8Check {
    uint8x8x2_t previousHigh, previousLow, currentHigh;
    uint8x16_t unfinishedBound;

    static uint8x8x2_t load(const utf8check::Table &t) {
        return {{vld1_u8(t.data()), vld1_u8(t.data() + 8)}};
    }
    static uint8x16_t look(const uint8x8x2_t &t, uint8x16_t nibbles) {
        return vcombine_u8(vtbl2_u8(t, vget_low_u8(nibbles)), vtbl2_u8(t, vget_high_u8(nibbles)));
    }

    // The rule bits (see utf8_check_tables.h) of the 16 bytes in `in`, prev
    // holding the 16 before them; 0 where the pairs are right and every
    // continuation byte stands where a lead asks for one.
    uint8x16_t faults(uint8x16_t in, uint8x16_t prev) const {
        const uint8x16_t prev1 = vextq_u8(prev, in, 15), prev2 = vextq_u8(prev, in, 14),
                         prev3 = vextq_u8(prev, in, 13);
        const uint8x16_t bits = vandq_u8(vandq_u8(look(previousHigh, vshrq_n_u8(prev1, 4)),
                                                  look(previousLow, vandq_u8(prev1, vdupq_n_u8(0x0F)))),
                                         look(currentHigh, vshrq_n_u8(in, 4)));
        // A 3- or 4-byte lead two bytes back, or a 4-byte lead three back:
        // this byte must be a second continuation, which the pair shows as two.
        const uint8x16_t must =
            vorrq_u8(vcgeq_u8(prev2, vdupq_n_u8(0xE0)), vcgeq_u8(prev3, vdupq_n_u8(0xF0)));
        return veorq_u8(bits, vandq_u8(must, vdupq_n_u8(0x80)));
    }
};

// 0xFF but for the last three bytes (see utf8_check_tables.h).
constexpr auto kUnfinishedBound = [] {
    std::array<uint8_t, 16> bound{};
    for (uint8_t &b : bound) b = 0xFF;
    bound[13] = utf8check::kIncompleteLast3;
    bound[14] = utf8check::kIncompleteLast2;
    bound[15] = utf8check::kIncompleteLast1;
    return bound;
}();

size_t utf8_valid_start_neon(const uint8_t *s, size_t n) {
    const Utf8Check check{Utf8Check::load(utf8check::kPreviousHigh), Utf8Check::load(utf8check::kPreviousLow),
                          Utf8Check::load(utf8check::kCurrentHigh), vld1q_u8(kUnfinishedBound.data())};
    uint8x16_t prev = vdupq_n_u8(0), unfinished = vdupq_n_u8(0);
    size_t p = 0;
    for (; n - p >= 16; p += 16) {
        const uint8x16_t in = vld1q_u8(s + p);
        if (high_bits_clear(in)) {
            if (any_lane_set(unfinished)) break;
            unfinished = vdupq_n_u8(0);
        } else {
            if (any_lane_set(check.faults(in, prev))) break;
            unfinished = vqsubq_u8(in, check.unfinishedBound);
        }
        prev = in;
    }
    return checked_utf8_boundary(s, p);
}

size_t same_bytes_neon(const uint8_t *a, const uint8_t *b, size_t n) {
    size_t p = 0;
    for (; n - p >= 32; p += 32) {
        const uint8x16_t low = veorq_u8(vld1q_u8(a + p), vld1q_u8(b + p));
        const uint8x16_t high = veorq_u8(vld1q_u8(a + p + 16), vld1q_u8(b + p + 16));
        if (any_lane_set(vorrq_u8(low, high))) break;
    }
    return p;
}

// Byte by byte to a 16-byte boundary, one aligned block of 16 to a 32-byte
// one and one of 32 to a 64-byte one, then aligned blocks of 64 and the
// last of 32: no read leaves the block that holds the terminator (see
// terminated_units_loop).
__attribute__((no_sanitize("address"))) size_t terminated_bytes_neon(const char *text) {
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    for (; reinterpret_cast<uintptr_t>(p) % 16 != 0; ++p)
        if (*p == 0) return static_cast<size_t>(p - reinterpret_cast<const uint8_t *>(text));
    const uint8x16_t zero = vdupq_n_u8(0);
    if (reinterpret_cast<uintptr_t>(p) % 32 != 0 && !any_lane_set(vceqq_u8(vld1q_u8(p), zero))) p += 16;
    const auto no_zero32 = [zero](const uint8_t *q) {
        return !any_lane_set(vceqq_u8(vminq_u8(vld1q_u8(q), vld1q_u8(q + 16)), zero));
    };
    if (reinterpret_cast<uintptr_t>(p) % 32 == 0) {
        if (reinterpret_cast<uintptr_t>(p) % 64 != 0 && no_zero32(p)) p += 32;
        if (reinterpret_cast<uintptr_t>(p) % 64 == 0)
            while (!any_lane_set(vceqq_u8(vminq_u8(vminq_u8(vld1q_u8(p), vld1q_u8(p + 16)),
                                                   vminq_u8(vld1q_u8(p + 32), vld1q_u8(p + 48))),
                                          zero)))
                p += 64;
        while (no_zero32(p)) p += 32;
    }
    while (*p != 0) ++p;
    return static_cast<size_t>(p - reinterpret_cast<const uint8_t *>(text));
}

// The Cyrillic letters of KOI8-R, bytes 0xC0..0xFF: their unit less 0x400
// (0x10..0x4F). Yo and yo (0xB3, 0xA3) are 0x01 and 0x51.
constexpr auto kKoi8rLetters = [] {
    std::array<uint8_t, 64> t{};
    for (size_t k = 0; k < 64; ++k) t[k] = static_cast<uint8_t>(koi8rToUnicodeTable[0x40 + k] - 0x400);
    return t;
}();
static_assert([] {
    for (const uint8_t v : kKoi8rLetters)
        if (v < 0x10 || v > 0x4F) return false;
    return koi8rToUnicodeTable[0x23] == 0x451 && koi8rToUnicodeTable[0x33] == 0x401;
}());

// UTF-8 of eight KOI8-R bytes v, the letters among them marked in `letter`
// (bits: `bits`), whose offsets into kKoi8rLetters are `offset` (yo and Yo
// out of range, their units less 0x400 in yoUnits): each letter gives D0 or
// D1 and a trailing byte. Stores 16 bytes; returns how many count.
inline uint32_t koi8r_half(uint8x8_t v, uint8x8_t offset, uint8x8_t yoUnits, uint8x8_t letter, uint32_t bits,
                           uint32_t letters, const uint8x8x4_t table[2], uint8_t *d) {
    const uint8x8_t looked = vtbx4_u8(vtbl4_u8(table[0], offset), table[1], vsub_u8(offset, vdup_n_u8(32)));
    const uint8x8_t unit = vorr_u8(looked, yoUnits);  // lookups out of range give 0
    const uint8x8_t lead = vbsl_u8(letter, vadd_u8(vshr_n_u8(unit, 6), vdup_n_u8(0xD0)), v);
    const uint8x8_t trail = vorr_u8(vand_u8(unit, vdup_n_u8(0x3F)), vdup_n_u8(0x80));
    const uint8x8x2_t pairs = vzip_u8(lead, trail);
    const uint8_t *index = fast::kLatin1Pairs[bits].index;
    vst1_u8(d, vtbl2_u8(pairs, vld1_u8(index)));
    vst1_u8(d + 8, vtbl2_u8(pairs, vld1_u8(index + 8)));
    return 8 + letters;
}

size_t koi8r_to_utf8_neon(const uint8_t *s, size_t n, uint8_t *d, size_t *written) {
    const uint8x8x4_t table[2] = {{{vld1_u8(&kKoi8rLetters[0]), vld1_u8(&kKoi8rLetters[8]),
                                    vld1_u8(&kKoi8rLetters[16]), vld1_u8(&kKoi8rLetters[24])}},
                                  {{vld1_u8(&kKoi8rLetters[32]), vld1_u8(&kKoi8rLetters[40]),
                                    vld1_u8(&kKoi8rLetters[48]), vld1_u8(&kKoi8rLetters[56])}}};
    size_t p = 0, w = 0;
    for (; n - p >= 48; p += 16) {
        const uint8x16_t v = vld1q_u8(s + p);
        if (high_bits_clear(v)) {
            vst1q_u8(d + w, v);
            w += 16;
            continue;
        }
        const uint8x16_t yo = vceqq_u8(v, vdupq_n_u8(0xA3)), capitalYo = vceqq_u8(v, vdupq_n_u8(0xB3));
        const uint8x16_t letter = vorrq_u8(vcgeq_u8(v, vdupq_n_u8(0xC0)), vorrq_u8(yo, capitalYo));
        if (any_lane_set(veorq_u8(vtstq_u8(v, vdupq_n_u8(0x80)), letter))) break;  // another of 0x80..0xBF
        // Out of the table's range for yo (U+0451) and Yo (U+0401), which
        // take their units less 0x400 from the two tags.
        const uint8x16_t offset = vsubq_u8(v, vdupq_n_u8(0xC0));
        const uint8x16_t yoUnits =
            vorrq_u8(vandq_u8(yo, vdupq_n_u8(0x51)), vandq_u8(capitalYo, vdupq_n_u8(0x01)));
        const uint8x8_t bits = lane_bits(letter);
        const uint32_t masks = vget_lane_u32(vreinterpret_u32_u8(vext_u8(bits, vcnt_u8(bits), 6)), 0);
        w += koi8r_half(vget_low_u8(v), vget_low_u8(offset), vget_low_u8(yoUnits), vget_low_u8(letter),
                        masks & 0xFF, (masks >> 16) & 0xFF, table, d + w);
        w += koi8r_half(vget_high_u8(v), vget_high_u8(offset), vget_high_u8(yoUnits), vget_high_u8(letter),
                        (masks >> 8) & 0xFF, masks >> 24, table, d + w);
    }
    *written = w;
    return p;
}

}  // namespace

const Kernels kNeonKernels = kernel_table<NeonBlocks>(
    Isa::neon, "neon", known_units_neon, utf8_valid_start_neon, same_bytes_neon, terminated_bytes_neon,
    utf8_direct_loop<NeonBlocks, Latin1Page>, koi8r_to_utf8_neon, utf8_direct_loop<NeonBlocks, Koi8rPage>);

}  // namespace textconv

#endif
