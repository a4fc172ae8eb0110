// The scalar kernels: the reference every other kernel table is held to.
#include "unicode/kernels.h"
#include "unicode/utf_scalar.h"

namespace textconv {

// Counts units up to and including the zero terminator, so {'a','b',0} gives 3; a zero unit must
// exist or the scan runs past the buffer.
size_t terminated_units_scalar(const uint16_t *text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n + 1;
}

// Linear scan that stops at the first match; with n of 0 the loop never runs and the result is
// false.
bool holds_unit_scalar(const uint16_t *units, size_t n, uint16_t unit) {
    for (size_t k = 0; k < n; ++k)
        if (units[k] == unit) return true;
    return false;
}

// Writes nothing to the output buffer and reports 0.
size_t known_units_none(const uint16_t *, size_t, uint8_t *, const KnownUnitTable &) { return 0; }

// Each utf8_decode_step call advances p and w itself; any result other than kStepContinue ends the
// call through stopped with the positions reached so far.
CoderResult utf8_to_utf16_scalar(const uint8_t *src, uint32_t len, uint16_t *dst, uint32_t cap) {
    uint32_t p = 0, w = 0;
    while (p < len) {
        const uint32_t r = utf8_decode_step(src, len, p, dst, cap, w);
        if (r != kStepContinue) return stopped(r, p, w);
    }
    // Reached only after every input byte was consumed without a stop.
    return {CoderStatus::inputEmpty, p, w};
}

CoderResult utf16_to_utf8_scalar(const uint16_t *src, uint32_t len, uint8_t *dst, uint32_t cap) {
    len &= ~1u;  // a stray odd byte is not part of any unit
    // After the rounding above, a len of 7 becomes 6, so the loop ends on a whole unit.
    uint32_t r = 0, w = 0;
    while (r < len) {
        const uint32_t res = utf16_encode_step(src, len, r, dst, cap, w);
        if (res != kStepContinue) return stopped(res, r, w);
    }
    return {CoderStatus::inputEmpty, r, w};
}

// Bytes below 0x80 copy through; others take two bytes, so 0xE9 becomes 0xC0|3 = 0xC3 and
// 0x80|0x29 = 0xA9. Nothing checks capacity, so dst must hold up to 2*len bytes; the return is the
// count written.
uint32_t latin1_to_utf8_scalar(const uint8_t *src, uint32_t len, uint8_t *dst) {
    uint8_t *d = dst;
    for (uint32_t i = 0; i < len; ++i) {
        const uint8_t b = src[i];
        if (b < 0x80) {
            *d++ = b;
        } else {
            *d++ = static_cast<uint8_t>(0xC0 | (b >> 6));
            *d++ = static_cast<uint8_t>(0x80 | (b & 0x3F));
        }
    }
    return static_cast<uint32_t>(d - dst);
}

// Fills six function slots with the scalar routines above and leaves the remaining seven null.
const Kernels kScalarKernels = {Isa::scalar,
                                "scalar",
                                utf8_to_utf16_scalar,
                                utf16_to_utf8_scalar,
                                latin1_to_utf8_scalar,
                                terminated_units_scalar,
                                holds_unit_scalar,
                                known_units_none,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};

}  // namespace textconv
