// SSE2 kernels, the x86-64 baseline: ASCII blocks of 16 bytes (8 units), the
// terminator scan and the unit search 16 bytes at a time.
#if defined(__x86_64__)

#include <emmintrin.h>

#include "unicode/kernel_driver.h"

namespace textconv {
namespace {

// Unaligned load, so p needs no particular alignment.
template <class T>
inline __m128i load16(const T *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
template <class T>
inline void store16(T *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// Supplies the per-block tests that AsciiBlocks runs: kWidth is 16 bytes, and the scan and search
// each cover 8 units, also 16 bytes.
struct Sse2Ops {
    static constexpr uint32_t kWidth = 16;
    static constexpr size_t kScanUnits = 8;
    static constexpr size_t kSearchUnits = 8;

    // Any byte with its top bit set fails the block before anything is stored; otherwise 16 bytes
    // zero-extend into 16 units.
    static bool widen(const uint8_t *s, uint16_t *d) {
        const __m128i v = load16(s);
        if (_mm_movemask_epi8(v) != 0) return false;
        store16(d, _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        store16(d + 8, _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        return true;
    }
    // A unit passes only if it is below 0x80, so 0x0080 & 0xFF80 is nonzero and fails; pack then
    // stores the 8 low bytes.
    static bool narrow(const uint16_t *s, uint8_t *d) {
        const __m128i v = load16(s);
        const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(v, v));
        return true;
    }
    static bool copy(const uint8_t *s, uint8_t *d) {
        const __m128i v = load16(s);
        if (_mm_movemask_epi8(v) != 0) return false;
        store16(d, v);
        return true;
    }
    // Uses an aligned load, so p must be 16-byte aligned; address-sanitizer checks are off because
    // the read may cover units past the terminator.
    __attribute__((no_sanitize("address"))) static bool holds_zero(const uint16_t *p) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(p));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) != 0;
    }
    static bool holds(const uint16_t *p, uint16_t unit) {
        return _mm_movemask_epi8(_mm_cmpeq_epi16(load16(p), _mm_set1_epi16(static_cast<short>(unit)))) != 0;
    }
};

}  // namespace

// Builds the SSE2 table from AsciiBlocks over these ops, passing known_units_none for the
// known-unit slot.
const Kernels kSse2Kernels = kernel_table<AsciiBlocks<Sse2Ops>>(Isa::sse2, "sse2", known_units_none);

}  // namespace textconv

#endif  // __x86_64__
