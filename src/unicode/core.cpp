// UTF-8 <-> UTF-16 for the layers above: counted buffers, strings, single
// characters and lists, over the dispatched kernels.
#include <cstring>

#include "textconv.h"
#include "unicode/kernels.h"
#include "unicode/unicode.h"
#include "unicode/utf_scalar.h"

using namespace textconv;

namespace {

const uint8_t *bytes(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

size_t units_before_terminator(const uint16_t *s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// A list decoded in one pass: each NUL becomes the 0 unit after its string.
// This equals decoding string by string unless a string ends inside a
// sequence, whose cut bytes then give U+FFFD instead of failing the list; so
// the pass counts only when its output holds no U+FFFD. (Text with real
// U+FFFD in it takes the string-by-string road, to the same result.)
bool decode_list_whole(const uint8_t *in, uint32_t len, uint16_t *out, uint32_t size, uint32_t &written) {
    const CoderResult whole = utf8_to_utf16(in, len, out, size);
    if (whole.status != CoderStatus::inputEmpty) return false;
    const uint32_t w = whole.written;
    if (kernels().holds_unit(out, w / 2, kReplacementCharacter)) return false;
    written = w;
    if (len > 0 && in[len - 1] != 0) {  // the last string's 0 unit
        out[w / 2] = 0;
        written += 2;
    }
    return true;
}

// The start of a 0-terminated string while it holds ASCII and well-formed
// 2- and 3-byte characters whose units fit the room: their units at d, with
// the bytes read (p) and units written (w). True when that reached the
// terminator, its 0 unit included.
bool simple_start(const uint8_t *s, uint16_t *d, uint32_t room, uint32_t &p, uint32_t &w) {
    for (; room - w > 0; ++w) {
        const uint32_t c = s[p];
        if (c < 0x80) {
            d[w] = static_cast<uint16_t>(c);
            if (c == 0) {
                ++w;
                return true;
            }
            ++p;
            continue;
        }
        const uint32_t t = s[p + 1];  // readable: c is no NUL
        if ((t & 0xC0) != 0x80) return false;
        if (c - 0xC2 < 0x1E) {
            d[w] = static_cast<uint16_t>((c & 0x1F) << 6 | (t & 0x3F));
            p += 2;
            continue;
        }
        const uint32_t u = s[p + 2];  // readable: t is no NUL
        if ((c & 0xF0) != 0xE0 || (u & 0xC0) != 0x80 || (c == 0xE0 && t < 0xA0) || (c == 0xED && t > 0x9F))
            return false;
        d[w] = static_cast<uint16_t>((c & 0x0F) << 12 | (t & 0x3F) << 6 | (u & 0x3F));
        p += 3;
    }
    return false;
}

}  // namespace

namespace textconv::unicode {

CoderResult convert_utf8_to_utf16(const char *source, uint32_t sourceLength, uint16_t *target,
                                  uint32_t targetCapacity) {
    return utf8_to_utf16(bytes(source), sourceLength, target, targetCapacity);
}

CoderResult convert_utf16_to_utf8(const uint16_t *source, uint32_t sourceLength, char *target,
                                  uint32_t targetCapacity) {
    return utf16_to_utf8(source, sourceLength, reinterpret_cast<uint8_t *>(target), targetCapacity);
}

// The text is decoded without its terminator, so a sequence cut short by the
// NUL is incomplete (never completed by the NUL or by bytes beyond it), and
// the 0 unit is written only when it fits.
int utf8_string_to_utf16(const char *source, uint16_t *target, uint32_t *length) {
    const uint32_t capacity = *length;
    // A string of under 16 bytes is often done by the first steps alone, at
    // less cost than the kernels' set-up; what they leave goes to the
    // kernels (characters decode independently), as a longer text does.
    uint32_t done = 0, units = 0;
    if (strnlen(source, 16) < 16 && simple_start(bytes(source), target, capacity / 2, done, units)) {
        *length = 2 * units;
        return 1;
    }
    const uint32_t n = static_cast<uint32_t>(string_length(source + done));
    const CoderResult r = utf8_to_utf16(bytes(source) + done, n, target + units, capacity - 2 * units);
    const uint32_t w = r.written + 2 * units;
    if (r.status != CoderStatus::inputEmpty || capacity - w < 2) {
        *length = 0;
        return 0;
    }
    target[w / 2] = 0;
    *length = w + 2;
    return 1;
}

int utf16_string_to_utf8(const uint16_t *source, char *target, uint32_t *length) {
    const uint32_t units = static_cast<uint32_t>(units_before_terminator(source)) + 1;
    const CoderResult r = utf16_to_utf8(source, units * 2, reinterpret_cast<uint8_t *>(target), *length);
    *length = r.status == CoderStatus::inputEmpty ? r.written : 0;
    return r.status == CoderStatus::inputEmpty;
}

// One character: the lead byte and the trailing bytes it announces. The
// bytes are looked at one by one and never past a NUL: a NUL inside the
// sequence cuts it short (failure, the cursor stops on the NUL); any other
// byte that is not a trailing byte makes the lead byte illegal on its own (one
// U+FFFD, the cursor moves past the lead byte only).
int utf8_char_to_utf16(const char **cursor, uint16_t *target, uint32_t *written) {
    const uint8_t *s = bytes(*cursor);
    const uint32_t n = static_cast<uint32_t>(utf8TrailingByteCount[s[0]]) + 1;
    for (uint32_t k = 1; k < n; ++k) {
        if ((s[k] & 0xC0) == 0x80) continue;
        if (s[k] == 0) {
            *cursor += k;
            return 0;
        }
        *cursor += 1;
        target[0] = kReplacementCharacter;
        *written = 2;
        return 1;
    }
    *cursor += n;
    const CoderResult r = utf8_to_utf16_scalar(s, n, target, 4);
    if (r.status != CoderStatus::inputEmpty) return 0;
    *written = r.written;
    return 1;
}

int utf16_unit_to_utf8(uint32_t unit, char **cursor) {
    const uint16_t u = static_cast<uint16_t>(unit);
    *cursor += utf16_to_utf8_scalar(&u, 2, reinterpret_cast<uint8_t *>(*cursor), 6).written;
    return 1;
}

int utf8_list_to_utf16(char **list, uint32_t *length) {
    const uint32_t len = *length;
    const uint8_t *in = bytes(*list);
    // Each byte gives at most one unit; a last string without its NUL still
    // gets its 0 unit, which needs 2 bytes more.
    const bool openEnd = len > 0 && in[len - 1] != 0;
    if (len > (UINT32_MAX - 2) / 2) return 0;
    const uint32_t size = 2 * len + (openEnd ? 2 : 0);
    auto *out = static_cast<uint16_t *>(HostMalloc(size, 1));
    if (out == nullptr) return 0;
    uint32_t i = 0, o = 0;
    if (decode_list_whole(in, len, out, size, o)) i = len;
    while (i < len) {
        const void *nul = std::memchr(in + i, 0, len - i);
        const uint32_t end = nul ? static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - in) : len;
        const CoderResult r = utf8_to_utf16(in + i, end - i, out + o / 2, size - o);
        if (r.status != CoderStatus::inputEmpty) {
            HostFree(out);
            return 0;
        }
        o += r.written;
        out[o / 2] = 0;
        o += 2;
        i = end + 1;
    }
    *list = reinterpret_cast<char *>(out);
    *length = o;
    return 1;
}

}  // namespace textconv::unicode
