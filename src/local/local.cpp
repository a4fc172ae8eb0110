// Text in the local encoding to and from UTF-16 and UTF-8.
#include "local/local.h"

#include <cstring>

#include "engine/engine.h"
#include "japanese/japanese.h"
#include "locale/locale.h"
#include "textconv.h"
#include "unicode/unicode.h"

using namespace textconv;

namespace {

// Whether UTF-8 of n bytes ends in a sequence cut short. Every byte that is
// not a trailing byte starts a sequence, and no sequence is longer than 6
// bytes, so the last such byte among the last 6 decides it: only trailing
// bytes follow it, so the decoder finds it incomplete exactly when it
// announces more of them than there are.
bool ends_cut_short(const uint8_t *s, size_t n) {
    for (size_t k = n; k > 0 && n - k < 6; --k)
        if ((s[k - 1] & 0xC0) != 0x80) return static_cast<size_t>(utf8TrailingByteCount[s[k - 1]]) > n - k;
    return false;
}

// Units of one sequence through `convert`; "?" for each it refuses.
template <class Convert>
inline int sequence_to_local(const uint8_t *s, uint32_t n, uint32_t &p, char *&out, Convert convert) {
    uint16_t units[2];
    uint32_t written = 0;
    utf8_decode_step(s, n, p, units, sizeof units, written);
    int result = 1;
    for (uint32_t k = 0; k < written / 2; ++k) {
        // A surrogate pair goes over as two separate units.
        if (!convert(units[k], &out)) {
            *out++ = '?';
            result = 0;
        }
    }
    return result;
}

// Text is decoded in chunks of at most this many bytes (as many units, 2 KiB
// of stack): long enough that the vector decoder works on whole blocks.
constexpr uint32_t kChunk = 1024;

// Where a chunk from p may end so that it decodes on its own exactly as
// within the whole text: at the end, or just after an ASCII byte (a sequence
// of its own, which breaks any sequence it falls into). 0 when the next
// kChunk bytes hold no ASCII byte.
uint32_t chunk_end(const uint8_t *s, uint32_t n, uint32_t p) {
    if (n - p <= kChunk) return n;
    for (uint32_t i = p + kChunk; i > p; --i)
        if (s[i - 1] < 0x80) return i;
    return 0;
}

// The units of n bytes of UTF-8 made of whole sequences, at most kChunk, to
// units: the bytes written. Text shorter than the vector decoder's
// smallest block goes a step at a time, as it would there, without the
// dispatch and the block checks.
uint32_t decode_whole(const uint8_t *s, uint32_t n, uint16_t *units) {
    if (n >= 16) return utf8_to_utf16(s, n, units, 2 * kChunk).written;
    uint32_t p = 0, written = 0;
    utf8_scalar_stretch(s, n, p, units, 2 * kChunk, written, n);
    return written;
}

// The units of one sequence from s[p] through the engine's memory.
int next_sequence_to_local(CharsetId charset, const uint8_t *s, uint32_t n, uint32_t &p, char *&out) {
    return sequence_to_local(s, n, p, out, [charset](uint16_t unit, char **cursor) {
        return engine::remembered_unit_to_charset(charset, unit, cursor);
    });
}

// UTF-8 known to be complete into a single- or double-byte charset: decoded
// by the UTF core in chunks into a buffer on the stack, then the units
// through the engine's memory (units_to_single_byte or units_to_double_byte);
// units it does not know yet go to the converter.
int utf8_through_units(CharsetId charset, const uint8_t *s, uint32_t n, char *&out,
                       char *(*units_to_bytes)(CharsetId, const uint16_t *, uint32_t, char *, int &)) {
    int result = 1;
    uint16_t units[kChunk];
    uint32_t p = 0;
    while (p < n) {
        const uint32_t end = chunk_end(s, n, p);
        if (end == 0) {
            for (const uint32_t stop = p + kChunk; p < stop;)
                result &= next_sequence_to_local(charset, s, n, p, out);
            continue;
        }
        const uint32_t written = decode_whole(s + p, end - p, units);
        out = units_to_bytes(charset, units, written / 2, out, result);
        p = end;
    }
    return result;
}

// The direct road of the kernels into a local charset, where they have one:
// the kernel, the byte it writes for each unit of a 2-byte sequence and the
// last such unit.
struct DirectRoad {
    decltype(Kernels::utf8_latin1_start) start;
    int (*expected)(uint32_t unit);
    uint32_t last;
};
DirectRoad direct_road(CharsetId local) {
    const Kernels &k = kernels();
    if (local == CHARSET_LATIN1) return {k.utf8_latin1_start, latin1_direct_byte, 0xFF};
    if (local == CHARSET_KOI8R) return {k.utf8_koi8r_start, koi8r_direct_byte, 0x451};
    return {nullptr, nullptr, 0};
}

// UTF-8 into a charset whose converter gives the units of a direct road
// their bytes (noByte: the units it has none for): what the road takes
// straight to bytes, each other character as the table gives it.
int utf8_to_single_byte_directly(decltype(Kernels::utf8_latin1_start) direct, CharsetId charset,
                                 const uint32_t *noByte, const uint8_t *s, uint32_t n, char *&out) {
    int result = 1;
    for (uint32_t p = 0; p < n;) {
        const DirectStart run = direct(s + p, n - p, reinterpret_cast<uint8_t *>(out), noByte);
        p += static_cast<uint32_t>(run.read);
        out += run.written;
        result &= !run.substituted;
        if (p < n) result &= next_sequence_to_local(charset, s, n, p, out);
    }
    return result;
}

// Any other charset: every unit to the converter, or to the engine's memory
// of what it said.
int utf8_to_any(CharsetId charset, const uint8_t *s, uint32_t n, char *&out) {
    int result = 1;
    uint32_t p = 0;
    while (p < n) {
        result &= sequence_to_local(s, n, p, out, [charset](uint16_t unit, char **cursor) {
            return engine::remembered_unit_to_charset(charset, unit, cursor);
        });
    }
    return result;
}

}  // namespace

namespace textconv::local {

int unicode_string_to_local(const uint16_t *source, char *target, uint32_t *length) {
    const uint16_t *from = source;
    char *into = target;
    return engine::string_from_unicode_to_charset(locale::local_encoding(), &from, &into, length);
}

int local_string_to_unicode(const char *source, uint16_t *target, uint32_t *length) {
    const char *from = source;
    uint16_t *into = target;
    return engine::string_from_charset_to_unicode(locale::local_encoding(), &from, &into, length);
}

int unit_to_local(uint32_t unit, char **cursor) {
    return engine::remembered_unit_to_charset(locale::local_encoding(), unit, cursor);
}

int local_char_to_unit(const char **cursor, uint16_t *target, uint32_t *count) {
    return engine::char_to_unicode(locale::local_encoding(), cursor, target, count);
}

int utf8_to_local(const char *source, char *target, uint32_t *length) {
    const CharsetId local = locale::local_encoding();
    const size_t n = unicode::string_length(source);
    if (local == CHARSET_UTF8) {
        // Copied as it stands, valid or not.
        std::memcpy(target, source, n + 1);
        *length = static_cast<uint32_t>(n + 1);
        return 1;
    }
    // Up to 4 bytes a unit, one unit a byte at most: longer text would
    // overflow the 32-bit length. A text that ends cut short is refused before
    // anything is written or any converter opened.
    const auto *s = reinterpret_cast<const uint8_t *>(source);
    if (n > (UINT32_MAX - 1) / 4 || ends_cut_short(s, n)) return 0;
    char *out = target;
    const auto count = static_cast<uint32_t>(n);
    const DirectRoad road = direct_road(local);
    const uint32_t *noByte =
        road.start != nullptr ? engine::direct_road_no_byte(local, road.expected, road.last) : nullptr;
    const int result =
        noByte != nullptr       ? utf8_to_single_byte_directly(road.start, local, noByte, s, count, out)
        : is_single_byte(local) ? utf8_through_units(local, s, count, out, engine::units_to_single_byte)
        : is_double_byte(local) ? utf8_through_units(local, s, count, out, engine::units_to_double_byte)
                                : utf8_to_any(local, s, count, out);
    *out++ = '\0';
    *length = static_cast<uint32_t>(out - target);
    return result;
}

namespace {

// EUC-JP to UTF-8 character by character; 0 on a character it cannot read
// (partial output, no NUL, length untouched).
int eucjp_to_utf8(const char *source, char *target, uint32_t *length) {
    const char *in = source;
    char *out = target;
    while (*in) {
        uint8_t count = 0;
        const uint32_t used = japanese::eucjp_char_to_utf8(in, out, &count);
        if (used == 0) return 0;
        in += used;
        out += count;
    }
    *out++ = '\0';
    *length = static_cast<uint32_t>(out - target);
    return 1;
}

// Any other local encoding, through UTF-16. Every failure here leaves the
// empty string; a target too small is told apart by a length of 0.
int any_to_utf8(const char *source, char *target, uint32_t *length) {
    const uint32_t capacity = *length;
    if (capacity == 0) return 1;  // not even the NUL fits: length stays 0
    const uint64_t scratchBytes = 2 * (static_cast<uint64_t>(std::strlen(source)) + 1);
    uint16_t *units = scratchBytes <= UINT32_MAX
                          ? static_cast<uint16_t *>(HostMalloc(static_cast<uint32_t>(scratchBytes), 1))
                          : nullptr;
    uint32_t size = static_cast<uint32_t>(scratchBytes);
    if (!units || !local_string_to_unicode(source, units, &size)) {
        if (units) HostFree(units);
        *target = '\0';
        *length = 1;
        return 1;
    }
    uint32_t n = capacity;
    unicode::utf16_string_to_utf8(units, target, &n);
    HostFree(units);
    if (n == 0) *target = '\0';
    *length = n;
    return 1;
}

}  // namespace

int local_to_utf8(const char *source, char *target, uint32_t *length) {
    switch (locale::local_encoding()) {
        case CHARSET_LATIN1:
            return unicode::latin1_string_to_utf8(source, target,
                                                  length);  // the same bytes, by the vector code
        case CHARSET_EUCJP:
            return eucjp_to_utf8(source, target, length);
        case CHARSET_KOI8R:
            return unicode::koi8r_string_to_utf8(source, target, length);
        case CHARSET_UTF8: {
            const size_t n = unicode::string_length(source);
            std::memcpy(target, source, n + 1);
            *length = static_cast<uint32_t>(n + 1);
            return 1;
        }
        default:
            return any_to_utf8(source, target, length);
    }
}

}  // namespace textconv::local
