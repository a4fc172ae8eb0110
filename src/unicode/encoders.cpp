// Direct encoders to UTF-8: a code point, a KOI8-R byte, a Latin-1 string.
#include <cstring>

#include "textconv.h"
#include "unicode/kernels.h"
#include "unicode/koi8r_table.h"
#include "unicode/unicode.h"
#include "unicode/utf_tables.h"

using namespace textconv;

namespace textconv::unicode {

int ucs4_to_utf8(uint32_t value, char *target, uint8_t *count) {
    uint8_t n;
    if (value <= 0x7F) {
        n = 1;
    } else if (value <= 0x7FF) {
        n = 2;
    } else if (value <= 0xFFFF) {
        n = 3;
    } else if (value <= 0x1FFFFF) {
        n = 4;
    } else if (value <= 0x3FFFFFF) {
        n = 5;
    } else if (value <= 0x7FFFFFFF) {
        n = 6;
    } else {
        return 0;
    }
    auto *out = reinterpret_cast<uint8_t *>(target);
    for (uint8_t i = n - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
        value >>= 6;
    }
    out[0] = static_cast<uint8_t>(value | utf8LeadByteMark[n]);
    *count = n;
    return 1;
}

int koi8r_to_utf8(const char *source, char *target, uint8_t *count) {
    uint8_t b = static_cast<uint8_t>(*source);
    if (b < 0x80) {
        *target = static_cast<char>(b);
        *count = 1;
        return 1;
    }
    return ucs4_to_utf8(koi8rToUnicodeTable[b - 0x80], target, count);
}

int latin1_string_to_utf8(const char *source, char *target, uint32_t *length) {
    const uint32_t len = static_cast<uint32_t>(std::strlen(source));
    uint32_t n =
        latin1_to_utf8(reinterpret_cast<const uint8_t *>(source), len, reinterpret_cast<uint8_t *>(target));
    target[n] = '\0';
    *length = n + 1;
    return 1;
}

}  // namespace textconv::unicode
