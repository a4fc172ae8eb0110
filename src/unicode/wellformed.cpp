// The well-formed start of a UTF-8 text and the common start of two, for the
// comparison of strings.
#include <cstring>

#include "unicode/unicode.h"

namespace textconv::unicode {

namespace {

constexpr uint32_t kChunk = 512;  // bytes decoded at a time (1 KiB of units)

// How many bytes from s (n readable, n >= 64) the vector decoder shows to be
// whole well-formed sequences, up to a chunk: all it reads when it writes no
// U+FFFD (which it writes for every ill-formed sequence), else 0.
size_t decoded_clean(const Kernels &k, const uint8_t *s, size_t n) {
    uint16_t units[kChunk];
    const uint32_t len = n < kChunk ? static_cast<uint32_t>(n) : kChunk;
    const CoderResult r = k.utf8_to_utf16(s, len, units, sizeof units);
    if (r.status == CoderStatus::outputFull || k.holds_unit(units, r.written / 2, kReplacementCharacter))
        return 0;
    return r.read;
}

// Whether the six bytes at s look like two 3-byte characters: a lead and
// two continuation bytes, twice (damaged text seldom does).
inline bool two_three_byte_shapes(const uint8_t *s) {
    uint64_t x = 0;
    std::memcpy(&x, s, 6);
    return (x & 0xC0C0F0C0C0F0u) == 0x8080E08080E0u;
}

// Past a clean chunk at a run of 3-byte characters (two in a row start one)
// at s[q], if the decoder finds one there. After a chunk that was not clean
// (a U+FFFD of the text's own), the next chunk's bytes are walked first: no
// byte is decoded twice in vain.
bool decoded_run(const uint8_t *s, size_t n, size_t &q, size_t &retryAt) {
    if (q < retryAt || n - q < 64 || !two_three_byte_shapes(s + q)) return false;
    const size_t clean = decoded_clean(kernels(), s + q, n - q);
    retryAt = q + kChunk;
    q += clean;
    return clean != 0;
}

// ASCII eight bytes at a time, the other forms by their lead byte, without
// reading past the n bytes. With kDecoder, runs of 3-byte characters (the
// slowest form to walk) go through the vector decoder a chunk at a time
// while it finds them clean.
template <bool kDecoder>
size_t walk(const uint8_t *s, size_t n) {
    size_t q = 0, retryAt = 0;
    while (q < n) {
        const uint8_t c = s[q];
        if (c < 0x80) {
            ++q;
            if (q < n && s[q] < 0x80) {
                while (q + 8 <= n) {
                    uint64_t x;
                    std::memcpy(&x, s + q, 8);
                    if (x & 0x8080808080808080u) break;
                    q += 8;
                }
                if (q < n && n >= 8 && q + 8 > n) {  // the last word, over bytes already seen
                    uint64_t x;
                    std::memcpy(&x, s + n - 8, 8);
                    if ((x & 0x8080808080808080u) == 0) q = n;
                }
            }
            continue;
        }
        if (c < 0xC2) break;
        if (c < 0xE0) {
            // Runs of two-byte letters (Cyrillic, Greek, Hebrew, Arabic).
            do {
                if (q + 2 > n || (s[q + 1] & 0xC0) != 0x80) return q;
                q += 2;
            } while (q < n && s[q] >= 0xC2 && s[q] < 0xE0);
            continue;
        }
        if (c < 0xF0) {
            if (kDecoder && decoded_run(s, n, q, retryAt)) continue;
            // Runs of three-byte characters (CJK, most other scripts).
            do {
                if (q + 3 > n) return q;
                const uint8_t lead = s[q];
                const uint8_t t = s[q + 1];
                if (((t | (s[q + 2] << 8)) & 0xC0C0) != 0x8080) return q;
                // No overlong form (E0 80..9F) and no surrogate (ED A0..BF).
                if ((lead == 0xE0 && t < 0xA0) || (lead == 0xED && t > 0x9F)) return q;
                q += 3;
            } while (q < n && (s[q] & 0xF0) == 0xE0);
            continue;
        }
        if (c < 0xF5) {
            if (q + 4 > n) break;
            const uint8_t t = s[q + 1];
            const uint8_t lo = c == 0xF0 ? 0x90 : 0x80;
            const uint8_t hi = c == 0xF4 ? 0x8F : 0xBF;
            if (t < lo || t > hi || (s[q + 2] & 0xC0) != 0x80 || (s[q + 3] & 0xC0) != 0x80) break;
            q += 4;
            continue;
        }
        break;
    }
    return q;
}

}  // namespace

size_t utf8_wellformed_walk(const uint8_t *s, size_t n) { return walk<false>(s, n); }

size_t utf8_wellformed_prefix(const uint8_t *s, size_t n) {
    const Kernels &k = kernels();
    if (k.utf8_valid_start != nullptr) {
        const size_t p = k.utf8_valid_start(s, n);
        return p + walk<false>(s + p, n - p);
    }
    return k.isa == Isa::scalar || k.isa == Isa::words ? walk<false>(s, n) : walk<true>(s, n);
}

size_t same_prefix(const char *a, const char *b, size_t n) {
    const auto *x = reinterpret_cast<const uint8_t *>(a), *y = reinterpret_cast<const uint8_t *>(b);
    const Kernels &k = kernels();
    size_t p = k.same_bytes != nullptr && n >= 64 ? k.same_bytes(x, y, n) : 0;
    for (; n - p >= 8; p += 8) {
        uint64_t a8, b8;
        std::memcpy(&a8, x + p, 8);
        std::memcpy(&b8, y + p, 8);
        if (a8 != b8) break;
    }
    if (p < n && n >= 8 && n - p < 8) {  // the last word, over bytes already found the same
        uint64_t a8, b8;
        std::memcpy(&a8, x + n - 8, 8);
        std::memcpy(&b8, y + n - 8, 8);
        if (a8 == b8) return n;
    }
    while (p < n && x[p] == y[p]) ++p;
    return p;
}

size_t string_length(const char *s) {
    const Kernels &k = kernels();
    return k.terminated_bytes != nullptr ? k.terminated_bytes(s) : std::strlen(s);
}

}  // namespace textconv::unicode
