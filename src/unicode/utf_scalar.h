// The scalar UTF-8 <-> UTF-16 steps. The reference loops and the vector fast
// paths share them, so every input the fast paths do not take whole is
// handled by exactly this code.
#pragma once

#include <cstdint>

#include "textconv.h"
#include "unicode/utf_tables.h"

namespace textconv {

// Outcome of one step: go on, or stop with a result code.
inline constexpr uint32_t kStepContinue = 0xFFFFFFFFu;

// The record of a coder that stopped with a step's result code (or ran out of
// input: TEXTCONV_UTF_DONE), and the exported result code of a record.
constexpr CoderResult stopped(uint32_t code, uint32_t read, uint32_t written) {
    return {code == TEXTCONV_UTF_TARGET_FULL         ? CoderStatus::outputFull
            : code == TEXTCONV_UTF_SOURCE_INCOMPLETE ? CoderStatus::incomplete
                                                     : CoderStatus::inputEmpty,
            read, written};
}
constexpr uint32_t result_code(CoderStatus status) {
    return status == CoderStatus::outputFull   ? TEXTCONV_UTF_TARGET_FULL
           : status == CoderStatus::incomplete ? TEXTCONV_UTF_SOURCE_INCOMPLETE
                                               : TEXTCONV_UTF_DONE;
}

// One unit into dst and the source moved on by `bytes`, or a full target.
[[gnu::always_inline]] inline uint32_t put_unit(uint16_t *dst, uint32_t cap, uint32_t &w, uint32_t unit,
                                                uint32_t &p, uint32_t bytes) {
    if (cap - w < 2) return TEXTCONV_UTF_TARGET_FULL;
    dst[w / 2] = static_cast<uint16_t>(unit);
    w += 2;
    p += bytes;
    return kStepContinue;
}

// The general road of the decoder: any lead byte above 0x7F with its t
// announced trailing bytes, of which avail are there.
[[gnu::always_inline]] inline uint32_t utf8_decode_general(const uint8_t *src, uint32_t &p, uint16_t *dst,
                                                           uint32_t cap, uint32_t &w, uint32_t t,
                                                           uint32_t avail) {
    // A trailing byte must look like one (10xxxxxx). Check those that are
    // there first: a sequence broken by another byte is illegal at once (one
    // U+FFFD, resume right after the lead byte); one that only runs past the
    // end is incomplete.
    const uint32_t seen = t < avail ? t : avail;
    for (uint32_t k = 1; k <= seen; ++k)
        if ((src[p + k] & 0xC0) != 0x80) return put_unit(dst, cap, w, kReplacementCharacter, p, 1);
    if (t > avail) return TEXTCONV_UTF_SOURCE_INCOMPLETE;

    uint32_t v = src[p];
    for (uint32_t k = 1; k <= t; ++k) v = (v << 6) + src[p + k];
    v -= utf8OffsetByLength[t];
    // Overlong, a surrogate, or out of the form's range: the trailing bytes
    // are decoded again on their own.
    if (v < utf8MinimumByLength[t] || v > utf8MaximumByLength[t] || (v >= 0xD800 && v <= 0xDFFF))
        return put_unit(dst, cap, w, kReplacementCharacter, p, 1);
    // Beyond Unicode: the whole sequence is consumed.
    if (v <= 0xFFFF || v > 0x10FFFF)
        return put_unit(dst, cap, w, v <= 0xFFFF ? v : kReplacementCharacter, p, t + 1);
    if (cap - w < 4) return TEXTCONV_UTF_TARGET_FULL;
    v -= 0x10000;
    dst[w / 2] = static_cast<uint16_t>(0xD800 + (v >> 10));
    dst[w / 2 + 1] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
    w += 4;
    p += t + 1;
    return kStepContinue;
}

// Decodes the sequence at src[p] (p < len) into dst, advancing p and w (bytes
// written; w never exceeds cap, and cap may be odd). Returns kStepContinue,
// TEXTCONV_UTF_SOURCE_INCOMPLETE or TEXTCONV_UTF_TARGET_FULL.
[[gnu::always_inline]] inline uint32_t utf8_decode_step(const uint8_t *src, uint32_t len, uint32_t &p,
                                                        uint16_t *dst, uint32_t cap, uint32_t &w) {
    const uint32_t lead = src[p];
    if (lead < 0x80) return put_unit(dst, cap, w, lead, p, 1);  // the common case
    const uint32_t t = static_cast<uint32_t>(utf8TrailingByteCount[lead]);
    const uint32_t avail = len - p - 1;  // bytes after the lead
    // Well-formed 2- and 3-byte sequences, the bulk of non-ASCII text, take a
    // short road to the same outcome; everything else the general one.
    if (t == 1 && avail >= 1 && lead >= 0xC2 && (src[p + 1] & 0xC0) == 0x80)
        return put_unit(dst, cap, w, ((lead & 0x1F) << 6) | (src[p + 1] & 0x3F), p, 2);
    if (t == 2 && avail >= 2 && (src[p + 1] & 0xC0) == 0x80 && (src[p + 2] & 0xC0) == 0x80) {
        const uint32_t v = ((lead & 0x0F) << 12) | ((src[p + 1] & 0x3F) << 6) | (src[p + 2] & 0x3F);
        if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) return put_unit(dst, cap, w, v, p, 3);
    }
    return utf8_decode_general(src, p, dst, cap, w, t, avail);
}

// Encodes the unit (or pair) at src[r / 2] (r < len, in bytes) into dst.
[[gnu::always_inline]] inline uint32_t utf16_encode_step(const uint16_t *src, uint32_t len, uint32_t &r,
                                                         uint8_t *dst, uint32_t cap, uint32_t &w) {
    uint32_t u = src[r / 2];
    if (u < 0x80) {
        if (cap == w) return TEXTCONV_UTF_TARGET_FULL;
        dst[w++] = static_cast<uint8_t>(u);
        r += 2;
        return kStepContinue;
    }
    uint32_t after = r + 2;  // the source moves on only when the character fits
    if (u >= 0xD800 && u <= 0xDBFF && after < len) {
        const uint32_t low = src[after / 2];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            after += 2;
            u = ((u - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
        }
    }
    const uint32_t n = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    if (n > cap - w) return TEXTCONV_UTF_TARGET_FULL;  // w never exceeds cap
    r = after;
    uint8_t *out = dst + w;
    w += n;
    for (uint32_t i = n - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        u >>= 6;
    }
    out[0] = static_cast<uint8_t>(u | utf8LeadByteMark[n]);
    return kStepContinue;
}

// Scalar steps over at least `bytes` of input (or up to its end).
[[gnu::always_inline]] inline uint32_t utf8_scalar_stretch(const uint8_t *s, uint32_t len, uint32_t &p,
                                                           uint16_t *d, uint32_t cap, uint32_t &w,
                                                           uint32_t bytes) {
    const uint32_t stop = len - p > bytes ? p + bytes : len;
    while (p < stop) {
        uint32_t r = utf8_decode_step(s, len, p, d, cap, w);
        if (r != kStepContinue) return r;
    }
    return kStepContinue;
}

[[gnu::always_inline]] inline uint32_t utf16_scalar_stretch(const uint16_t *s, uint32_t len, uint32_t &r,
                                                            uint8_t *d, uint32_t cap, uint32_t &w,
                                                            uint32_t bytes) {
    const uint32_t stop = len - r > bytes ? r + bytes : len;
    while (r < stop) {
        uint32_t res = utf16_encode_step(s, len, r, d, cap, w);
        if (res != kStepContinue) return res;
    }
    return kStepContinue;
}

}  // namespace textconv
