// AVX-512 kernels, run only on CPUs that have AVX-512 F, BW and VBMI beside
// AVX2 (the build gives this file alone those instruction sets): the AVX2
// table, and single-byte charset text to units by byte permutes, 64 bytes a
// block (the last under a mask), each plane of the table held in four
// registers.
#if defined(__x86_64__)

#include <immintrin.h>

#include "unicode/kernels.h"

namespace textconv {
namespace {

// One plane of the table (the low or the high bytes of the units) for the
// 64 bytes of b.
struct Plane {
    __m512i quarter[4];

    explicit Plane(const uint8_t *bytes) {
        for (int q = 0; q < 4; ++q) quarter[q] = _mm512_loadu_si512(bytes + 64 * q);
    }
    __m512i lookup(__m512i b) const {
        const __m512i below = _mm512_permutex2var_epi8(quarter[0], b, quarter[1]);
        const __m512i above = _mm512_permutex2var_epi8(quarter[2], b, quarter[3]);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(b), below, above);
    }
};

// The units of a block from its two planes, the first `count` of them (64
// or fewer): unpacking interleaves the bytes lane by lane, the permutes put
// the lanes in order, and the masks keep the stores within the count.
inline void store_units(uint16_t *d, __m512i low, __m512i high, size_t count) {
    const __m512i first = _mm512_unpacklo_epi8(low, high), second = _mm512_unpackhi_epi8(low, high);
    const __m512i front = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i back = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    const uint64_t all = count >= 64 ? ~0ull : (1ull << count) - 1;
    _mm512_mask_storeu_epi16(d, static_cast<__mmask32>(all), _mm512_permutex2var_epi64(first, front, second));
    _mm512_mask_storeu_epi16(d + 32, static_cast<__mmask32>(all >> 32),
                             _mm512_permutex2var_epi64(first, back, second));
}

// Blocks of 64 bytes, the last one shorter under a mask (a masked load
// touches no byte outside it).
size_t byte_units_avx512(const uint8_t *src, size_t n, uint16_t *dst, const ByteUnits &table) {
    const Plane low(table.low), high(table.high);
    for (size_t k = 0; k < n; k += 64) {
        const size_t count = n - k < 64 ? n - k : 64;
        const __mmask64 valid = count == 64 ? ~0ull : (1ull << count) - 1;
        const __m512i b = _mm512_maskz_loadu_epi8(valid, src + k);
        const __m512i l = low.lookup(b), h = high.lookup(b);
        store_units(dst + k, l, h, count);
        // A byte whose unit is 0 ends the run; the units after it in this
        // block lie within the n the caller gave.
        const __mmask64 stop = _mm512_cmpeq_epi8_mask(_mm512_or_si512(l, h), _mm512_setzero_si512()) & valid;
        if (stop) return k + static_cast<size_t>(_tzcnt_u64(stop));
    }
    return n;
}

Kernels avx512_table() {
    Kernels table = kAvx2Kernels;
    table.isa = Isa::avx512;
    table.name = "avx512";
    table.byte_units = byte_units_avx512;
    return table;
}

}  // namespace

// The AVX2 table is constant-initialized, so it is complete before this copy.
const Kernels kAvx512Kernels = avx512_table();

}  // namespace textconv

#endif  // __x86_64__
