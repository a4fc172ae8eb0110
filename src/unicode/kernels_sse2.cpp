// SSE2 kernels, the x86-64 baseline: ASCII blocks of 16 bytes (8 units), the
// terminator scan and the unit search 64 and 16 bytes at a time.
#if defined(__x86_64__)

#include <emmintrin.h>

#include "unicode/kernel_driver.h"

namespace textconv {
namespace {

template <class T>
inline __m128i load16(const T *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
template <class T>
inline void store16(T *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

struct Sse2Blocks {
    static constexpr uint32_t kStretch = 16;
    static constexpr uint32_t kLatin1Block = 16;

    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        if (len - p < 16 || cap - w < 32) return false;
        const __m128i v = load16(s + p);
        if (_mm_movemask_epi8(v) != 0) return false;
        store16(d + w / 2, _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        store16(d + w / 2 + 8, _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        p += 16;
        w += 32;
        return true;
    }

    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        if (len - r < 16 || cap - w < 8) return false;
        const __m128i v = load16(s + r / 2);
        const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + w), _mm_packus_epi16(v, v));
        r += 16;
        w += 8;
        return true;
    }

    static bool latin1(const uint8_t *s, uint32_t, uint32_t &p, uint8_t *d, uint32_t &w) {
        const __m128i v = load16(s + p);
        if (_mm_movemask_epi8(v) != 0) {
            latin1_block_scalar(s, 16, p, d, w);
            return true;
        }
        store16(d + w, v);
        p += 16;
        w += 16;
        return true;
    }
};

uint32_t utf8_to_utf16_sse2(const uint8_t *s, uint32_t len, uint16_t *d, uint32_t cap, uint32_t *written) {
    return utf8_to_utf16_loop<Sse2Blocks>(s, len, d, cap, written);
}
uint32_t utf16_to_utf8_sse2(const uint16_t *s, uint32_t len, uint8_t *d, uint32_t cap, uint32_t *written) {
    return utf16_to_utf8_loop<Sse2Blocks>(s, len, d, cap, written);
}
uint32_t latin1_to_utf8_sse2(const uint8_t *s, uint32_t len, uint8_t *d) {
    return latin1_to_utf8_loop<Sse2Blocks>(s, len, d);
}

// Aligned blocks of 64 bytes, so no read leaves the block that holds the
// terminator, never another page: hence no address sanitizing.
__attribute__((no_sanitize("address"))) size_t terminated_units_sse2(const uint16_t *text) {
    constexpr uintptr_t kBlock = 64;
    const uint16_t *p = text;
    for (; reinterpret_cast<uintptr_t>(p) % kBlock != 0; ++p)
        if (*p == 0) return static_cast<size_t>(p - text) + 1;
    const __m128i zero = _mm_setzero_si128();
    for (;; p += kBlock / 2) {
        const auto *v = reinterpret_cast<const __m128i *>(p);
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v[0], zero), _mm_cmpeq_epi16(v[1], zero)),
                         _mm_or_si128(_mm_cmpeq_epi16(v[2], zero), _mm_cmpeq_epi16(v[3], zero)));
        if (_mm_movemask_epi8(found) != 0) break;
    }
    while (*p != 0) ++p;
    return static_cast<size_t>(p - text) + 1;
}

bool holds_unit_sse2(const uint16_t *units, size_t n, uint16_t unit) {
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    __m128i seen = _mm_setzero_si128();
    size_t k = 0;
    for (; n - k >= 8; k += 8) seen = _mm_or_si128(seen, _mm_cmpeq_epi16(load16(units + k), wanted));
    return _mm_movemask_epi8(seen) != 0 || holds_unit_scalar(units + k, n - k, unit);
}

}  // namespace

const Kernels kSse2Kernels = {Isa::sse2,           "sse2",
                              utf8_to_utf16_sse2,  utf16_to_utf8_sse2,
                              latin1_to_utf8_sse2, terminated_units_sse2,
                              holds_unit_sse2,     known_units_none};

}  // namespace textconv

#endif  // __x86_64__
