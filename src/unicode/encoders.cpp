// Direct encoders to UTF-8: a code point, a KOI8-R byte or string, a Latin-1
// string.
#include <array>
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

namespace {

// The UTF-8 of KOI8-R bytes 0x80..0xFF: its bytes, then their count.
struct Utf8Of {
    uint8_t bytes[3];
    uint8_t length;
};
constexpr auto kKoi8rUtf8 = [] {
    std::array<Utf8Of, 128> t{};
    for (size_t k = 0; k < 128; ++k) {
        const uint16_t u = koi8rToUnicodeTable[k];
        if (u < 0x800)
            t[k] = {{static_cast<uint8_t>(0xC0 | u >> 6), static_cast<uint8_t>(0x80 | (u & 0x3F)), 0}, 2};
        else
            t[k] = {{static_cast<uint8_t>(0xE0 | u >> 12), static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F)),
                     static_cast<uint8_t>(0x80 | (u & 0x3F))},
                    3};
    }
    return t;
}();

}  // namespace

int koi8r_to_utf8(const char *source, char *target, uint8_t *count) {
    const auto b = static_cast<uint8_t>(*source);
    if (b < 0x80) {
        *target = static_cast<char>(b);
        *count = 1;
        return 1;
    }
    const Utf8Of &e = kKoi8rUtf8[b - 0x80];
    std::memcpy(target, e.bytes, e.length);
    *count = e.length;
    return 1;
}

// One byte's UTF-8 from the table at out, all three bytes stored: the one
// past a 2-byte character is written over by what follows, the terminator
// at least. Returns the position after it.
inline uint8_t *koi8r_byte_to_utf8(uint8_t b, uint8_t *out) {
    if (b < 0x80) {
        *out = b;
        return out + 1;
    }
    const Utf8Of &e = kKoi8rUtf8[b - 0x80];
    std::memcpy(out, e.bytes, 3);
    return out + e.length;
}

int koi8r_string_to_utf8(const char *source, char *target, uint32_t *length) {
    const auto *in = reinterpret_cast<const uint8_t *>(source);
    auto *out = reinterpret_cast<uint8_t *>(target);
    // Blocks of letters by the vector code, where it has some, for text long
    // enough, 16 bytes by the table where it stops; the bytes it leaves past
    // its output are written over by what follows.
    if (const auto blocks = kernels().koi8r_to_utf8; blocks != nullptr && strnlen(source, 48) == 48) {
        const size_t n = string_length(source);
        size_t p = 0;
        for (;;) {
            size_t written = 0;
            p += blocks(in + p, n - p, out, &written);
            out += written;
            if (n - p < 48) break;
            for (const size_t stop = p + 16; p < stop; ++p) out = koi8r_byte_to_utf8(in[p], out);
        }
        in += p;
    }
    for (; *in != 0; ++in) out = koi8r_byte_to_utf8(*in, out);
    *out++ = 0;
    *length = static_cast<uint32_t>(out - reinterpret_cast<uint8_t *>(target));
    return 1;
}

int latin1_string_to_utf8(const char *source, char *target, uint32_t *length) {
    const uint32_t len = static_cast<uint32_t>(string_length(source));
    uint32_t n =
        latin1_to_utf8(reinterpret_cast<const uint8_t *>(source), len, reinterpret_cast<uint8_t *>(target));
    target[n] = '\0';
    *length = n + 1;
    return 1;
}

}  // namespace textconv::unicode
