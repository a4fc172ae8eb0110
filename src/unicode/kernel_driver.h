// The one driver loop of each kernel. A kernel file supplies a Blocks type
// whose functions take a whole block of input when they can prove it simple
// and its output fits, and say so; everything else goes through the shared
// scalar steps, a stretch at a time, so results, counts and partial output
// are the scalar code's. Blocks types and every helper of a kernel file
// live in the file's unnamed namespace, so each instantiation belongs to its
// file and is built for that file's instruction set: an inline helper shared
// between files could be linked in another file's build (an AVX2 copy
// called on a CPU without AVX2).
//
// A Blocks type has:
//   utf8(s, len, p, d, cap, w)   converts the UTF-8 block at s[p] (or
//                                several), advancing p and w, or returns
//                                false to have the scalar steps take the
//                                next stretch from p (p and w may have
//                                advanced over blocks it did take);
//   utf16(s, len, r, d, cap, w)  the same for UTF-16 (r in bytes);
//   latin1(s, len, p, d, w)      the Latin-1 block of kLatin1Block bytes at
//                                s[p] (d has room for 2 * len bytes), or
//                                false to leave the rest to the scalar code;
//   holds_zero(p)                whether the aligned block of kScanUnits
//                                units at p holds a 0 unit;
//   holds(p, unit)               whether the kSearchUnits units at p hold it;
//   kStretch                     input bytes the scalar steps take before
//                                the blocks are tried again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unicode/kernels.h"
#include "unicode/utf_scalar.h"

namespace textconv {

template <class Blocks>
CoderResult utf8_to_utf16_loop(const uint8_t *s, uint32_t len, uint16_t *d, uint32_t cap) {
    uint32_t p = 0, w = 0;
    while (p < len) {
        if (Blocks::utf8(s, len, p, d, cap, w)) continue;
        const uint32_t r = utf8_scalar_stretch(s, len, p, d, cap, w, Blocks::kStretch);
        if (r != kStepContinue) return stopped(r, p, w);
    }
    return {CoderStatus::inputEmpty, p, w};
}

template <class Blocks>
CoderResult utf16_to_utf8_loop(const uint16_t *s, uint32_t len, uint8_t *d, uint32_t cap) {
    len &= ~1u;  // a stray odd byte is not part of any unit
    uint32_t r = 0, w = 0;
    while (r < len) {
        if (Blocks::utf16(s, len, r, d, cap, w)) continue;
        const uint32_t res = utf16_scalar_stretch(s, len, r, d, cap, w, Blocks::kStretch);
        if (res != kStepContinue) return stopped(res, r, w);
    }
    return {CoderStatus::inputEmpty, r, w};
}

template <class Blocks>
uint32_t latin1_to_utf8_loop(const uint8_t *s, uint32_t len, uint8_t *d) {
    uint32_t p = 0, w = 0;
    while (len - p >= Blocks::kLatin1Block && Blocks::latin1(s, len, p, d, w)) {
    }
    return w + latin1_to_utf8_scalar(s + p, len - p, d + w);
}

// Aligned blocks of one vector or word, so no read leaves the block that
// holds the terminator, and every read begins within the string (memory
// checkers accept such a partly valid load); never another page. Hence no
// address sanitizing (Blocks::holds_zero is marked so too, to be inlined
// here).
template <class Blocks>
__attribute__((no_sanitize("address"))) size_t terminated_units_loop(const uint16_t *text) {
    constexpr uintptr_t kBlockBytes = 2 * Blocks::kScanUnits;
    const uint16_t *p = text;
    for (; reinterpret_cast<uintptr_t>(p) % kBlockBytes != 0; ++p)
        if (*p == 0) return static_cast<size_t>(p - text) + 1;
    while (!Blocks::holds_zero(p)) p += Blocks::kScanUnits;
    while (*p != 0) ++p;
    return static_cast<size_t>(p - text) + 1;
}

template <class Blocks>
bool holds_unit_loop(const uint16_t *units, size_t n, uint16_t unit) {
    size_t k = 0;
    for (; n - k >= Blocks::kSearchUnits; k += Blocks::kSearchUnits)
        if (Blocks::holds(units + k, unit)) return true;
    return holds_unit_scalar(units + k, n - k, unit);
}

// The unit of the well-formed 2- or 3-byte sequence at s[p] (n bytes in
// all) and its length, or length 0. A template of the Blocks type, so that
// each kernel file has its own copy.
struct SequenceUnit {
    uint32_t unit;
    uint32_t length;
};
template <class Blocks>
inline SequenceUnit two_or_three_byte_unit(const uint8_t *s, size_t n, size_t p) {
    const uint8_t b = s[p];
    if (b < 0xC2 || b > 0xEF || n - p < 2 || (s[p + 1] & 0xC0) != 0x80) return {0, 0};
    const uint32_t second = s[p + 1] & 0x3Fu;
    if (b < 0xE0) return {(b & 0x1Fu) << 6 | second, 2};
    if (n - p < 3 || (s[p + 2] & 0xC0) != 0x80 || (b == 0xE0 && second < 0x20) ||
        (b == 0xED && second >= 0x20))
        return {0, 0};  // cut short, overlong, a surrogate
    return {(b & 0x0Fu) << 12 | second << 6 | (s[p + 2] & 0x3Fu), 3};
}

// What a direct road takes from 2-byte sequences: their lead bytes (kLead
// and kLead + 1) and the byte of each unit, -1 where it stops. In each
// file's unnamed namespace, as the Blocks types.
namespace {
struct Latin1Page {
    static constexpr uint8_t kLead = 0xC2;
    static int byte_of(uint32_t unit) { return latin1_direct_byte(unit); }
};
struct Koi8rPage {
    static constexpr uint8_t kLead = 0xD0;
    static int byte_of(uint32_t unit) { return koi8r_direct_byte(unit); }
};
}  // namespace

// The bytes of UTF-8 in a single-byte charset (see
// Kernels::utf8_latin1_start): 32 bytes of ASCII copied by
// Blocks::ascii32(s, d), else blocks of 16 bytes by
// Blocks::direct_blocks<Page>(s, n, d, p, w), which takes the blocks from p
// it proves to hold only ASCII and the page's 2-byte sequences while 32
// bytes are left (what it stores past its output it puts back) and says
// whether it took any, and the byte walk, 16 bytes at a time, where they
// cannot.
template <class Blocks, class Page>
DirectStart utf8_direct_loop(const uint8_t *s, size_t n, uint8_t *d, const uint32_t *noByte) {
    size_t p = 0, w = 0;
    bool substituted = false;
    while (p < n) {
        while (n - p >= 32) {
            if (Blocks::ascii32(s + p, d + w)) {
                p += 32;
                w += 32;
            } else if (!Blocks::template direct_blocks<Page>(s, n, d, p, w)) {
                break;
            }
        }
        for (const size_t stop = n - p > 16 ? p + 16 : n; p < stop;) {
            if (s[p] < 0x80) {
                d[w++] = s[p++];
                continue;
            }
            const SequenceUnit c = two_or_three_byte_unit<Blocks>(s, n, p);
            const int byte = c.length == 2 ? Page::byte_of(c.unit) : -1;
            const bool without =
                byte < 0 && c.length != 0 && noByte != nullptr && (noByte[c.unit / 32] >> (c.unit % 32) & 1);
            if (byte < 0 && !without) return {p, w, substituted};
            d[w++] = without ? '?' : static_cast<uint8_t>(byte);
            substituted |= without;
            p += c.length;
        }
    }
    return {p, w, substituted};
}

// The table of a Blocks type.
template <class Blocks>
constexpr Kernels kernel_table(Isa isa, const char *name,
                               size_t (*known_units)(const uint16_t *, size_t, uint8_t *,
                                                     const KnownUnitTable &),
                               size_t (*utf8_valid_start)(const uint8_t *, size_t) = nullptr,
                               size_t (*same_bytes)(const uint8_t *, const uint8_t *, size_t) = nullptr,
                               size_t (*terminated_bytes)(const char *) = nullptr,
                               decltype(Kernels::utf8_latin1_start) utf8_latin1_start = nullptr,
                               decltype(Kernels::koi8r_to_utf8) koi8r_to_utf8 = nullptr,
                               decltype(Kernels::utf8_koi8r_start) utf8_koi8r_start = nullptr) {
    return {isa,
            name,
            utf8_to_utf16_loop<Blocks>,
            utf16_to_utf8_loop<Blocks>,
            latin1_to_utf8_loop<Blocks>,
            terminated_units_loop<Blocks>,
            holds_unit_loop<Blocks>,
            known_units,
            nullptr,
            utf8_valid_start,
            same_bytes,
            terminated_bytes,
            utf8_latin1_start,
            utf8_koi8r_start,
            koi8r_to_utf8};
}

// Where a block-by-block UTF-8 check that found every byte before p right
// (each checked with the bytes before it) may hand over: at the start of
// the last character before p, since the byte that would show it cut short
// is p's own, or at p when that character is ASCII. Checked text has at
// most three continuation bytes in a row.
inline size_t checked_utf8_boundary(const uint8_t *s, size_t p) {
    if (p == 0 || s[p - 1] < 0x80) return p;
    size_t q = p - 1;
    while (q > 0 && (s[q] & 0xC0) == 0x80) --q;
    return q;
}

// Blocks of plain ASCII, for the instruction sets whose kernels take only
// that: Ops supplies kWidth (input bytes a block) and
//   widen(s, d)       kWidth ASCII bytes to units, or false (nothing written);
//   narrow(s, d)      kWidth / 2 ASCII units to bytes, or false;
//   copy(s, d)        kWidth ASCII bytes copied, or false;
// and holds_zero, holds, kScanUnits and kSearchUnits as above.
template <class Ops>
struct AsciiBlocks : Ops {
    static constexpr uint32_t kWidth = Ops::kWidth;
    static constexpr uint32_t kStretch = kWidth;
    static constexpr uint32_t kLatin1Block = kWidth;

    static bool utf8(const uint8_t *s, uint32_t len, uint32_t &p, uint16_t *d, uint32_t cap, uint32_t &w) {
        if (len - p < kWidth || cap - w < 2 * kWidth || !Ops::widen(s + p, d + w / 2)) return false;
        p += kWidth;
        w += 2 * kWidth;
        return true;
    }

    static bool utf16(const uint16_t *s, uint32_t len, uint32_t &r, uint8_t *d, uint32_t cap, uint32_t &w) {
        if (len - r < kWidth || cap - w < kWidth / 2 || !Ops::narrow(s + r / 2, d + w)) return false;
        r += kWidth;
        w += kWidth / 2;
        return true;
    }

    // A block that is not all ASCII goes through the scalar code.
    static bool latin1(const uint8_t *s, uint32_t, uint32_t &p, uint8_t *d, uint32_t &w) {
        w += Ops::copy(s + p, d + w) ? kWidth : latin1_to_utf8_scalar(s + p, kWidth, d + w);
        p += kWidth;
        return true;
    }
};

}  // namespace textconv
