// AVX-512 kernels, run only on CPUs that have AVX-512 F, BW, VL and VBMI
// beside AVX2 (the build gives this file alone those instruction sets): the
// AVX2 table, with single-byte charset text to units and units to such a
// charset by byte permutes, each table held in four registers, and a wider
// terminator scan.
#if defined(__x86_64__)

// GCC 12 takes the undefined inputs of its own AVX-512 intrinsics for
// uninitialized values.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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

// Which of the first `count` 32-bit lanes of w hold a unit whose bit is
// set in the no-byte bitmap (one gather of its words), as the low bits.
inline uint32_t no_byte_lanes(__m512i w, uint32_t count, const uint32_t *noByte) {
    const auto lanes = static_cast<__mmask16>(_bzhi_u32(0xFFFF, count));
    const __m512i words =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, _mm512_srli_epi32(w, 5), noByte, 4);
    const __m512i bit = _mm512_sllv_epi32(_mm512_set1_epi32(1), _mm512_and_si512(w, _mm512_set1_epi32(31)));
    return _mm512_mask_test_epi32_mask(lanes, words, bit);
}

// Which of the 32 units of u, among `lanes`, have no byte. The units of
// those lanes are packed to the front first, so that few of them take one
// gather.
inline __mmask32 no_byte_units(__m512i u, __mmask32 lanes, const uint32_t *noByte) {
    const auto lanesFront = static_cast<__mmask16>(lanes), lanesBack = static_cast<__mmask16>(lanes >> 16);
    const __m512i front =
        _mm512_maskz_compress_epi32(lanesFront, _mm512_cvtepu16_epi32(_mm512_castsi512_si256(u)));
    const __m512i back =
        _mm512_maskz_compress_epi32(lanesBack, _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(u, 1)));
    const uint32_t inFront = static_cast<uint32_t>(__builtin_popcount(lanesFront)),
                   inBack = static_cast<uint32_t>(__builtin_popcount(lanesBack));
    uint32_t found;
    if (inFront + inBack <= 16) {
        // The back's units after the front's, in one register.
        const __m512i shift =
            _mm512_sub_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                             _mm512_set1_epi32(int(inFront)));
        const __m512i both = _mm512_mask_permutexvar_epi32(
            front, static_cast<__mmask16>(~_bzhi_u32(0xFFFF, inFront)), shift, back);
        found = no_byte_lanes(both, inFront + inBack, noByte);
    } else {
        found = no_byte_lanes(front, inFront, noByte) | no_byte_lanes(back, inBack, noByte) << inFront;
    }
    return _pdep_u32(found, lanes);
}

// The last four units found without a byte, each in every lane: text
// short of a charset mostly lacks the same few characters again and again.
struct RecentNoByte {
    __m512i unit[4] = {};  // 0 while unset: no unit taken here is 0

    __mmask32 match(__m512i u) const {
        return _mm512_cmpeq_epi16_mask(u, unit[0]) | _mm512_cmpeq_epi16_mask(u, unit[1]) |
               _mm512_cmpeq_epi16_mask(u, unit[2]) | _mm512_cmpeq_epi16_mask(u, unit[3]);
    }
    void add(uint16_t u) {
        unit[3] = unit[2], unit[2] = unit[1], unit[1] = unit[0];
        unit[0] = _mm512_set1_epi16(static_cast<short>(u));
    }
};

// Which of the units of the block at units (u in a register) that the flat
// table does not know have no byte: the recent ones, else the bitmap's.
inline __mmask32 no_byte_block(const uint16_t *units, __m512i u, __mmask32 unknown, RecentNoByte &recent,
                               const uint32_t *noByte) {
    const __mmask32 lanes = unknown & _mm512_test_epi16_mask(u, u);
    const __mmask32 seen = recent.match(u) & lanes;
    if (seen == lanes) return seen;
    const __mmask32 found = no_byte_units(u, lanes & ~seen, noByte);
    if (found != 0) recent.add(units[_tzcnt_u32(found)]);
    return seen | found;
}

// Units to a single-byte charset by its table (see known_units in
// kernels.h): 32 units a block, each looked up by byte permutes in the
// ASCII half of the flat table and, less the page's base, in its page half;
// the units neither half knows are looked up among the recent units
// without a byte and in the no-byte bitmap, and those found become "?".
size_t known_units_avx512(const uint16_t *units, size_t n, uint8_t *d, const KnownUnitTable &table) {
    const Plane halves(table.flat);  // quarters 0-1 the ASCII units, 2-3 the page
    const __m512i page = _mm512_set1_epi16(static_cast<short>(table.pageBase)),
                  limit = _mm512_set1_epi16(0x80);
    RecentNoByte recent;
    size_t i = 0;
    for (; n - i >= 32; i += 32) {
        const __m512i u = _mm512_loadu_si512(units + i);
        const __m512i p = _mm512_sub_epi16(u, page);
        const __mmask32 ascii = _mm512_cmplt_epu16_mask(u, limit) & _mm512_test_epi16_mask(u, u);
        const __mmask32 inPage = _mm512_cmplt_epu16_mask(p, limit);
        // The permutes look up both bytes of each lane; the low one is the
        // unit's (or the page offset's), the pack keeps it.
        const __m512i fromAscii = _mm512_permutex2var_epi8(halves.quarter[0], u, halves.quarter[1]);
        const __m512i fromPage = _mm512_permutex2var_epi8(halves.quarter[2], p, halves.quarter[3]);
        __m256i out = _mm512_maskz_cvtepi16_epi8(~0u, _mm512_mask_blend_epi16(inPage, fromAscii, fromPage));
        // Known: a unit of either half whose byte is not 0.
        __mmask32 known = (ascii | inPage) & _mm256_test_epi8_mask(out, out);
        if (known != 0xFFFFFFFFu && table.noByte != nullptr) {
            const __mmask32 none = no_byte_block(units + i, u, ~known, recent, table.noByte);
            out = _mm256_mask_blend_epi8(none, out, _mm256_set1_epi8('?'));
            known |= none;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), out);
        if (known != 0xFFFFFFFFu) return i + static_cast<size_t>(_tzcnt_u32(~known));
    }
    return i;
}

// The terminator scan by aligned 64-byte blocks, two at a time once 128-byte
// aligned: an aligned block never leaves the page that holds the string's
// bytes in it. Lanes of the first block before the string are masked off.
// (Memory checkers that lack AVX-512 never run this; address sanitizing is
// off, as for the other scans.)
__attribute__((no_sanitize("address"))) size_t terminated_units_avx512(const uint16_t *text) {
    const __m512i zero = _mm512_setzero_si512();
    const auto start = reinterpret_cast<uintptr_t>(text);
    const auto *block = reinterpret_cast<const uint16_t *>(start & ~uintptr_t{63});
    const auto found = [&](const uint16_t *at, __mmask32 zeros) {
        return static_cast<size_t>(at + _tzcnt_u32(zeros) - text) + 1;
    };
    __mmask32 zeros = _mm512_cmpeq_epi16_mask(_mm512_load_si512(block), zero) & (~0u << (start & 63) / 2);
    if (zeros != 0) return found(block, zeros);
    block += 32;
    if (reinterpret_cast<uintptr_t>(block) & 64) {
        if ((zeros = _mm512_cmpeq_epi16_mask(_mm512_load_si512(block), zero)) != 0)
            return found(block, zeros);
        block += 32;
    }
    for (;; block += 64) {
        const __m512i a = _mm512_load_si512(block), b = _mm512_load_si512(block + 32);
        if (_mm512_cmpeq_epi16_mask(_mm512_min_epu16(a, b), zero) == 0) continue;
        if ((zeros = _mm512_cmpeq_epi16_mask(a, zero)) != 0) return found(block, zeros);
        return found(block + 32, _mm512_cmpeq_epi16_mask(b, zero));
    }
}

}  // namespace

// Only the kernels come from here: code built for AVX-512 runs only when the
// dispatcher has seen the CPU run it, so the table is put together there.
const decltype(Kernels::byte_units) kAvx512ByteUnits = byte_units_avx512;
const decltype(Kernels::known_units) kAvx512KnownUnits = known_units_avx512;
const decltype(Kernels::terminated_units) kAvx512TerminatedUnits = terminated_units_avx512;

}  // namespace textconv

#endif  // __x86_64__
