// Whole strings between a registered charset and UTF-16, through the cached
// iconv converters. Conversion runs in passes: one iconv call over the rest
// of the source, a substitute in place of each rejected character, then a
// new pass after it. Output goes straight into the caller's buffer and never
// past the room the caller gives. Single-byte charsets (by their tables),
// the charsets of one- and two-byte characters (by what their converters
// said of each unit and cell) and well-formed UTF-8 (by the unicode core)
// take roads that give the passes' results without a converter call per
// string.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/engine.h"
#include "frame/registry.h"
#include "japanese/japanese.h"
#include "unicode/unicode.h"

namespace textconv::engine {

uint32_t terminatorOutsideConverter = 0;

int roadsState = 0;

// A race between two first uses reads the same answer.
bool read_roads() {
    const char *plain = getenv("TEXTCONV_PLAIN_ICONV");
    roadsState = plain != nullptr && strcmp(plain, "1") == 0 ? 2 : 1;
    return roadsState == 1;
}

void set_roads(bool on) { roadsState = on ? 1 : 2; }

namespace {

// The roads beside the passes, for both directions; false when none took
// the whole text, with `resume` where the passes begin.
bool encode_by_road(CharsetId charset, iconv_t cd, const uint16_t **source, char **destination,
                    uint32_t *length, int &result, PassStart &resume) {
    if (!roads_on()) return false;
    if (charset == CHARSET_UTF8) return encode_wellformed_utf16(source, destination, length, result);
    return encode_by_table(charset, cd, source, destination, length, result) ||
           encode_by_codes(charset, cd, source, destination, length, result, resume);
}

bool decode_by_road(CharsetId charset, iconv_t cd, const char **source, uint16_t **destination,
                    uint32_t *length, int &result, PassStart &resume) {
    if (!roads_on()) return false;
    if (charset == CHARSET_UTF8) return decode_wellformed_utf8(source, destination, length, result);
    return decode_by_table(charset, cd, source, destination, length, result) ||
           decode_by_cells(charset, cd, source, destination, length, result, resume);
}

void store_unit(char *p, uint16_t unit) { memcpy(p, &unit, 2); }

// Bytes of a 0-terminated string of 16-bit units, terminator included. The
// units may sit at any address.
size_t unit_string_bytes(const char *text) {
    if (reinterpret_cast<uintptr_t>(text) % 2 == 0)
        return 2 * kernels().terminated_units(reinterpret_cast<const uint16_t *>(text));
    size_t bytes = 0;
    while (unit_at(text, bytes / 2) != 0) bytes += 2;
    return bytes + 2;
}

// Whether the first unit of a pass's output is the converter's byte-order
// mark, to be removed. A UTF-8 source that begins with EF BB BF brings its
// own U+FEFF, which is text: the output then starts with the converter's
// mark only when it holds more leading U+FEFF units than the source has
// leading marks (a text that opens with two marks keeps both).
bool starts_with_converter_mark(CharsetId charset, const char *passSource, const char *output,
                                size_t written) {
    if (written < 2 || unit_at(output, 0) != kByteOrderMark) return false;
    if (charset != CHARSET_UTF8) return true;
    size_t sourceMarks = 0;  // byte by byte: nothing past the terminator is read
    for (const auto *s = reinterpret_cast<const unsigned char *>(passSource);
         s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF; s += 3)
        ++sourceMarks;
    size_t outputMarks = 0;
    while (outputMarks < written / 2 && unit_at(output, outputMarks) == kByteOrderMark) ++outputMarks;
    return outputMarks > sourceMarks;
}

// Converts a "?" unit at out; returns the bytes written (the converter's
// mark included), 0 when they do not fit in room.
size_t leading_unit_substitute(iconv_t cd, char *out, size_t room) {
    uint16_t question = '?';
    char *in = reinterpret_cast<char *>(&question);
    size_t inLeft = sizeof question, outLeft = room;
    char *at = out;
    if (iconv(cd, &in, &inLeft, &at, &outLeft) == kIconvFailed) return 0;
    return room - outLeft;
}

// A pass hands the converter the rest of the text a slice at a time: a
// rejected unit ends the call that meets it, and glibc's cost for that grows
// with the input the call was given, so a slice bounds what each "?" costs.
// Each pass starts with a short slice (rejected units come in clusters) and
// doubles it while the text converts, so that clean text takes few calls.
// A slice never ends between the two units of a pair. Returns whether the
// converter failed; in, out, outLeft and inLeft (of the last slice) are left
// where it stopped, as one call over the whole rest would leave them.
constexpr size_t kFirstSliceUnits = 128, kLongestSliceUnits = 16384;

bool convert_in_slices(iconv_t cd, char *&in, const uint16_t *end, char *&out, size_t &outLeft,
                       size_t &inLeft) {
    for (size_t longest = kFirstSliceUnits;; longest = longest < kLongestSliceUnits ? 2 * longest : longest) {
        const auto *from = reinterpret_cast<const uint16_t *>(in);
        size_t slice = static_cast<size_t>(end - from);
        if (slice > longest) {
            slice = longest;
            if (unit_at(from, slice - 1) >= 0xD800 && unit_at(from, slice - 1) <= 0xDBFF) --slice;
        }
        inLeft = 2 * slice;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed) return true;
        if (reinterpret_cast<const uint16_t *>(in) >= end) return false;
    }
}

// Where a conversion leaves the caller's pointers and length: written once,
// at the end.
template <class Source, class Destination>
int finish(Source **source, Source *at, Destination **destination, char *out, uint32_t *length,
           uint32_t bytes, int result) {
    *source = at;
    *destination = reinterpret_cast<Destination *>(out);
    *length = bytes;
    return result;
}

// ----------------------------------------------------------- UTF-16 to a charset

// One pass of the encoder over the rest of the text: how it ended, where it
// stopped in the source (`in`, the unit it rejected) and the output, the
// bytes it wrote, the room left and the bytes of the last slice not taken.
struct EncodePass {
    bool failed;
    int error;
    const uint16_t *in;
    uint32_t written;
    size_t outLeft;
    size_t inLeft;
};

EncodePass encode_pass(iconv_t cd, const uint16_t *from, const uint16_t *end, char *out, uint32_t room) {
    char *in = reinterpret_cast<char *>(const_cast<uint16_t *>(from));
    size_t outLeft = room, inLeft = 0;
    const bool failed = convert_in_slices(cd, in, end, out, outLeft, inLeft);
    return {failed,
            failed ? errno : 0,
            reinterpret_cast<const uint16_t *>(in),
            room - static_cast<uint32_t>(outLeft),
            outLeft,
            inLeft};
}

// The substitute: "?" in the target's own form. A 16-bit target takes a whole
// unit, so that the text after it stays aligned on its units.
struct Substitute {
    char bytes[2] = {'?', 0};
    size_t size = 1;

    explicit Substitute(CharsetId charset) {
        if (!is_unit_charset(charset)) return;
        const uint16_t hostUnit = '?';
        if (charset == CHARSET_UTF16) memcpy(bytes, &hostUnit, 2);
        if (charset == CHARSET_UTF16BE) bytes[0] = 0, bytes[1] = '?';
        size = 2;
    }
};

// Writes at out what stands for the rejected unit: its row-13 code where the
// library's table has one, else the substitute. Returns the bytes written, 0
// when they do not fit.
size_t place_for_rejected(iconv_t cd, CharsetId charset, uint16_t unit, bool atStart, const Substitute &sub,
                          char *out, size_t outLeft) {
    uint8_t row13[2];
    if (japanese::row13_code_of(charset, unit, row13)) {
        if (outLeft < 2) return 0;
        memcpy(out, row13, 2);
        return 2;
    }
    // A leading "?" goes through the converter, so that the mark it writes in
    // front of its first output stays in front.
    if (charset == CHARSET_UTF16 && atStart) return leading_unit_substitute(cd, out, outLeft);
    memcpy(out, sub.bytes, sub.size);
    return sub.size;
}

// ----------------------------------------------------------- a charset to UTF-16

// One pass of the decoder over the rest of the text, and how it ended:
// finished (the rest converted), rejected (a sequence it cannot read, with
// room for its substitute), markInTheWay (its mark took the terminator's
// room), or failed.
enum class DecodeOutcome : uint8_t { finished, rejected, markInTheWay, failed };

struct DecodePass {
    DecodeOutcome outcome;
    bool withheld;     // the terminator was kept out of the converter
    size_t consumed;   // source bytes the converter took
    size_t left;       // source bytes after them
    uint32_t written;  // bytes the converter wrote
    uint32_t kept;     // of them, text (the converter's mark removed)
};

DecodePass decode_pass(iconv_t cd, CharsetId charset, const char *from, const char *end, char *out,
                       uint32_t room) {
    const bool unitText = is_unit_charset(charset);
    const bool withheld = terminatorOutsideConverter != 0;
    const size_t rest = static_cast<size_t>(end - from);
    const size_t inBytes = withheld && rest > 0 ? rest - 1 : rest;
    char *in = const_cast<char *>(from);
    size_t inLeft = inBytes, outLeft = room;
    char *at = out;
    const bool failed = iconv(cd, &in, &inLeft, &at, &outLeft) == kIconvFailed;
    const int error = failed ? errno : 0;
    DecodePass pass{
        DecodeOutcome::failed, withheld, inBytes - inLeft, inLeft, room - static_cast<uint32_t>(outLeft), 0};
    const bool mark = starts_with_converter_mark(charset, from, out, pass.written);
    if (error == E2BIG && !withheld && mark) {
        pass.outcome = DecodeOutcome::markInTheWay;
        return pass;
    }
    // With the terminator withheld, 16-bit text ends on the lone first byte of
    // its terminating unit, byte text on a character boundary; text that ends
    // inside a character gives the substitutes it would give with the
    // terminator in place.
    const bool done = !failed || (error == EINVAL && withheld && inLeft <= (unitText ? 1u : 0u));
    const bool rejected = error == EILSEQ || (error == EINVAL && withheld && !done);
    if (!done && !rejected) return pass;
    pass.kept = mark ? pass.written - 2 : pass.written;
    // Room for what follows the kept text: the substitute, or the terminator
    // stored here. Only a pass whose mark stayed can lack it.
    const uint32_t need = rejected || withheld ? 2 : 0;
    if (room - pass.kept < need || (rejected && inLeft == 0)) return pass;
    if (mark) memmove_soc(out, out + 2, pass.kept);
    pass.outcome = rejected ? DecodeOutcome::rejected : DecodeOutcome::finished;
    return pass;
}

// A converter that puts a mark in front of its output may leave no room for
// the terminator in a buffer sized for the text alone. The pass runs once
// more (a converter that marks only its first output then fits); if the mark
// comes again, the terminator stays out of the converter from now on and is
// stored here. A UTF-8 source's own mark is text and proves nothing.
void note_mark_in_the_way(int &retries) {
    if (retries == 0) {
        retries = 1;
        return;
    }
    terminatorOutsideConverter = 1;
    retries = 0;
}

}  // namespace

int string_from_unicode_to_charset(CharsetId charset, const uint16_t **source, char **destination,
                                   uint32_t *length) {
    const uint16_t *text = *source;
    iconv_t cd = acquire_converter(&fromUnicodeConverters[charset], charsetConversion[charset].iconvName,
                                   Pivot::Source);
    if (!cd) {
        fprintf(stderr, "Cannot use iconv to convert from UTF-16 to %s (%u)\n",
                printable_charset_name(charset), static_cast<unsigned>(text[0]));
        return 0;
    }
    PassStart resume{text, *destination, 0};
    if (int result = 0; encode_by_road(charset, cd, source, destination, length, result, resume))
        return result;
    const uint16_t *const end = text + kernels().terminated_units(text);
    const Substitute substitute(charset);
    const auto *at = static_cast<const uint16_t *>(resume.in);
    const auto *passStart = static_cast<const uint16_t *>(resume.passIn != nullptr ? resume.passIn : at);
    char *out = resume.out;
    uint32_t room = *length - resume.before, total = resume.before, carried = resume.carried;
    for (;;) {
        const EncodePass pass = encode_pass(cd, at, end, out, room);
        if (!pass.failed)
            return finish(source, end, destination, out + pass.written, length, total + pass.written, 1);
        // A full destination, or no room left for the "?": fail without
        // another call, the pointers on this pass's start.
        const size_t placed = pass.error != EILSEQ || pass.outLeft < substitute.size || pass.inLeft < 2
                                  ? 0
                                  : place_for_rejected(cd, charset, pass.in[0], total + pass.written == 0,
                                                       substitute, out + pass.written, pass.outLeft);
        if (placed == 0) {
            // A converter that composes characters (Big5-HKSCS) may still hold
            // one; it must not surface at the start of the next call's text.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            return finish(source, passStart, destination, out - carried, length, carried + pass.written, 0);
        }
        at = passStart = pass.in + 1;
        carried = 0;
        out += pass.written + placed;
        total += pass.written + static_cast<uint32_t>(placed);
        room = static_cast<uint32_t>(pass.outLeft - placed);
    }
}

// A converter that reads one character as two units (Big5-HKSCS) and found
// room for the first only holds the second, which must not surface at the
// start of the next call's text: the converter is reset. A reset also makes
// it mark its next output again, which one ASCII character then takes, so
// that later calls see the converter as before.
void drop_held_unit(iconv_t cd, CharsetId charset) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const char ascii[2] = {'A', 0};  // a unit of either order in 16-bit text
    char *in = const_cast<char *>(ascii), scratch[8], *out = scratch;
    size_t inLeft = is_unit_charset(charset) ? 2 : 1, outLeft = sizeof scratch;
    iconv(cd, &in, &inLeft, &out, &outLeft);
}

int string_from_charset_to_unicode(CharsetId charset, const char **source, uint16_t **destination,
                                   uint32_t *length) {
    const char *text = *source;
    iconv_t cd =
        acquire_converter(&toUnicodeConverters[charset], charsetConversion[charset].iconvName, Pivot::Target);
    if (!cd) {
        fprintf(stderr, "Cannot use iconv to convert from %s (%u) to UTF-16\n",
                printable_charset_name(charset), static_cast<unsigned>(static_cast<unsigned char>(text[0])));
        return 0;
    }
    PassStart resume{text, reinterpret_cast<char *>(*destination), 0};
    if (int result = 0; decode_by_road(charset, cd, source, destination, length, result, resume))
        return result;
    const bool unitText = is_unit_charset(charset);
    const char *const end = text + (unitText ? unit_string_bytes(text) : strlen(text) + 1);
    // A rejected sequence is skipped by one byte, or one unit in 16-bit text
    // so that the rest stays aligned on its units.
    const size_t step = unitText ? 2 : 1;
    const auto *at = static_cast<const char *>(resume.in);
    char *out = resume.out;
    uint32_t room = *length - resume.before, total = resume.before;
    int retries = 0;
    for (;;) {
        const DecodePass pass = decode_pass(cd, charset, at, end, out, room);
        if (pass.outcome == DecodeOutcome::markInTheWay) {
            note_mark_in_the_way(retries);
            continue;
        }
        if (pass.outcome == DecodeOutcome::failed) {
            drop_held_unit(cd, charset);
            return finish(source, at, destination, out, length, pass.written, 0);
        }
        const char *stop = at + pass.consumed;
        if (pass.outcome == DecodeOutcome::finished) {
            // With the terminator withheld, the destination stays on the
            // terminator stored here, as the source does.
            if (pass.withheld) store_unit(out + pass.kept, 0);
            return finish(source, stop, destination, out + pass.kept, length,
                          total + pass.kept + (pass.withheld ? 2 : 0), 1);
        }
        // A row-13 code the converter lacks is read from the library's own
        // table; anything else becomes U+FFFD and a step of one.
        const uint16_t row13 =
            pass.left >= 2 ? japanese::row13_unit_of(charset, reinterpret_cast<const uint8_t *>(stop)) : 0;
        store_unit(out + pass.kept, row13 ? row13 : kReplacementCharacter);
        at = stop + (row13 ? 2 : pass.left < step ? pass.left : step);
        out += pass.kept + 2;
        room -= pass.kept + 2;
        total += pass.kept + 2;
    }
}

}  // namespace textconv::engine
