// The iconv engine over every CharsetId: whole strings both ways with varied
// rooms, single characters, KOI8-R, and server code pages. The output must
// stay in the room, be terminated whenever the call reports success, keep no
// converter byte-order mark, and agree with glibc iconv wherever the input is
// convertible as a whole. Where a road beside the converter's passes takes
// the text, the results are exactly those of the passes, at any room.
#include "fuzz_support.h"
#include "pass_model.h"

namespace {

bool unit_charset(CharsetId id) {
    return id == CHARSET_UTF16 || id == CHARSET_UTF16LE || id == CHARSET_UTF16BE;
}
bool has_converter(CharsetId id) {
    return id != CHARSET_NONE && id != CHARSET_UTF16LE && id != CHARSET_UTF16BE;
}
// Every unit becomes exactly one byte (or "?").
bool single_byte(CharsetId id) {
    return id == CHARSET_LATIN1 || id == CHARSET_KOI8R ||
           (id >= CHARSET_ISO8859_11 && id <= CHARSET_ISO8859_15) || id >= CHARSET_CP1250;
}
// The name glibc reads the library's own UTF-16 under.
const char *oracle_name(CharsetId id) {
    return id == CHARSET_UTF16 ? "UTF-16LE" : charsetConversion[id].iconvName;
}

// The charsets whose strings go by a road beside the converter's passes
// (byte tables, unit and cell memories, the unicode core).
bool has_road(CharsetId id) {
    return single_byte(id) || id == CHARSET_UTF8 || id == CHARSET_SJIS || id == CHARSET_EUCJP ||
           id == CHARSET_EUCKR || id == CHARSET_GBK || id == CHARSET_GB2312 || id == CHARSET_BIG5;
}

// What a string function did: result, bytes written (the length it gave),
// the pointers' moves, and the bytes at the destination's final place.
struct Outcome {
    int ok;
    uint32_t length;
    size_t sourceMoved, destinationMoved;
    std::string written;
    bool operator==(const Outcome &) const = default;
};

// The converter's passes with glibc, the engine's reference, as a string
// function's outcome: on failure the bytes of the failing pass.
Outcome passes(CharsetId id, bool decode, const std::string &source, uint32_t room) {
    const testsupport::Passes p = testsupport::converter_passes(oracle_name(id), decode, source, room);
    return {p.ok, p.length, p.sourceMoved, p.destinationMoved,
            p.ok ? p.output : p.output.substr(p.destinationMoved)};
}

void unicode_to_charset(CharsetId id, fuzz::Reader &in) {
    std::u16string text = fuzz::units_of(in.bytes(400));
    for (char16_t &u : text)
        if (u == 0) u = 0x20;
    std::u16string source = text + u'\0';
    std::optional<std::string> expected =
        has_converter(id) ? fuzz::iconv_convert(oracle_name(id), "UTF-16LE", fuzz::bytes_of(text))
                          : std::nullopt;
    size_t terminator = unit_charset(id) ? 2 : 1;
    uint32_t room = fuzz::pick_room(in, expected ? expected->size() + terminator : text.size() * 2 + 2);
    fuzz::Guarded target(room);
    const uint16_t *src = reinterpret_cast<const uint16_t *>(source.data());
    char *dst = target.data();
    uint32_t length = room;
    int ok = StringFromUnicodeToCharset(id, &src, &dst, &length);
    FUZZ_CHECK(target.intact());
    if (!has_converter(id)) {
        FUZZ_CHECK(ok == 0 && length == room && dst == target.data() && target.untouched_from(0));
        return;
    }
    if (has_road(id)) {
        const size_t moved = static_cast<size_t>(dst - target.data());
        const Outcome got{ok, length, 2 * size_t(src - reinterpret_cast<const uint16_t *>(source.data())),
                          moved, ok ? target.bytes(length) : std::string(dst, length)};
        FUZZ_CHECK(got == passes(id, false, fuzz::bytes_of(source), room));
    }
    if (!ok) {
        // Only a room too small for the whole text may fail.
        FUZZ_CHECK(!expected || expected->size() + terminator > room || id == CHARSET_UTF16);
        return;
    }
    FUZZ_CHECK(length <= room && dst == target.data() + length);
    FUZZ_CHECK(src == reinterpret_cast<const uint16_t *>(source.data()) + source.size());
    std::string out = target.bytes(length);
    if (unit_charset(id)) {
        FUZZ_CHECK(length >= 2 && length % 2 == 0 && out.substr(length - 2) == std::string(2, '\0'));
    } else {
        FUZZ_CHECK(length >= 1 && out.back() == '\0' && out.find('\0') == length - 1);
    }
    if (expected && id != CHARSET_UTF16) FUZZ_CHECK(out == *expected + '\0');
    if (id == CHARSET_UTF16) {
        // The text itself, a lone surrogate as a "?" unit, maybe after the
        // mark the converter writes in front of its first output.
        std::u16string want = text;
        for (size_t i = 0; i < want.size(); ++i) {
            bool high = want[i] >= 0xD800 && want[i] <= 0xDBFF, low = want[i] >= 0xDC00 && want[i] <= 0xDFFF;
            if (high && i + 1 < want.size() && want[i + 1] >= 0xDC00 && want[i + 1] <= 0xDFFF)
                ++i;
            else if (high || low)
                want[i] = u'?';
        }
        std::u16string got = fuzz::units_of(out);
        FUZZ_CHECK(got == want + u'\0' || got == u'\xFEFF' + want + u'\0');
    }
    if (single_byte(id)) {
        // One byte per unit; reading it back gives each unit or a "?".
        FUZZ_CHECK(length == text.size() + 1);
        std::optional<std::string> back =
            fuzz::iconv_convert("UTF-16LE", oracle_name(id), out.substr(0, length - 1));
        FUZZ_CHECK(back.has_value());
        std::u16string units = fuzz::units_of(*back);
        FUZZ_CHECK(units.size() == text.size());
        for (size_t i = 0; i < units.size(); ++i) FUZZ_CHECK(units[i] == text[i] || units[i] == u'?');
    }
}

void charset_to_unicode(CharsetId id, fuzz::Reader &in) {
    std::string source;
    if (unit_charset(id)) {
        std::u16string units = fuzz::units_of(in.bytes(400));
        for (char16_t &u : units)
            if (u == 0) u = 0x20;
        source = fuzz::bytes_of(units + u'\0');
    } else {
        source = fuzz::without_nul(in.bytes(400)) + '\0';
    }
    size_t textBytes = source.size() - (unit_charset(id) ? 2 : 1);
    std::optional<std::u16string> expected;
    if (has_converter(id))
        if (auto e = fuzz::iconv_convert("UTF-16LE", oracle_name(id), source.substr(0, textBytes)))
            expected = fuzz::units_of(*e);
    uint32_t room = fuzz::pick_room(in, expected ? expected->size() * 2 + 2 : textBytes * 2 + 2);
    fuzz::Guarded target(room);
    const char *src = source.data();
    uint16_t *dst = target.units();
    uint32_t length = room;
    int ok = StringFromCharsetToUnicode(id, &src, &dst, &length);
    FUZZ_CHECK(target.intact());
    if (!has_converter(id)) {
        FUZZ_CHECK(ok == 0 && length == room && dst == target.units() && src == source.data());
        FUZZ_CHECK(target.untouched_from(0));
        return;
    }
    if (has_road(id)) {
        const size_t moved = static_cast<size_t>(reinterpret_cast<char *>(dst) - target.data());
        const std::string written = ok ? target.bytes(length) : target.bytes(moved + length).substr(moved);
        const Outcome got{ok, length, size_t(src - source.data()), moved, written};
        const Outcome want = passes(id, true, source, room);
        const uint32_t numbers[] = {uint32_t(got.ok),
                                    got.length,
                                    uint32_t(got.sourceMoved),
                                    uint32_t(got.destinationMoved),
                                    uint32_t(want.ok),
                                    want.length,
                                    uint32_t(want.sourceMoved),
                                    uint32_t(want.destinationMoved),
                                    room};
        fuzz::trace("source", source);
        fuzz::trace("got/want ok length source destination, room", numbers, sizeof numbers);
        fuzz::trace("got", got.written);
        fuzz::trace("want", want.written);
        // Once a converter's marks have made the engine store terminators
        // itself, a success leaves both pointers on the terminator.
        Outcome withheld = want;
        withheld.sourceMoved -= want.ok ? 1 : 0;
        withheld.destinationMoved -= want.ok ? 2 : 0;
        FUZZ_CHECK(got == want || (want.ok && got == withheld));
    }
    if (!ok) {
        FUZZ_CHECK(!expected || expected->size() * 2 + 2 > room);
        return;
    }
    FUZZ_CHECK(length <= room && length >= 2 && length % 2 == 0);
    std::u16string out = fuzz::units_of(target.bytes(length));
    // Terminated once, at the end; the pointers end in the output and source.
    FUZZ_CHECK(out.back() == 0 && out.find(u'\0') == out.size() - 1);
    FUZZ_CHECK(reinterpret_cast<char *>(dst) >= target.data() + length - 2 &&
               reinterpret_cast<char *>(dst) <= target.data() + length);
    FUZZ_CHECK(src >= source.data() + textBytes && src <= source.data() + source.size());
    // No converter mark in front, except a UTF-8 text's own.
    const bool ownMark = id == CHARSET_UTF8 && source.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (!expected) return;
    if (ownMark || expected->empty() || (*expected)[0] != 0xFEFF) {
        FUZZ_CHECK(out == *expected + u'\0');
    } else {
        // Text that itself begins with U+FEFF looks like a converter mark:
        // it may go with the mark.
        FUZZ_CHECK(out == *expected + u'\0' || out == expected->substr(1) + u'\0');
    }
}

void unicode_to_char(CharsetId id, uint16_t unit) {
    fuzz::Guarded target(4);
    char *cursor = target.data();
    int ok = FromUnicodeToCharset(id, unit, &cursor);
    FUZZ_CHECK(target.intact());
    size_t advance = cursor - target.data();
    if (!ok) {
        FUZZ_CHECK(advance == 0 && target.untouched_from(0));
        return;
    }
    FUZZ_CHECK(has_converter(id) && advance <= 4 && target.untouched_from(advance));
    if (id == CHARSET_UTF16) return;
    std::optional<std::string> expected =
        fuzz::iconv_convert(oracle_name(id), "UTF-16LE", fuzz::bytes_of(std::u16string(1, unit)));
    // A row-13 character glibc lacks comes from the library's table.
    if (!expected && !fuzz::row13_code(id, unit).empty()) expected = fuzz::row13_code(id, unit);
    FUZZ_CHECK(expected && target.bytes(advance) == *expected);
}

void char_to_unicode(CharsetId id, fuzz::Reader &in) {
    // The string ends its block: no byte past the terminator may be offered.
    const size_t terminator = unit_charset(id) ? 2 : 1;
    std::string bytes = fuzz::without_nul(in.bytes(6)) + std::string(terminator, '\0');
    fuzz::Guarded exact(bytes.size());
    std::memcpy(exact.data(), bytes.data(), bytes.size());
    const char *cursor = exact.data();
    uint16_t unit = 0xAAAA;
    uint32_t length = 0xDEADBEEF;
    int ok;
    {
        fuzz::Fence fence(exact.data(), bytes.size());
        ok = FromCharsetToUnicode(id, &cursor, &unit, &length);
    }
    size_t advance = cursor - exact.data();
    FUZZ_CHECK(advance <= bytes.size());
    if (!ok) {
        FUZZ_CHECK(advance == 0 && unit == 0xAAAA);
        return;
    }
    FUZZ_CHECK(has_converter(id) && length == 2 && advance >= 1 && advance <= 4);
    // A character beyond the BMP cannot be one unit: once the converter has
    // written its mark, its high surrogate comes out alone (known, reported
    // in docs/RELIABILITY.md, fuzz/regressions/engine/pending); not checked
    // further until then.
    if (unit >= 0xD800 && unit <= 0xDBFF) return;
    // Big5-HKSCS has characters of two units (0x8862 is U+00CA U+0304): one
    // unit of them comes out. Known, reported with the above.
    if (unit_charset(id) || unit == 0xFFFD || id == CHARSET_BIG5HKSCS) return;
    // A row-13 code glibc lacks reads as the library's table says.
    if (advance == 2 && fuzz::row13_code(id, unit) == bytes.substr(0, 2)) return;
    // A whole character: glibc reads the same bytes as the same unit.
    std::optional<std::string> expected =
        fuzz::iconv_convert("UTF-16LE", oracle_name(id), bytes.substr(0, advance));
    FUZZ_CHECK(expected && expected->size() == 2 && fuzz::units_of(*expected)[0] == unit);
}

void koi8r(uint16_t unit, uint8_t byte) {
    char out[2] = {'\x55', '\x55'};
    char *cursor = out;
    std::optional<std::string> expected =
        fuzz::iconv_convert("KOI8-R", "UTF-16LE", fuzz::bytes_of(std::u16string(1, unit)));
    int ok = FromUnicodeToKOI8R(unit, &cursor);
    FUZZ_CHECK(ok == (expected ? 1 : 0));
    FUZZ_CHECK(cursor == out + ok && out[1] == '\x55');
    if (ok) FUZZ_CHECK(out[0] == (*expected)[0]);

    const char source[2] = {static_cast<char>(byte), 0};
    const char *in = source;
    uint16_t decoded = 0xAAAA;
    FUZZ_CHECK(FromKOI8RToUnicode(&in, &decoded) == 1 && in == source + 1);
    std::optional<std::string> back = fuzz::iconv_convert("UTF-16LE", "KOI8-R", std::string(1, source[0]));
    FUZZ_CHECK(back && fuzz::units_of(*back)[0] == decoded);
}

void server_code_page(CharsetId id, fuzz::Reader &in) {
    static const int32_t kCodePages[] = {874,  932,  936,  949, 950,   1250, 1251,
                                         1252, 1255, 1256, 0,   65001, 437,  -1};
    int32_t codePage = kCodePages[in.byte() % (sizeof kCodePages / sizeof kCodePages[0])];
    std::string source = fuzz::without_nul(in.bytes(300));
    uint32_t room = 1 + fuzz::pick_room(in, source.size() * 2);
    fuzz::Guarded target(room);
    uint32_t length = room;
    FUZZ_CHECK(StringFromServerCPToCharset(id, codePage, source.c_str(), target.data(), &length) == 1);
    FUZZ_CHECK(target.intact());
    FUZZ_CHECK(length >= 1 && length <= room);
    std::string out = target.bytes(length);
    if (unit_charset(id)) {
        FUZZ_CHECK(out.back() == '\0');
    } else {
        FUZZ_CHECK(out.back() == '\0' && out.find('\0') == length - 1);
    }

    // The same into the local encoding equals the charset form of it.
    fuzz::Guarded local(room);
    uint32_t localLength = room;
    FUZZ_CHECK(StringFromServerCPToLocal(codePage, source.c_str(), local.data(), &localLength) == 1);
    FUZZ_CHECK(local.intact());
    if (id == LocalEncoding()) FUZZ_CHECK(localLength == length && local.bytes(length) == out);
}

// Text mixing ASCII and the NEC row-13 characters (which glibc's Shift-JIS
// and EUC-JP lack) through Shift-JIS or EUC-JP and back, as strings and one
// character at a time: every character comes back.
void row13_round_trip(fuzz::Reader &in) {
    const CharsetId id = in.byte() % 2 ? CHARSET_SJIS : CHARSET_EUCJP;
    std::u16string text;
    for (uint8_t b : in.bytes(120)) {
        const uint16_t cell = MS_Sun_extension_table[b % 94];
        text += b >= 0x80 && cell != 0xFFFF ? char16_t(cell) : char16_t('A' + b % 26);
    }
    const std::u16string source = text + u'\0';
    fuzz::Guarded bytes(3 * source.size() + 1);
    const auto *from = reinterpret_cast<const uint16_t *>(source.data());
    char *into = bytes.data();
    uint32_t length = static_cast<uint32_t>(bytes.room());
    FUZZ_CHECK(StringFromUnicodeToCharset(id, &from, &into, &length) == 1 && bytes.intact());
    const std::string encoded = bytes.bytes(length);
    FUZZ_CHECK(encoded.find('?') == std::string::npos && encoded.back() == '\0');
    fuzz::Guarded units(2 * source.size() + 2);
    const char *read = encoded.data();
    uint16_t *out = units.units();
    length = static_cast<uint32_t>(units.room());
    FUZZ_CHECK(StringFromCharsetToUnicode(id, &read, &out, &length) == 1 && units.intact());
    FUZZ_CHECK(fuzz::units_of(units.bytes(length)) == source);
    read = encoded.data();
    for (char16_t expected : text) {
        uint16_t unit = 0;
        uint32_t count = 0;
        FUZZ_CHECK(FromCharsetToUnicode(id, &read, &unit, &count) == 1 && unit == expected);
        char one[4], *at = one;
        FUZZ_CHECK(FromUnicodeToCharset(id, expected, &at) == 1 && at - one <= 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    uint8_t op = in.byte();
    CharsetId id = in.byte() % CHARSET_COUNT;
    switch (op % 7) {
        case 6:
            row13_round_trip(in);
            break;
        case 0:
            unicode_to_charset(id, in);
            break;
        case 1:
            charset_to_unicode(id, in);
            break;
        case 2:
            while (!in.empty()) unicode_to_char(id, in.u16());
            break;
        case 3:
            while (!in.empty()) char_to_unicode(id, in);
            break;
        case 4:
            while (!in.empty()) koi8r(in.u16(), in.byte());
            break;
        default:
            server_code_page(id, in);
            break;
    }
    return 0;
}
