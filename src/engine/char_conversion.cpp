// One character at a time between a registered charset (or KOI8-R) and one
// UTF-16 unit. Each function converts into a small static buffer of its own,
// which bounds the character, then copies the result out; none allocates.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include "engine/engine.h"
#include "frame/registry.h"
#include "japanese/japanese.h"

namespace textconv::engine {
namespace {

constexpr size_t kLongestCharacter = 4;

char fromUnicodeCharBuffer[4];
char toUnicodeCharBuffer[4];
char koi8rCharBuffer[1];
char koi8rUnicodeBuffer[4];

constexpr char kKoi8rName[] = "KOI8-R";

// The most bytes a trial may offer the converter: four, or fewer when the
// string's terminator (a NUL byte, or a 0 unit in 16-bit text) comes first.
// No byte past the terminator is ever handed over.
size_t longest_trial(CharsetId charset, const char *start) {
    const size_t step = is_unit_charset(charset) ? 2 : 1;
    size_t bytes = 0;
    while (bytes < kLongestCharacter) {
        bytes += step;
        if (step == 1 ? start[bytes - 1] == 0 : unit_at(start, bytes / 2 - 1) == 0) break;
    }
    return bytes;
}

// The unit a converter delivered in `units` units of output, skipping a
// leading byte-order mark when a unit follows it. Only units written by this
// call are looked at: the buffer keeps earlier calls' output behind them.
uint16_t delivered_unit(const char *buffer, size_t units) {
    const uint16_t first = unit_at(buffer, 0);
    return first == kByteOrderMark && units >= 2 ? unit_at(buffer, 1) : first;
}

}  // namespace

int unit_to_charset(CharsetId charset, uint32_t unit, char **destination) {
    const uint16_t u = static_cast<uint16_t>(unit);
    iconv_t cd = acquire_converter(&fromUnicodeConverters[charset], charsetConversion[charset].iconvName,
                                   Pivot::Source);
    if (!cd) {
        fprintf(stderr, "Cannot use iconv to convert from UTF-16 to %s (%u)\n",
                printable_charset_name(charset), static_cast<unsigned>(u));
        return 0;
    }
    char *in = const_cast<char *>(reinterpret_cast<const char *>(&u));
    size_t inLeft = 2;
    char *out = fromUnicodeCharBuffer;
    size_t outLeft = sizeof fromUnicodeCharBuffer;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed) {
        // A row-13 character the converter lacks: the library's own table.
        uint8_t row13[2];
        if (errno != EILSEQ || !japanese::row13_code_of(charset, u, row13)) return 0;
        *(*destination)++ = static_cast<char>(row13[0]);
        *(*destination)++ = static_cast<char>(row13[1]);
        return 1;
    }
    // A converter that composes characters (Big5-HKSCS) holds a unit that a
    // combining mark might follow: the character is this call's, so flush it.
    if (out == fromUnicodeCharBuffer && iconv(cd, nullptr, nullptr, &out, &outLeft) == kIconvFailed) return 0;
    // Bytes as written, a target's byte-order mark included.
    for (const char *p = fromUnicodeCharBuffer; p != out; ++p) *(*destination)++ = *p;
    return 1;
}

namespace {

// The character through the converter: trials of 1 to 4 bytes. Kept out
// of line, so that a character the tables know pays no set-up for it.
[[gnu::noinline]] int char_by_trials(CharsetId charset, iconv_t cd, const char **source,
                                     uint16_t *destination, uint32_t *length) {
    const char *start = *source;
    // Trials of 1 to 4 bytes: an incomplete character asks for one more.
    // Output and input positions carry over between trials, so a mark the
    // converter wrote in an earlier trial stays in front of the character.
    // A character still incomplete when the window reaches the terminator
    // is rejected like any other bad sequence.
    const size_t longest = longest_trial(charset, start);
    char *in = const_cast<char *>(start);
    char *out = toUnicodeCharBuffer;
    size_t outLeft = sizeof toUnicodeCharBuffer;
    for (size_t trial = 1;; ++trial) {
        size_t inLeft = trial - static_cast<size_t>(in - start);
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed) {
            const int error = errno;
            if (error == EILSEQ || (error == EINVAL && trial == longest && longest < kLongestCharacter)) {
                // A row-13 code the converter lacks comes from the library's
                // own table; anything else is U+FFFD and one byte (one unit
                // in 16-bit text).
                const uint16_t row13 =
                    error == EILSEQ ? japanese::row13_unit_of(charset, reinterpret_cast<const uint8_t *>(in))
                                    : 0;
                *source = in + (row13 ? 2 : is_unit_charset(charset) ? 2 : 1);
                *destination = row13 ? row13 : kReplacementCharacter;
                *length = 2;
                return 1;
            }
            if (error != EINVAL || trial == kLongestCharacter) {
                if (error == E2BIG) drop_held_unit(cd, charset);  // two units, no room for both
                return 0;
            }
            continue;
        }
        const size_t units = static_cast<size_t>(out - toUnicodeCharBuffer) / 2;
        // Success with no unit written: the converter took the bytes so far
        // as a byte-order mark of its input. The character follows them.
        if (units == 0) {
            if (trial == longest) return 0;
            continue;
        }
        // A mark alone is the character itself (a UTF-8 source's own EF BB
        // BF, for one); a mark with a unit behind it is the converter's.
        *destination = delivered_unit(toUnicodeCharBuffer, units);
        *length = 2;
        *source = in;
        return 1;
    }
}

}  // namespace

namespace {

// The character through the open converter: its tables, else its trials.
[[gnu::noinline]] int char_through_converter(CharsetId charset, const char **source, uint16_t *destination,
                                             uint32_t *length, bool roads) {
    iconv_t cd =
        acquire_converter(&toUnicodeConverters[charset], charsetConversion[charset].iconvName, Pivot::Target);
    if (!cd) {
        fprintf(stderr, "Cannot use iconv to convert from %s (%u) to UTF-16\n",
                printable_charset_name(charset), static_cast<unsigned>(static_cast<unsigned char>(**source)));
        return 0;
    }
    if (roads && (decode_char_by_table(charset, cd, source, destination, length) ||
                  decode_char_by_cells(charset, cd, source, destination, length)))
        return 1;
    return char_by_trials(charset, cd, source, destination, length);
}

}  // namespace

int char_to_unicode(CharsetId charset, const char **source, uint16_t *destination, uint32_t *length) {
    // An answer the tables already hold needs no converter at hand (while
    // the roads are on: the converter's trials stay the reference).
    const bool roads = roads_on();
    if (roads &&
        (is_single_byte(charset)
             ? decode_char_by_known_table(charset, source, destination, length)
             : is_double_byte(charset) && decode_char_by_known_cells(charset, source, destination, length)))
        return 1;
    return char_through_converter(charset, source, destination, length, roads);
}

int unit_to_koi8r(uint32_t unit, char **destination) {
    const uint16_t u = static_cast<uint16_t>(unit);
    iconv_t cd = acquire_converter(&unicodeToKoi8rConverter, kKoi8rName, Pivot::Source);
    if (!cd) return 0;
    char *in = const_cast<char *>(reinterpret_cast<const char *>(&u));
    size_t inLeft = 2;
    char *out = koi8rCharBuffer;
    size_t outLeft = sizeof koi8rCharBuffer;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed || outLeft != 0) return 0;
    *(*destination)++ = koi8rCharBuffer[0];
    return 1;
}

int koi8r_to_unit(const char **source, uint16_t *destination) {
    const char *start = *source;
    iconv_t cd = acquire_converter(&koi8rToUnicodeConverter, kKoi8rName, Pivot::Target);
    if (!cd) {
        fprintf(stderr, "Cannot use iconv to convert from koi8r (%u) to UTF-16\n",
                static_cast<unsigned>(static_cast<unsigned char>(start[0])));
        return 0;
    }
    char *in = const_cast<char *>(start);
    size_t inLeft = 1;
    char *out = koi8rUnicodeBuffer;
    size_t outLeft = sizeof koi8rUnicodeBuffer;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed) return 0;
    const size_t units = static_cast<size_t>(out - koi8rUnicodeBuffer) / 2;
    if (units == 0) return 0;
    *destination = delivered_unit(koi8rUnicodeBuffer, units);
    *source = start + 1;
    return 1;
}

}  // namespace textconv::engine
