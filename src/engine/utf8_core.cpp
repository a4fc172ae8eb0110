// UTF-8 and well-formed UTF-16 between each other by the unicode core
// instead of the converter: the converter's passes read each well-formed
// sequence as the core does and reject each byte that begins none (U+FFFD
// and a step of one), and the core keeps the passes' pointers and lengths,
// also when the room runs out (no character is cut). UTF-16 with a lone
// surrogate takes the passes, whose substitutes are the converter's.
#include <cstring>

#include "engine/engine.h"
#include "unicode/unicode.h"

namespace textconv::engine {
namespace {

// Whether none of the four units in w is a surrogate (top five bits 11011).
inline bool no_surrogate(uint64_t w) {
    constexpr uint64_t kLanes = 0x0001000100010001ull;
    const uint64_t x = (w & 0xF800 * kLanes) ^ 0xD800 * kLanes;  // 0 in a surrogate's lane
    return ((x - kLanes) & ~x & 0x8000 * kLanes) == 0;
}

// How many of the n units, from the start, a pass over eight units at a
// time finds free of surrogates.
size_t surrogate_free_prefix(const uint16_t *units, size_t n) {
    size_t k = 0;
    for (uint64_t a, b; n - k >= 8; k += 8) {
        std::memcpy(&a, units + k, 8);
        std::memcpy(&b, units + k + 4, 8);
        if (!no_surrogate(a) || !no_surrogate(b)) break;
    }
    return k;
}

// Whether the n units hold no surrogate without its partner.
bool paired_surrogates(const uint16_t *units, size_t n) {
    for (size_t k = 0; k < n;) {
        k += surrogate_free_prefix(units + k, n - k);
        for (const size_t stop = n - k > 8 ? k + 8 : n; k < stop; ++k) {
            const uint16_t u = units[k];
            if (u < 0xD800 || u > 0xDFFF) continue;
            if (u > 0xDBFF || k + 1 == n || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF) return false;
            ++k;
        }
    }
    return true;
}

// The first units of a text while none is a surrogate and each character
// fits the room: their UTF-8 at d, with the units read (r) and
// bytes written (w). True when that wrote the 0 unit's byte.
bool simple_units(const uint16_t *units, uint8_t *d, uint32_t room, uint32_t &r, uint32_t &w) {
    for (;; ++r) {
        const uint32_t u = units[r];
        if (u < 0x80) {
            if (room == w) return false;
            d[w++] = static_cast<uint8_t>(u);
            if (u == 0) {
                ++r;
                return true;
            }
            continue;
        }
        if (u - 0xD800 < 0x800) return false;
        if (u < 0x800) {
            if (room - w < 2) return false;
            d[w] = static_cast<uint8_t>(0xC0 | u >> 6);
            d[w + 1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            w += 2;
            continue;
        }
        if (room - w < 3) return false;
        d[w] = static_cast<uint8_t>(0xE0 | u >> 12);
        d[w + 1] = static_cast<uint8_t>(0x80 | (u >> 6 & 0x3F));
        d[w + 2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        w += 3;
    }
    return false;
}

}  // namespace

namespace {

// Where a decoding that succeeded leaves the caller's pointers and length:
// past the terminator, or on it while the terminator is kept away from the
// converter.
void succeed(const char **source, const uint8_t *terminator, uint16_t **destination, uint16_t *end,
             uint32_t *length, uint32_t bytes) {
    const size_t back = terminatorOutsideConverter != 0 ? 1 : 0;
    *source = reinterpret_cast<const char *>(terminator + 1 - back);
    *destination = end - back;
    *length = bytes;
}

// The well-formed run at s after a rejected byte: damaged text, whose next
// fault often comes within a few bytes, so they go by the byte walk first,
// at less cost than the vector check's set-up. A stop four bytes or more
// before the head's end is a fault, not the head's end cutting a character.
size_t run_after_fault(const uint8_t *s, size_t n) {
    const size_t head = n < 16 ? n : 16;
    const size_t q = unicode::utf8_wellformed_walk(s, head);
    if (head == n || q + 4 <= head) return q;
    return q + unicode::utf8_wellformed_prefix(s + q, n - q);
}

}  // namespace

// The passes of the converter, by the core: a pass takes the well-formed run
// from its start (with the terminator when the run reaches it), a byte that
// begins no well-formed sequence becomes U+FFFD, and the next pass starts
// after it. A failure leaves the pointers on the pass's start and the length
// at what that pass wrote.
bool decode_wellformed_utf8(const char **source, uint16_t **destination, uint32_t *length, int &result) {
    const auto *text = reinterpret_cast<const uint8_t *>(*source);
    const size_t n = std::strlen(*source);
    if (n >= UINT32_MAX) return false;
    uint16_t *out = *destination;
    uint32_t left = *length;
    for (size_t p = 0;;) {
        const size_t run =
            p == 0 ? unicode::utf8_wellformed_prefix(text, n) : run_after_fault(text + p, n - p);
        const bool last = p + run == n;
        const CoderResult r = utf8_to_utf16(text + p, static_cast<uint32_t>(run + (last ? 1 : 0)), out, left);
        if (r.status == CoderStatus::inputEmpty && last) {
            succeed(source, text + n, destination, out + r.written / 2, length, *length - left + r.written);
            result = 1;
            return true;
        }
        if (r.status != CoderStatus::inputEmpty || left - r.written < 2) {  // no room for the text or U+FFFD
            *source = reinterpret_cast<const char *>(text + p);
            *destination = out;
            *length = r.written;
            result = 0;
            return true;
        }
        out += r.written / 2;
        *out++ = kReplacementCharacter;
        left -= r.written + 2;
        p += run + 1;
    }
}

bool encode_wellformed_utf16(const uint16_t **source, char **destination, uint32_t *length, int &result) {
    const size_t count = kernels().terminated_units(*source);  // the 0 unit included
    // A text of up to 16 units is often done by plain steps, at less cost
    // than the kernels' set-up; they stop before any surrogate (no pair is
    // cut) and leave the rest to the kernels.
    auto *d = reinterpret_cast<uint8_t *>(*destination);
    uint32_t done = 0, w = 0;
    if (count <= 16 && simple_units(*source, d, *length, done, w)) {
        *length = w;
        result = 1;
        *source += done;
        *destination += w;
        return true;
    }
    const uint16_t *units = *source + done;
    const size_t rest = count - done;
    if (rest > UINT32_MAX / 2 || !paired_surrogates(units, rest - 1)) return false;
    const CoderResult r = utf16_to_utf8(units, static_cast<uint32_t>(2 * rest), d + w, *length - w);
    *length = w + r.written;
    result = r.status == CoderStatus::inputEmpty;
    if (!result) return true;
    *source += count;
    *destination += w + r.written;
    return true;
}

}  // namespace textconv::engine
