// The one driver loop of each transform. A kernel file supplies a Blocks
// type whose functions take a whole block of input when they can prove it
// simple and its output fits, and say so; everything else goes through the
// shared scalar steps, a stretch at a time, so results, counts and partial
// output are the scalar code's. Blocks types live in the kernel files'
// unnamed namespaces, so each instantiation belongs to its file and is built
// for that file's instruction set.
#pragma once

#include <cstdint>

#include "unicode/kernels.h"
#include "unicode/utf_scalar.h"

namespace textconv {

// Blocks::utf8(s, len, p, d, cap, w): converts one block at s[p] and
// advances p and w, or returns false; Blocks::kStretch: the input bytes the
// scalar steps take before the blocks are tried again.
template <class Blocks>
[[gnu::always_inline]] inline uint32_t utf8_to_utf16_loop(const uint8_t *s, uint32_t len, uint16_t *d,
                                                          uint32_t cap, uint32_t *written) {
    uint32_t p = 0, w = 0;
    while (p < len) {
        if (Blocks::utf8(s, len, p, d, cap, w)) continue;
        const uint32_t r = utf8_scalar_stretch(s, len, p, d, cap, w, Blocks::kStretch);
        if (r != kStepContinue) return r;
    }
    *written = w;
    return TEXTCONV_UTF_DONE;
}

// Blocks::utf16(s, len, r, d, cap, w): the same for UTF-16 (r in bytes).
template <class Blocks>
[[gnu::always_inline]] inline uint32_t utf16_to_utf8_loop(const uint16_t *s, uint32_t len, uint8_t *d,
                                                          uint32_t cap, uint32_t *written) {
    len &= ~1u;  // a stray odd byte is not part of any unit
    uint32_t r = 0, w = 0;
    while (r < len) {
        if (Blocks::utf16(s, len, r, d, cap, w)) continue;
        const uint32_t res = utf16_scalar_stretch(s, len, r, d, cap, w, Blocks::kStretch);
        if (res != kStepContinue) return res;
    }
    *written = w;
    return TEXTCONV_UTF_DONE;
}

// Blocks::latin1(s, len, p, d, w): converts the block of kLatin1Block bytes
// at s[p] (d has room for 2 * len bytes), or returns false to leave the rest
// to the scalar code.
template <class Blocks>
[[gnu::always_inline]] inline uint32_t latin1_to_utf8_loop(const uint8_t *s, uint32_t len, uint8_t *d) {
    uint32_t p = 0, w = 0;
    while (len - p >= Blocks::kLatin1Block && Blocks::latin1(s, len, p, d, w)) {
    }
    return w + latin1_to_utf8_scalar(s + p, len - p, d + w);
}

// The scalar version of a Latin-1 block whose bytes are not all ASCII.
[[gnu::always_inline]] inline void latin1_block_scalar(const uint8_t *s, uint32_t block, uint32_t &p,
                                                       uint8_t *d, uint32_t &w) {
    w += latin1_to_utf8_scalar(s + p, block, d + w);
    p += block;
}

}  // namespace textconv
