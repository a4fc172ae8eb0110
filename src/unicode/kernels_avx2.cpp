// AVX2 kernels, run only on CPUs that have AVX2, BMI1/2 and POPCNT (the
// build gives this file alone those instruction sets). Blocks of 16 and 32
// positions of UTF-8 holding ASCII and well-formed 2- and 3-byte sequences,
// blocks of units without surrogates, Latin-1 blocks, and single-byte table
// lookups by byte shuffles. Stores past a block's output are undone before
// moving on, so no byte beyond what the scalar code writes is changed.
#if defined(__x86_64__)

#include <immintrin.h>

#include "unicode/fast_tables.h"
#include "unicode/kernel_driver.h"
#include "unicode/utf8_check_tables.h"

namespace textconv {
namespace {

using fast::GroupShuffle;
using fast::kKeepLanes;
using fast::kLatin1Pairs;
using fast::kUtf16Group;
using fast::Shuffle;

template <class T>
inline __m128i load16(const T *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
template <class T>
inline void store16(T *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
template <class T>
inline __m256i load32(const T *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
template <class T>
inline void store32(T *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}
inline __m256i two_shuffles(const Shuffle &low, const Shuffle &high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(low.index)), load16(high.index), 1);
}

// Unsigned lo <= b <= hi, per byte.
inline __m128i bytes_in_range(__m128i b, uint8_t lo, uint8_t hi) {
    const __m128i x = _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(static_cast<char>(hi - lo))), x);
}

// The unit each of 16 positions would start, from the bytes at the position
// and the two after it (b0, b1, b2) and the 2- and 3-byte lead masks.
inline __m256i utf8_units(__m128i b0, __m128i b1, __m128i b2, __m128i l2, __m128i l3) {
    const __m256i w0 = _mm256_cvtepu8_epi16(b0);
    const __m256i t1 = _mm256_and_si256(_mm256_cvtepu8_epi16(b1), _mm256_set1_epi16(0x3F));
    const __m256i t2 = _mm256_and_si256(_mm256_cvtepu8_epi16(b2), _mm256_set1_epi16(0x3F));
    const __m256i v2 =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(w0, 6), _mm256_set1_epi16(0x7C0)), t1);
    const __m256i v3 =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(w0, 12), _mm256_slli_epi16(t1, 6)), t2);
    const __m256i u = _mm256_blendv_epi8(w0, v2, _mm256_cvtepi8_epi16(l2));
    return _mm256_blendv_epi8(u, v3, _mm256_cvtepi8_epi16(l3));
}

// Sixteen positions of UTF-8 at s (18 bytes readable) holding only ASCII and
// well-formed 2- and 3-byte sequences, the last one possibly running up to 2
// bytes past the 16. On success writes the units at d (48 bytes writable) and
// reports bytes consumed and units written.
inline bool utf8_block(const uint8_t *s, uint16_t *d, uint32_t &consumed, uint32_t &units) {
    const __m128i b0 = load16(s), b1 = load16(s + 1), b2 = load16(s + 2);
    const __m128i tagMask = _mm_set1_epi8(static_cast<char>(0xC0)),
                  tag = _mm_set1_epi8(static_cast<char>(0x80));
    const uint32_t nonAscii = static_cast<uint32_t>(_mm_movemask_epi8(b0));
    const uint32_t cont =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b0, tagMask), tag)));
    const uint32_t cont2 =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b2, tagMask), tag)));
    const __m128i l2 = bytes_in_range(b0, 0xC2, 0xDF), l3 = bytes_in_range(b0, 0xE0, 0xEF);
    const uint32_t lead2 = static_cast<uint32_t>(_mm_movemask_epi8(l2));
    const uint32_t lead3 = static_cast<uint32_t>(_mm_movemask_epi8(l3));
    if ((cont | lead2 | lead3) != nonAscii) return false;  // C0, C1 or F0..FF
    // E0 needs a second byte of A0..BF (not overlong), ED one of 80..9F (not
    // a surrogate); the 10xxxxxx pattern itself is checked below.
    const __m128i second80to9F = _mm_cmpeq_epi8(_mm_and_si128(b1, _mm_set1_epi8(0x20)), _mm_setzero_si128());
    const __m128i bad = _mm_or_si128(
        _mm_and_si128(_mm_cmpeq_epi8(b0, _mm_set1_epi8(static_cast<char>(0xE0))), second80to9F),
        _mm_andnot_si128(second80to9F, _mm_cmpeq_epi8(b0, _mm_set1_epi8(static_cast<char>(0xED)))));
    if (_mm_movemask_epi8(bad) != 0) return false;
    // Continuation bytes must sit exactly where the leads announce them.
    const uint32_t end = 16 + ((lead2 >> 15) | ((lead3 >> 14) & 1) | ((lead3 >> 15) << 1));
    const uint32_t contAll = cont | ((cont2 >> 14) << 16);
    const uint32_t expected = (lead2 << 1) | (lead3 << 1) | (lead3 << 2);
    if ((contAll & ((1u << end) - 1)) != expected) return false;

    const __m256i u = utf8_units(b0, b1, b2, l2, l3);
    // Drop the continuation positions, eight lanes per half.
    const uint32_t keep = ~cont & 0xFFFF;
    const __m256i packed =
        _mm256_shuffle_epi8(u, two_shuffles(kKeepLanes[keep & 0xFF], kKeepLanes[keep >> 8]));
    const uint32_t k0 = static_cast<uint32_t>(_mm_popcnt_u32(keep & 0xFF));
    const uint32_t k1 = static_cast<uint32_t>(_mm_popcnt_u32(keep >> 8));
    const __m128i old = load16(d + k0 + k1);
    store16(d, _mm256_castsi256_si128(packed));
    store16(d + k0, _mm256_extracti128_si256(packed, 1));
    store16(d + k0 + k1, old);
    consumed = end;
    units = k0 + k1;
    return true;
}

inline __m256i bytes_in_range(__m256i b, uint8_t lo, uint8_t hi) {
    const __m256i x = _mm256_sub_epi8(b, _mm256_set1_epi8(static_cast<char>(lo)));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(static_cast<char>(hi - lo))), x);
}

// The same over 32 positions (34 bytes readable, 80 bytes writable at d).
inline bool utf8_block32(const uint8_t *s, uint16_t *d, uint32_t &consumed, uint32_t &units) {
    const __m256i b0 = load32(s), b1 = load32(s + 1), b2 = load32(s + 2);
    const __m256i tagMask = _mm256_set1_epi8(static_cast<char>(0xC0)),
                  tag = _mm256_set1_epi8(static_cast<char>(0x80));
    const uint32_t nonAscii = static_cast<uint32_t>(_mm256_movemask_epi8(b0));
    const uint32_t cont =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(b0, tagMask), tag)));
    const uint32_t cont2 =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(b2, tagMask), tag)));
    const __m256i l2 = bytes_in_range(b0, 0xC2, 0xDF), l3 = bytes_in_range(b0, 0xE0, 0xEF);
    const uint32_t lead2 = static_cast<uint32_t>(_mm256_movemask_epi8(l2));
    const uint32_t lead3 = static_cast<uint32_t>(_mm256_movemask_epi8(l3));
    if ((cont | lead2 | lead3) != nonAscii) return false;
    const __m256i second80to9F =
        _mm256_cmpeq_epi8(_mm256_and_si256(b1, _mm256_set1_epi8(0x20)), _mm256_setzero_si256());
    const __m256i bad = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(b0, _mm256_set1_epi8(static_cast<char>(0xE0))), second80to9F),
        _mm256_andnot_si256(second80to9F, _mm256_cmpeq_epi8(b0, _mm256_set1_epi8(static_cast<char>(0xED)))));
    if (_mm256_movemask_epi8(bad) != 0) return false;
    const uint32_t end = 32 + ((lead2 >> 31) | ((lead3 >> 30) & 1) | ((lead3 >> 31) << 1));
    const uint64_t contAll = cont | (static_cast<uint64_t>(cont2 >> 30) << 32);
    const uint64_t expected =
        (static_cast<uint64_t>(lead2 | lead3) << 1) | (static_cast<uint64_t>(lead3) << 2);
    if ((contAll & ((uint64_t{1} << end) - 1)) != expected) return false;

    const __m256i u0 =
        utf8_units(_mm256_castsi256_si128(b0), _mm256_castsi256_si128(b1), _mm256_castsi256_si128(b2),
                   _mm256_castsi256_si128(l2), _mm256_castsi256_si128(l3));
    const __m256i u1 = utf8_units(_mm256_extracti128_si256(b0, 1), _mm256_extracti128_si256(b1, 1),
                                  _mm256_extracti128_si256(b2, 1), _mm256_extracti128_si256(l2, 1),
                                  _mm256_extracti128_si256(l3, 1));
    const uint32_t keep = ~cont;
    const __m256i p0 =
        _mm256_shuffle_epi8(u0, two_shuffles(kKeepLanes[keep & 0xFF], kKeepLanes[(keep >> 8) & 0xFF]));
    const __m256i p1 =
        _mm256_shuffle_epi8(u1, two_shuffles(kKeepLanes[(keep >> 16) & 0xFF], kKeepLanes[keep >> 24]));
    const uint32_t k0 = static_cast<uint32_t>(_mm_popcnt_u32(keep & 0xFF));
    const uint32_t k1 = k0 + static_cast<uint32_t>(_mm_popcnt_u32(keep & 0xFF00));
    const uint32_t k2 = k1 + static_cast<uint32_t>(_mm_popcnt_u32(keep & 0xFF0000));
    const uint32_t k3 = k2 + static_cast<uint32_t>(_mm_popcnt_u32(keep & 0xFF000000));
    const __m128i old = load16(d + k3);
    store16(d, _mm256_castsi256_si128(p0));
    store16(d + k0, _mm256_extracti128_si256(p0, 1));
    store16(d + k1, _mm256_castsi256_si128(p1));
    store16(d + k2, _mm256_extracti128_si256(p1, 1));
    store16(d + k3, old);
    consumed = end;
    units = k3;
    return true;
}

// Eight units at s with no surrogate: their UTF-8 at d (40 bytes writable).
// Returns the bytes written, or 0 when the block holds a surrogate.
inline uint32_t utf16_block(const uint16_t *s, uint8_t *d) {
    const __m128i u = load16(s);
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xF800))),
                                              _mm_set1_epi16(static_cast<short>(0xD800)));
    if (_mm_movemask_epi8(surrogate) != 0) return 0;
    const __m128i below80 =
        _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    const __m128i below800 =
        _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xF800))), _mm_setzero_si128());
    // Low byte: units needing 2 bytes or more; high byte: units needing 3.
    const uint32_t longer =
        ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(below80, below800))) & 0xFFFF;
    const __m128i low6 = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i mid6 =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i lead2 = _mm_or_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0xC0));
    const __m128i lead3 = _mm_or_si128(_mm_srli_epi16(u, 12), _mm_set1_epi16(0xE0));
    const __m128i first = _mm_blendv_epi8(lead3, _mm_blendv_epi8(lead2, u, below80), below800);
    const __m128i second = _mm_blendv_epi8(mid6, low6, below800);
    const __m128i pairs = _mm_or_si128(first, _mm_slli_epi16(second, 8));
    const __m128i thirds = _mm_packus_epi16(low6, low6);
    const __m128i g0 = _mm_unpacklo_epi64(pairs, thirds);
    const __m128i g1 = _mm_unpacklo_epi64(_mm_srli_si128(pairs, 8), _mm_srli_si128(thirds, 4));
    const GroupShuffle &s0 = kUtf16Group[(longer & 0xF) | ((longer >> 4) & 0xF0)];
    const GroupShuffle &s1 = kUtf16Group[((longer >> 4) & 0xF) | ((longer >> 8) & 0xF0)];
    const __m128i old = load16(d + s0.length + s1.length);
    store16(d, _mm_shuffle_epi8(g0, load16(s0.index)));
    store16(d + s0.length, _mm_shuffle_epi8(g1, load16(s1.index)));
    store16(d + s0.length + s1.length, old);
    return static_cast<uint32_t>(s0.length + s1.length);
}

// Sixteen units below U+0800 (one or two bytes each) to UTF-8 at d (48
// bytes writable); returns the bytes written.
inline uint32_t utf16_block_two_bytes(__m256i u, uint8_t *d) {
    const __m256i below80 = _mm256_cmpeq_epi16(
        _mm256_and_si256(u, _mm256_set1_epi16(static_cast<short>(0xFF80))), _mm256_setzero_si256());
    const uint32_t m = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(
                           _mm256_castsi256_si128(below80), _mm256_extracti128_si256(below80, 1)))) &
                       0xFFFF;
    const __m256i first =
        _mm256_blendv_epi8(_mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(0xC0)), u, below80);
    const __m256i second =
        _mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    const __m256i pairs = _mm256_or_si256(first, _mm256_slli_epi16(second, 8));
    const __m256i out =
        _mm256_shuffle_epi8(pairs, two_shuffles(kLatin1Pairs[m & 0xFF], kLatin1Pairs[m >> 8]));
    const uint32_t l0 = 8 + static_cast<uint32_t>(_mm_popcnt_u32(m & 0xFF));
    const uint32_t l1 = 8 + static_cast<uint32_t>(_mm_popcnt_u32(m >> 8));
    const __m128i old = load16(d + l0 + l1);
    store16(d, _mm256_castsi256_si128(out));
    store16(d + l0, _mm256_extracti128_si256(out, 1));
    store16(d + l0 + l1, old);
    return l0 + l1;
}

// Sixteen Latin-1 bytes with at least one above 0x7F (mask m) to UTF-8 at d
// (48 bytes writable); returns the bytes written.
inline uint32_t latin1_block(__m128i v, uint32_t m, uint8_t *d) {
    const __m256i u = _mm256_cvtepu8_epi16(v);
    const __m256i high = _mm256_cvtepi8_epi16(v);  // negative lanes: bytes above 0x7F
    const __m256i first =
        _mm256_blendv_epi8(u, _mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(0xC0)), high);
    const __m256i second =
        _mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    const __m256i pairs = _mm256_or_si256(first, _mm256_slli_epi16(second, 8));
    const __m256i out =
        _mm256_shuffle_epi8(pairs, two_shuffles(kLatin1Pairs[m & 0xFF], kLatin1Pairs[m >> 8]));
    const uint32_t l0 = 8 + static_cast<uint32_t>(_mm_popcnt_u32(m & 0xFF));
    const uint32_t l1 = 8 + static_cast<uint32_t>(_mm_popcnt_u32(m >> 8));
    const __m128i old = load16(d + l0 + l1);
    store16(d, _mm256_castsi256_si128(out));
    store16(d + l0, _mm256_extracti128_si256(out, 1));
    store16(d + l0 + l1, old);
    return l0 + l1;
}

struct Avx2Blocks {
    static constexpr uint32_t kStretch = 16;
    static constexpr uint32_t kLatin1Block = 32;

    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        uint32_t consumed, units;
        if (len - p >= 32 && cap - w >= 64) {
            const __m256i v = load32(s + p);
            if (_mm256_movemask_epi8(v) == 0) {
                store32(d + w / 2, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
                store32(d + w / 2 + 16, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
                p += 32;
                w += 64;
                return true;
            }
        }
        const bool taken =
            (len - p >= 34 && cap - w >= 80 && utf8_block32(s + p, d + w / 2, consumed, units)) ||
            (len - p >= 18 && cap - w >= 48 && utf8_block(s + p, d + w / 2, consumed, units));
        if (!taken) return false;
        p += consumed;
        w += 2 * units;
        return true;
    }

    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        if (len - r >= 32) {
            const __m256i v = load32(s + r / 2);
            if (cap - w >= 16 && _mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
                store16(d + w, _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
                r += 32;
                w += 16;
                return true;
            }
            if (cap - w >= 48 && _mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800)))) {
                w += utf16_block_two_bytes(v, d + w);
                r += 32;
                return true;
            }
        }
        if (len - r < 16 || cap - w < 40) return false;
        const uint32_t n = utf16_block(s + r / 2, d + w);
        if (n == 0) return false;
        r += 16;
        w += n;
        return true;
    }

    // 32 bytes of ASCII copied, or false.
    static bool ascii32(const uint8_t *s, uint8_t *d) {
        const __m256i v = load32(s);
        if (_mm256_movemask_epi8(v) != 0) return false;
        store32(d, v);
        return true;
    }
    // Sixteen bytes of ASCII and 2-byte sequences of U+0080..U+00FF at s to
    // Latin-1 at d (32 bytes readable at both); a lead in the last lane is
    // left to the next block; the bytes after the output are put back.
    static bool utf8_to_latin1_block(const uint8_t *s, uint8_t *d, size_t &p, size_t &w) {
        const __m128i v = load16(s);
        const auto high = static_cast<uint32_t>(_mm_movemask_epi8(v));
        if (high == 0) {
            store16(d, v);
            p += 16;
            w += 16;
            return true;
        }
        const __m128i next = load16(s + 1);
        const __m128i leadLanes = lanes_tagged(v, 0xFE, 0xC2);
        const auto lead = static_cast<uint32_t>(_mm_movemask_epi8(leadLanes));
        const uint32_t tail = bits_tagged(v, 0xC0, 0x80);
        const uint32_t pairs = (lead & bits_tagged(next, 0xC0, 0x80)) | (tail & lead << 1);
        if ((high & ~pairs) != 0) return false;  // neither ASCII nor part of a pair
        const __m128i top = _mm_and_si128(_mm_slli_epi16(v, 6), _mm_set1_epi8(static_cast<char>(0xC0)));
        const __m128i bytes =
            _mm_blendv_epi8(v, _mm_or_si128(top, _mm_and_si128(next, _mm_set1_epi8(0x3F))), leadLanes);
        const uint32_t keep = ~tail & (lead & 0x8000 ? 0x7FFF : 0xFFFF);
        const auto lowCount = static_cast<uint32_t>(_mm_popcnt_u32(keep & 0xFF));
        const auto count = static_cast<uint32_t>(_mm_popcnt_u32(keep));
        const __m128i after = load16(d + count), upper = _mm_srli_si128(bytes, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_shuffle_epi8(bytes, keep_bytes(keep & 0xFF)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + lowCount),
                         _mm_shuffle_epi8(upper, keep_bytes(keep >> 8)));
        store16(d + count, after);
        p += lead & 0x8000 ? 15 : 16;
        w += count;
        return true;
    }
    // Such blocks from s[p] while 32 bytes are left; whether it took any.
    template <class Page>
    [[gnu::noinline]] static bool direct_blocks(const uint8_t *s, size_t n, uint8_t *d, size_t &p,
                                                size_t &w) {
        static_assert(Page::kLead == 0xC2, "Latin-1 only");
        const size_t start = p;
        while (n - p >= 32 && utf8_to_latin1_block(s + p, d + w, p, w)) {
        }
        return p != start;
    }
    // Lanes (all ones) and bits of the bytes of v that, masked, equal tag.
    static __m128i lanes_tagged(__m128i v, uint8_t mask, uint8_t tag) {
        const __m128i masked = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(mask)));
        return _mm_cmpeq_epi8(masked, _mm_set1_epi8(static_cast<char>(tag)));
    }
    static uint32_t bits_tagged(__m128i v, uint8_t mask, uint8_t tag) {
        return static_cast<uint32_t>(_mm_movemask_epi8(lanes_tagged(v, mask, tag)));
    }
    static __m128i keep_bytes(uint32_t mask) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(fast::kKeepBytes[mask].index));
    }

    // d has room for 2 * len bytes; a block that is not all ASCII needs 96
    // (two halves of up to 48), else the rest goes to the scalar code.
    static bool latin1(const uint8_t *s, uint32_t len, uint32_t &p, uint8_t *d, uint32_t &w) {
        const __m256i v = load32(s + p);
        const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(v));
        if (m == 0) {
            store32(d + w, v);
            p += 32;
            w += 32;
            return true;
        }
        if (w + 96 > 2ull * len) return false;
        w += latin1_half(_mm256_castsi256_si128(v), m & 0xFFFF, d + w);
        w += latin1_half(_mm256_extracti128_si256(v, 1), m >> 16, d + w);
        p += 32;
        return true;
    }

    static uint32_t latin1_half(__m128i v, uint32_t m, uint8_t *d) {
        if (m != 0) return latin1_block(v, m, d);
        store16(d, v);
        return 16;
    }

    // The terminator scan takes 16 bytes at a time, as SSE2 does: every load
    // then begins within the string, which memory checkers accept.
    static constexpr size_t kScanUnits = 8;
    static constexpr size_t kSearchUnits = 16;

    __attribute__((no_sanitize("address"))) static bool holds_zero(const uint16_t *p) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(p));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) != 0;
    }
    static bool holds(const uint16_t *p, uint16_t unit) {
        const __m256i found = _mm256_cmpeq_epi16(load32(p), _mm256_set1_epi16(static_cast<short>(unit)));
        return !_mm256_testz_si256(found, found);
    }
};

// The bit of each high nibble of an ASCII byte.
constexpr uint8_t kNibbleBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 0, 0, 0, 0, 0, 0, 0, 0};

// Two registers of 16 units as 32 bytes in unit order (each saturated to
// 0..255: the pack instructions work per 128-bit lane).
inline __m256i pack_units(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}
inline __m256i pack_masks(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
}
inline __m256i at_most_7f(__m256i u) {
    return _mm256_cmpeq_epi16(_mm256_min_epu16(u, _mm256_set1_epi16(0x7F)), u);
}

// Bytes 0..127 looked up in the 128-entry table, eight rows of 16; a row's
// lanes are those whose index, less the row's start, lies in 0..15 (adding
// 0x70 with saturation sets bit 7, which makes the shuffle give 0, in all
// the others).
inline __m256i lookup_128(const uint8_t *table, __m256i index) {
    __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi8(0x70), step = _mm256_set1_epi8(16);
    for (int row = 0; row < 8; row += 2) {
        const __m256i t0 =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table + 16 * row)));
        const __m256i t1 = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(table + 16 * row + 16)));
        even = _mm256_or_si256(even, _mm256_shuffle_epi8(t0, _mm256_adds_epu8(index, bias)));
        index = _mm256_sub_epi8(index, step);
        odd = _mm256_or_si256(odd, _mm256_shuffle_epi8(t1, _mm256_adds_epu8(index, bias)));
        index = _mm256_sub_epi8(index, step);
    }
    return _mm256_or_si256(even, odd);
}

size_t known_units_avx2(const uint16_t *units, size_t n, uint8_t *d, const KnownUnitTable &table) {
    const uint8_t *flat = table.flat;
    const __m256i page = _mm256_set1_epi16(static_cast<short>(table.pageBase));
    const __m256i rows =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table.asciiRows)));
    const __m256i bits =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(kNibbleBit)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    size_t i = 0;
    while (n - i >= 32) {
        const __m256i u0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(units + i));
        const __m256i u1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(units + i + 16));
        const __m256i ascii = pack_masks(at_most_7f(u0), at_most_7f(u1));
        const __m256i bytes = pack_units(u0, u1);
        // ASCII units known to give themselves.
        const __m256i want = _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
        const __m256i have =
            _mm256_and_si256(_mm256_shuffle_epi8(rows, _mm256_and_si256(bytes, nibble)), want);
        uint32_t known = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(have, want), ascii)));
        __m256i out = bytes;
        if (known != 0xFFFFFFFFu) {
            // Units of the page through its table.
            const __m256i p0 = _mm256_sub_epi16(u0, page), p1 = _mm256_sub_epi16(u1, page);
            const __m256i inPage = pack_masks(at_most_7f(p0), at_most_7f(p1));
            const __m256i found = lookup_128(flat + 0x80, _mm256_and_si256(pack_units(p0, p1), inPage));
            const __m256i pageKnown =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(found, _mm256_setzero_si256()), inPage);
            known |= static_cast<uint32_t>(_mm256_movemask_epi8(pageKnown));
            out = _mm256_blendv_epi8(bytes, found, inPage);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), out);
        if (known != 0xFFFFFFFFu) return i + static_cast<size_t>(__builtin_ctz(~known));
        i += 32;
    }
    return i;
}

inline __m256i nibble_lookup(const utf8check::Table &table, __m256i nibbles) {
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(table.data())), nibbles);
}

// The rule bits (see utf8_check_tables.h) of the 32 bytes in `in`, prev
// holding the 32 before them; 0 where the pairs are right and every
// continuation byte stands where a lead asks for one.
inline __m256i utf8_faults(__m256i in, __m256i prev) {
    const __m256i carry = _mm256_permute2x128_si256(prev, in, 0x21);  // prev's high half, in's low half
    const __m256i prev1 = _mm256_alignr_epi8(in, carry, 15);
    const __m256i prev2 = _mm256_alignr_epi8(in, carry, 14);
    const __m256i prev3 = _mm256_alignr_epi8(in, carry, 13);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bits = _mm256_and_si256(
        _mm256_and_si256(
            nibble_lookup(utf8check::kPreviousHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
            nibble_lookup(utf8check::kPreviousLow, _mm256_and_si256(prev1, nibble))),
        nibble_lookup(utf8check::kCurrentHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
    // A 3- or 4-byte lead two bytes back, or a 4-byte lead three back: this
    // byte must be a second continuation, which the pair shows as two.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xDF)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xEF)));
    const __m256i must = _mm256_cmpgt_epi8(_mm256_or_si256(third, fourth), _mm256_setzero_si256());
    return _mm256_xor_si256(bits, _mm256_and_si256(must, _mm256_set1_epi8(static_cast<char>(0x80))));
}

// Nonzero where the block's last bytes start a sequence the next must end.
inline __m256i utf8_unfinished(__m256i in) {
    const __m256i most = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, static_cast<char>(utf8check::kIncompleteLast3),
        static_cast<char>(utf8check::kIncompleteLast2), static_cast<char>(utf8check::kIncompleteLast1));
    return _mm256_subs_epu8(in, most);
}

size_t utf8_valid_start_avx2(const uint8_t *s, size_t n) {
    __m256i prev = _mm256_setzero_si256();
    __m256i unfinished = _mm256_setzero_si256();
    size_t p = 0;
    for (; n - p >= 32; p += 32) {
        const __m256i in = load32(s + p);
        if (_mm256_movemask_epi8(in) == 0) {
            if (!_mm256_testz_si256(unfinished, unfinished)) break;
            unfinished = _mm256_setzero_si256();
        } else {
            const __m256i faults = utf8_faults(in, prev);
            if (!_mm256_testz_si256(faults, faults)) break;
            unfinished = utf8_unfinished(in);
        }
        prev = in;
    }
    return checked_utf8_boundary(s, p);
}

size_t same_bytes_avx2(const uint8_t *a, const uint8_t *b, size_t n) {
    size_t p = 0;
    for (; n - p >= 32; p += 32)
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(a + p), load32(b + p))) != -1) break;
    return p;
}

}  // namespace

const Kernels kAvx2Kernels =
    kernel_table<Avx2Blocks>(Isa::avx2, "avx2", known_units_avx2, utf8_valid_start_avx2, same_bytes_avx2,
                             nullptr, utf8_direct_loop<Avx2Blocks, Latin1Page>);

}  // namespace textconv

#endif  // __x86_64__
