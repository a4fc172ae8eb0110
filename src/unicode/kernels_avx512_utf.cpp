// AVX-512 UTF-8 <-> UTF-16 kernels, run only on CPUs that have AVX-512 F,
// BW, VL, VBMI and VBMI2 beside AVX2 (the build gives this file alone those
// instruction sets). A block takes 64 bytes of UTF-8 or 32 units of UTF-16,
// or what is left of the input under a mask: masked loads touch no byte
// outside the input and masked stores none past the output, so a block
// also takes short strings whole. Compress instructions drop the
// continuation positions and the unused bytes in registers. Anything a
// block cannot prove simple goes to the scalar steps.
#if defined(__x86_64__)

// GCC 12 takes the undefined inputs of its own AVX-512 intrinsics for
// uninitialized values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "unicode/kernel_driver.h"

namespace textconv {
namespace {

// The first n bits set (n may exceed 64).
inline uint64_t first_bits(uint32_t n) { return n >= 64 ? ~0ull : _bzhi_u64(~0ull, n); }

// Half of the 64 bytes of b (0: the low 32) widened to units.
template <int kHalf>
inline __m512i bytes16(__m512i b) {
    return _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(b, kHalf));
}

// Half of a block (0: positions 0..31) as units, from the bytes at each
// position and the two after it (b2 only when 3-byte leads are in the
// block) and the masks of the 2-or-3- and 3-byte leads; `keep` drops the
// other positions, the units go to d.
template <int kHalf>
inline uint32_t store_half_units(__m512i b0, __m512i b1, __m512i b2, __mmask32 lead23, __mmask32 lead3,
                                 __mmask32 keep, uint16_t *d) {
    const __m512i w0 = bytes16<kHalf>(b0), low6 = _mm512_set1_epi16(0x3F);
    const __m512i t1 = _mm512_and_si512(bytes16<kHalf>(b1), low6);
    const __m512i two =
        _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(w0, 6), _mm512_set1_epi16(0x7C0)), t1);
    __m512i units = _mm512_mask_blend_epi16(lead23, w0, two);
    if (lead3 != 0) {
        const __m512i t2 = _mm512_and_si512(bytes16<kHalf>(b2), low6);
        const __m512i three =
            _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(w0, 12), _mm512_slli_epi16(t1, 6)), t2);
        units = _mm512_mask_blend_epi16(lead3, units, three);
    }
    const uint32_t count = static_cast<uint32_t>(_mm_popcnt_u32(keep));
    _mm512_mask_storeu_epi16(d, static_cast<__mmask32>(first_bits(count)),
                             _mm512_maskz_compress_epi16(keep, units));
    return count;
}

// Up to 64 positions of UTF-8 at s (avail bytes readable) holding only ASCII
// and well-formed 2- and 3-byte sequences; a sequence that starts at 62 or
// 63 and runs past the block is left to the next one. Writes the units at
// d when they fit in room bytes, and reports bytes consumed and units
// written.
inline bool utf8_block(const uint8_t *s, uint32_t avail, uint16_t *d, uint32_t room, uint32_t &consumed,
                       uint32_t &units) {
    const uint32_t size = avail < 64 ? avail : 64;
    const __m512i b0 = _mm512_maskz_loadu_epi8(first_bits(avail), s);
    const __mmask64 nonAscii = _mm512_movepi8_mask(b0);
    if (nonAscii == 0) {
        if (2 * size > room) return false;
        _mm512_mask_storeu_epi16(d, static_cast<__mmask32>(first_bits(size)), bytes16<0>(b0));
        if (size > 32)
            _mm512_mask_storeu_epi16(d + 32, static_cast<__mmask32>(first_bits(size - 32)), bytes16<1>(b0));
        consumed = units = size;
        return true;
    }
    const __m512i b1 = _mm512_maskz_loadu_epi8(first_bits(avail - 1), s + 1);
    const __mmask64 cont = _mm512_cmplt_epi8_mask(b0, _mm512_set1_epi8(-64));  // 0x80..0xBF
    const __mmask64 lead23 = _mm512_cmple_epu8_mask(
        _mm512_sub_epi8(b0, _mm512_set1_epi8(static_cast<char>(0xC2))), _mm512_set1_epi8(0x2D));
    const __mmask64 lead3 = _mm512_cmple_epu8_mask(
        _mm512_sub_epi8(b0, _mm512_set1_epi8(static_cast<char>(0xE0))), _mm512_set1_epi8(0x0F));
    if ((cont | lead23) != nonAscii) return false;  // C0, C1 or F0..FF
    // Continuation bytes must sit exactly where the leads announce them
    // (beyond the input the bytes read as 0, which no lead accepts).
    if (cont != ((lead23 << 1) | (lead3 << 2))) return false;
    // E0 needs a second byte of A0..BF (not overlong), ED one of 80..9F (not
    // a surrogate).
    const __mmask64 e0 = _mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(static_cast<char>(0xE0)));
    const __mmask64 ed = _mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(static_cast<char>(0xED)));
    if (_mm512_mask_cmplt_epu8_mask(e0, b1, _mm512_set1_epi8(static_cast<char>(0xA0))) |
        _mm512_mask_cmpgt_epu8_mask(ed, b1, _mm512_set1_epi8(static_cast<char>(0x9F))))
        return false;
    uint32_t cut = size;
    if (size == 64 && (lead3 >> 62 & 1))
        cut = 62;
    else if (size == 64 && (lead23 >> 63))
        cut = 63;
    const uint64_t keep = ~cont & first_bits(cut);
    units = static_cast<uint32_t>(_mm_popcnt_u64(keep));
    if (2 * units > room) return false;
    const __m512i b2 =
        lead3 != 0 ? _mm512_maskz_loadu_epi8(avail > 2 ? first_bits(avail - 2) : 0, s + 2) : b1;
    const uint32_t k0 = store_half_units<0>(b0, b1, b2, static_cast<__mmask32>(lead23),
                                            static_cast<__mmask32>(lead3), static_cast<__mmask32>(keep), d);
    if (cut > 32)
        store_half_units<1>(b0, b1, b2, static_cast<__mmask32>(lead23 >> 32),
                            static_cast<__mmask32>(lead3 >> 32), static_cast<__mmask32>(keep >> 32), d + k0);
    consumed = cut;
    return true;
}

// Bytes 3i, 3i + 1 and 3i + 2 of a block in 32-bit lane i, and byte 63
// (outside the 48 loaded: 0) on top.
constexpr auto kTriples = [] {
    struct {
        alignas(64) uint8_t index[64];
    } t{};
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 3; ++k) t.index[4 * i + k] = static_cast<uint8_t>(3 * i + k);
        t.index[4 * i + 3] = 63;
    }
    return t;
}();

// Sixteen well-formed 3-byte sequences at s (48 bytes readable) to units at
// d (32 bytes writable), or false with nothing written.
inline bool three_byte_run(const uint8_t *s, uint16_t *d) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(first_bits(48), s);
    const __m512i x = _mm512_permutexvar_epi8(_mm512_load_si512(kTriples.index), bytes);
    const __mmask16 tagged = _mm512_cmpeq_epi32_mask(_mm512_and_si512(x, _mm512_set1_epi32(0xC0C0F0)),
                                                     _mm512_set1_epi32(0x8080E0));
    const __m512i u =
        _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(x, _mm512_set1_epi32(0x0F)), 12),
                                        _mm512_and_si512(_mm512_srli_epi32(x, 2), _mm512_set1_epi32(0xFC0))),
                        _mm512_and_si512(_mm512_srli_epi32(x, 16), _mm512_set1_epi32(0x3F)));
    // Tagged, not overlong, not a surrogate.
    const __mmask16 ok =
        _mm512_mask_cmpge_epu32_mask(tagged, u, _mm512_set1_epi32(0x800)) &
        _mm512_cmpneq_epi32_mask(_mm512_and_si512(u, _mm512_set1_epi32(0xF800)), _mm512_set1_epi32(0xD800));
    if (ok != 0xFFFF) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), _mm512_cvtepi32_epi16(u));
    return true;
}

// The UTF-8 of sixteen units (in 32-bit lanes, none a surrogate), as
// [lead, second, third, 0] per lane; ge80 and ge800 mark the units of two
// and three bytes.
inline __m512i utf8_words(__m512i u, __mmask16 ge80, __mmask16 ge800) {
    const __m512i low6 = _mm512_set1_epi32(0x3F), tag = _mm512_set1_epi32(0x80);
    const __m512i low = _mm512_or_si512(_mm512_and_si512(u, low6), tag);
    const __m512i mid = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(u, 6), low6), tag);
    const __m512i lead2 = _mm512_or_si512(_mm512_srli_epi32(u, 6), _mm512_set1_epi32(0xC0));
    const __m512i lead3 = _mm512_or_si512(_mm512_srli_epi32(u, 12), _mm512_set1_epi32(0xE0));
    const __m512i lead = _mm512_mask_blend_epi32(ge800, _mm512_mask_blend_epi32(ge80, u, lead2), lead3);
    const __m512i second = _mm512_mask_blend_epi32(ge800, low, mid);
    return _mm512_or_si512(_mm512_or_si512(lead, _mm512_slli_epi32(second, 8)), _mm512_slli_epi32(low, 16));
}

// Bytes 0, 1 and 2 of each 32-bit lane, packed (48 bytes).
constexpr auto kFirstThree = [] {
    struct {
        alignas(64) uint8_t index[64];
    } t{};
    for (int j = 0; j < 48; ++j) t.index[j] = static_cast<uint8_t>(4 * (j / 3) + j % 3);
    return t;
}();

// Half of a block of units (0: units 0..15; n in the whole block), 3-byte
// ones among them, to UTF-8 at d; returns the bytes written.
template <int kHalf>
inline uint32_t three_byte_half(__m512i u, uint32_t n, __mmask32 ge80, __mmask32 ge800, uint8_t *d) {
    const __m512i wide = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(u, kHalf));
    const auto lanes = static_cast<__mmask16>(first_bits(n) >> (16 * kHalf));
    const auto g80 = static_cast<__mmask16>(ge80 >> (16 * kHalf)),
               g800 = static_cast<__mmask16>(ge800 >> (16 * kHalf));
    const __m512i words = utf8_words(wide, g80, g800);
    if (g800 == 0xFFFF) {
        // Sixteen 3-byte units: the first three bytes of each lane.
        _mm512_mask_storeu_epi8(d, first_bits(48),
                                _mm512_permutexvar_epi8(_mm512_load_si512(kFirstThree.index), words));
        return 48;
    }
    const uint64_t keep = _pdep_u64(lanes, 0x1111111111111111ull) | _pdep_u64(g80, 0x2222222222222222ull) |
                          _pdep_u64(g800, 0x4444444444444444ull);
    const uint32_t count = static_cast<uint32_t>(_mm_popcnt_u64(keep));
    _mm512_mask_storeu_epi8(d, first_bits(count), _mm512_maskz_compress_epi8(keep, words));
    return count;
}

// Up to 32 units at s (n of them, n >= 1) without surrogates to UTF-8 at d
// when it fits in room bytes; returns the bytes written, or 0.
inline uint32_t utf16_block(const uint16_t *s, uint32_t n, uint8_t *d, uint32_t room) {
    const __mmask32 valid = static_cast<__mmask32>(first_bits(n));
    const __m512i u = _mm512_maskz_loadu_epi16(valid, s);
    const __mmask32 surrogate =
        _mm512_cmpeq_epi16_mask(_mm512_and_si512(u, _mm512_set1_epi16(static_cast<short>(0xF800))),
                                _mm512_set1_epi16(static_cast<short>(0xD800)));
    if (surrogate != 0) return 0;
    const __mmask32 ge80 = _mm512_cmpgt_epu16_mask(u, _mm512_set1_epi16(0x7F));
    const __mmask32 ge800 = _mm512_cmpgt_epu16_mask(u, _mm512_set1_epi16(0x7FF));
    const uint32_t bytes = n + static_cast<uint32_t>(_mm_popcnt_u32(ge80) + _mm_popcnt_u32(ge800));
    if (bytes > room) return 0;
    if (ge80 == 0) {
        _mm256_mask_storeu_epi8(d, valid, _mm512_cvtepi16_epi8(u));
        return bytes;
    }
    if (ge800 == 0) {
        // [first, second] per unit; the second byte kept where the unit
        // needs two.
        const __m512i first = _mm512_mask_blend_epi16(
            ge80, u, _mm512_or_si512(_mm512_srli_epi16(u, 6), _mm512_set1_epi16(0xC0)));
        const __m512i second =
            _mm512_or_si512(_mm512_and_si512(u, _mm512_set1_epi16(0x3F)), _mm512_set1_epi16(0x80));
        const __m512i pairs = _mm512_or_si512(first, _mm512_slli_epi16(second, 8));
        const uint64_t keep =
            _pdep_u64(valid, 0x5555555555555555ull) | _pdep_u64(ge80, 0xAAAAAAAAAAAAAAAAull);
        _mm512_mask_storeu_epi8(d, first_bits(bytes), _mm512_maskz_compress_epi8(keep, pairs));
        return bytes;
    }
    const uint32_t first = three_byte_half<0>(u, n, ge80, ge800, d);
    return n > 16 ? first + three_byte_half<1>(u, n, ge80, ge800, d + first) : first;
}

struct Avx512Blocks {
    static constexpr uint32_t kStretch = 16;

    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        const uint32_t start = p;
        while (p < len) {
            if (len - p >= 48 && cap - w >= 32 && (s[p] & 0xF0) == 0xE0 && three_byte_run(s + p, d + w / 2)) {
                p += 48;
                w += 32;
                continue;
            }
            uint32_t consumed, units;
            if (!utf8_block(s + p, len - p, d + w / 2, cap - w, consumed, units)) return false;
            p += consumed;
            w += 2 * units;
        }
        return p != start;
    }

    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        const uint32_t start = r;
        while (r < len) {
            const uint32_t n = (len - r) / 2 < 32 ? (len - r) / 2 : 32;
            const uint32_t bytes = utf16_block(s + r / 2, n, d + w, cap - w);
            if (bytes == 0) return false;
            r += 2 * n;
            w += bytes;
        }
        return r != start;
    }
};

}  // namespace

// Only the kernels come from here; the dispatcher puts them in its table
// once it has seen the CPU run them.
const decltype(Kernels::utf8_to_utf16) kAvx512Utf8ToUtf16 = utf8_to_utf16_loop<Avx512Blocks>;
const decltype(Kernels::utf16_to_utf8) kAvx512Utf16ToUtf8 = utf16_to_utf8_loop<Avx512Blocks>;

}  // namespace textconv

#endif  // __x86_64__
