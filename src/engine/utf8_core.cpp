// Well-formed UTF-8 and UTF-16 between each other by the unicode core
// instead of the converter: on such text the converter's passes give the
// core's bytes (one pass, nothing rejected), and the core keeps the
// passes' pointers and lengths, also when the room runs out (no character is
// cut). Text that is not well formed takes the passes, whose substitutes
// are the converter's.
#include <cstring>

#include "engine/engine.h"
#include "unicode/unicode.h"

namespace textconv::engine {
namespace {

// Whether the n units hold no surrogate without its partner.
bool paired_surrogates(const uint16_t *units, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const uint16_t u = units[k];
        if (u < 0xD800 || u > 0xDFFF) continue;
        if (u > 0xDBFF || k + 1 == n || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF) return false;
        ++k;
    }
    return true;
}

}  // namespace

bool decode_wellformed_utf8(const char **source, uint16_t **destination, uint32_t *length, int &result) {
    const auto *text = reinterpret_cast<const uint8_t *>(*source);
    const size_t n = std::strlen(*source);
    if (n >= UINT32_MAX || unicode::utf8_wellformed_prefix(text, n) != n) return false;
    const CoderResult r = utf8_to_utf16(text, static_cast<uint32_t>(n + 1), *destination, *length);
    *length = r.written;
    result = r.status == CoderStatus::inputEmpty;
    if (!result) return true;  // the pointers stay on the text's start
    // With the terminator kept away from the converter, the pointers stay on
    // the terminator.
    const size_t back = terminatorOutsideConverter != 0 ? 1 : 0;
    *source += n + 1 - back;
    *destination += r.written / 2 - back;
    return true;
}

bool encode_wellformed_utf16(const uint16_t **source, char **destination, uint32_t *length, int &result) {
    const uint16_t *units = *source;
    const size_t count = kernels().terminated_units(units);  // the 0 unit included
    if (count > UINT32_MAX / 2 || !paired_surrogates(units, count - 1)) return false;
    const CoderResult r = utf16_to_utf8(units, static_cast<uint32_t>(2 * count),
                                        reinterpret_cast<uint8_t *>(*destination), *length);
    *length = r.written;
    result = r.status == CoderStatus::inputEmpty;
    if (!result) return true;
    *source += count;
    *destination += r.written;
    return true;
}

}  // namespace textconv::engine
