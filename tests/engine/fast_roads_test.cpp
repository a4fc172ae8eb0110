// The roads that do not call the converter for each string (single-byte
// text by a table, well-formed UTF-8 and UTF-16 by the unicode core) against
// a model of the converter's passes with glibc iconv: one call over the rest
// of the text, U+FFFD and a new pass after each byte it rejects; a full room
// fails with the pointers on the pass's start and the length at what that
// pass wrote. Random text, every room up to the need and a little beyond.
#include <random>

#include "engine/engine.h"
#include "engine_checks.h"
#include "frame/registry.h"
#include "frame/units.h"
#include "pass_model.h"
#include "test_support.h"

using namespace enginetest;

namespace {

// The converter's passes over text and its terminator, to UTF-16 and back.
Outcome decode_passes(const char *iconvName, const std::string &text, uint32_t room) {
    const testsupport::Passes p = testsupport::converter_passes(iconvName, true, text + '\0', room);
    return {p.ok, p.output, p.length, p.sourceMoved, p.destinationMoved, true};
}
Outcome encode_passes(const char *iconvName, const std::u16string &units, uint32_t room) {
    const testsupport::Passes p = testsupport::converter_passes(iconvName, false, bytes_of(z(units)), room);
    return {p.ok, p.output, p.length, p.sourceMoved, p.destinationMoved, true};
}

void expect_same(const Outcome &got, const Outcome &want, uint32_t room) {
    ASSERT_EQ(got.result, want.result) << "room " << room;
    ASSERT_EQ(got.length, want.length) << "room " << room;
    ASSERT_EQ(got.sourceMoved, want.sourceMoved) << "room " << room;
    ASSERT_EQ(got.destinationMoved, want.destinationMoved) << "room " << room;
    ASSERT_EQ(got.output, want.output) << "room " << room;
    ASSERT_TRUE(got.guardIntact);
}

// The text at the end of an allocation of exactly its size, terminator
// included, so that a sanitizer sees any read past it.
Outcome exact_to_unicode(CharsetId charset, const std::string &text) {
    const std::vector<char> exact(text.c_str(), text.c_str() + text.size() + 1);
    std::vector<uint16_t> out(text.size() + 8);
    const char *from = exact.data();
    uint16_t *to = out.data();
    uint32_t length = uint32_t(2 * out.size());
    const int result = StringFromCharsetToUnicode(charset, &from, &to, &length);
    return {result,
            std::string(reinterpret_cast<const char *>(out.data()), result ? length : 0),
            length,
            size_t(from - exact.data()),
            size_t(reinterpret_cast<char *>(to) - reinterpret_cast<char *>(out.data())),
            true};
}

// Mostly ASCII, so that runs of it meet the terminator.
std::string random_bytes(std::mt19937 &rng, size_t n) {
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(rng() % 10 < 7 ? 0x20 + rng() % 0x5F : 1 + rng() % 255);
    return s;
}

}  // namespace

TEST(EngineByteTable, EverySingleByteCharsetAgainstItsPasses) {
    std::mt19937 rng(2024);
    for (CharsetId charset = CHARSET_LATIN1; charset < CHARSET_COUNT; ++charset) {
        const char *name = charsetConversion[charset].iconvName;
        const bool singleByte = charset == CHARSET_LATIN1 || charset == CHARSET_KOI8R ||
                                (charset >= CHARSET_ISO8859_11 && charset != CHARSET_EUCKR);
        if (!singleByte) continue;
        SCOPED_TRACE(name);
        std::string every;  // every byte, twice, then random text
        for (int b = 1; b < 256; ++b) every += {char(b), char(b)};
        for (int round = 0; round < 40; ++round) {
            const std::string text = round == 0 ? every : random_bytes(rng, rng() % 40);
            const uint32_t need = uint32_t(2 * (text.size() + 1));
            ASSERT_NO_FATAL_FAILURE(
                expect_same(exact_to_unicode(charset, text), decode_passes(name, text, need + 16), 0));
            for (uint32_t room = round == 0 ? need - 4 : 0; room <= need + 3; ++room) {
                SCOPED_TRACE(testsupport::hex(text));
                ASSERT_NO_FATAL_FAILURE(
                    expect_same(to_unicode(charset, text, room), decode_passes(name, text, room), room));
            }
        }
    }
}

// Units a single-byte charset holds and lacks, lone and paired surrogates.
TEST(EngineUnitMemory, EverySingleByteCharsetFromUnicodeAgainstItsPasses) {
    std::mt19937 rng(99);
    for (CharsetId charset = CHARSET_LATIN1; charset < CHARSET_COUNT; ++charset) {
        if (!textconv::kCharsetTraits[charset].singleByte) continue;
        const char *name = charsetConversion[charset].iconvName;
        SCOPED_TRACE(name);
        const char16_t page = char16_t(textconv::kCharsetTraits[charset].letterPage);
        for (int round = 0; round < 90; ++round) {
            // Every third text long enough for the vector kernel, which takes
            // the units the table knows (those without a byte among them).
            const bool longText = round % 3 == 2;
            std::u16string units(longText ? 32 + rng() % 96 : rng() % 24, u'a');
            for (char16_t &u : units) {
                const uint32_t r = rng() % 10;
                u = r < 3   ? char16_t(1 + rng() % 0x7F)
                    : r < 6 ? char16_t(page + rng() % 0x80)
                    : r < 7 ? char16_t(0xA0 + rng() % 0x60)
                    : r < 8 ? char16_t(0x4E00 + rng() % 0x100)
                    : r < 9 ? char16_t(0xD800 + rng() % 0x800)
                            : char16_t(0x2000 + rng() % 0x200);
            }
            SCOPED_TRACE(testsupport::hex(units));
            for (uint32_t room = longText ? uint32_t(units.size()) : 0; room <= units.size() + 3; ++room)
                ASSERT_NO_FATAL_FAILURE(
                    expect_same(from_unicode(charset, units, room), encode_passes(name, units, room), room));
        }
    }
}

// Well-formed UTF-8 of every length of sequence (a source mark among them),
// and text with a flaw, which the passes take.
TEST(EngineUtf8Core, BothWaysAgainstThePasses) {
    std::mt19937 rng(7);
    const char32_t samples[] = {'a',    0x7F,   0xE9,   0x7FF,   0x800,   0x20AC,
                                0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    for (int round = 0; round < 300; ++round) {
        std::u32string chars(rng() % 12, U'a');
        for (char32_t &c : chars) c = samples[rng() % std::size(samples)];
        std::string text;
        for (const char32_t c : chars) {
            char bytes[8];
            uint8_t n = 0;
            FromUCS4toUTF8(c, bytes, &n);
            text.append(bytes, n);
        }
        const std::u16string units = *testsupport::iconv_to_utf16("UTF-8", text);
        if (round % 5 == 4 && !text.empty()) text[rng() % text.size()] = '\xFF';  // a flaw
        SCOPED_TRACE(testsupport::hex(text));
        const uint32_t need = uint32_t(2 * (text.size() + 1));
        for (uint32_t room = 0; room <= need + 3; ++room)
            ASSERT_NO_FATAL_FAILURE(
                expect_same(to_unicode(CHARSET_UTF8, text, room), decode_passes("UTF-8", text, room), room));
        for (uint32_t room = 0; round % 5 != 4 && room <= text.size() + 3; ++room)
            ASSERT_NO_FATAL_FAILURE(expect_same(from_unicode(CHARSET_UTF8, units, room),
                                                encode_passes("UTF-8", units, room), room));
    }
}

// UTF-16 with a lone or paired surrogate at every place of a text longer
// than the blocks the surrogate check passes over: a lone one takes the passes.
TEST(EngineUtf8Core, SurrogatesAnywhereAgainstThePasses) {
    const std::u16string base = u"abc\u00E9\u4E00defghijklmnop\u0436qrstuvwxyz";
    for (const std::u16string insert : {u"\xD800", u"\xDFFF", u"\xDC00\xD800", u"\xD83D\xDE00"})
        for (size_t at = 0; at <= base.size(); ++at) {
            std::u16string units = base;
            units.insert(at, insert);
            SCOPED_TRACE(testsupport::hex(units));
            for (uint32_t room : {uint32_t(3 * units.size()), uint32_t(at + 2)})
                ASSERT_NO_FATAL_FAILURE(expect_same(from_unicode(CHARSET_UTF8, units, room),
                                                    encode_passes("UTF-8", units, room), room));
        }
}

// UTF-16 to the charsets of one- and two-byte characters: units they hold
// and lack (the row-13 ones among them), lone and paired surrogates; a
// rejected unit becomes its row-13 code where the library has one.
TEST(EngineUnitMemory, EveryDoubleByteCharsetFromUnicodeAgainstItsPasses) {
    std::mt19937 rng(5);
    for (CharsetId charset : kDoubleByteCharsets) {
        const char *name = charsetConversion[charset].iconvName;
        SCOPED_TRACE(name);
        for (int round = 0; round < 200; ++round) {
            std::u16string units(rng() % 20, u'a');
            for (char16_t &u : units) {
                const uint32_t r = rng() % 10;
                u = r < 3   ? char16_t(1 + rng() % 0x7F)
                    : r < 5 ? char16_t(0x3040 + rng() % 0xC0)
                    : r < 7 ? char16_t(0x4E00 + rng() % 0x5200)
                    : r < 8 ? char16_t(0xA0 + rng() % 0x2F60)
                    : r < 9 ? char16_t(0xD800 + rng() % 0x800)
                            : char16_t(MS_Sun_extension_table[rng() % 94] & 0x7FFF);
            }
            SCOPED_TRACE(testsupport::hex(units));
            for (uint32_t room = 0; room <= 3 * units.size() + 3; ++room)
                ASSERT_NO_FATAL_FAILURE(
                    expect_same(from_unicode(charset, units, room), encode_passes(name, units, room), room));
        }
    }
}

// The charsets of one- and two-byte characters to UTF-16: random text of
// leads, trails and ASCII, cut anywhere (a lead before the terminator among
// it), every room; a rejected sequence becomes the unit of its row-13 cell
// and a step of two where the library has one, else U+FFFD and a step of one.
TEST(EngineCells, EveryDoubleByteCharsetAgainstItsPasses) {
    std::mt19937 rng(11);
    for (CharsetId charset : kDoubleByteCharsets) {
        const char *name = charsetConversion[charset].iconvName;
        SCOPED_TRACE(name);
        const uint8_t lead13 = testsupport::row13_lead(name);
        for (int round = 0; round < 300; ++round) {
            std::string text(rng() % 16, 'a');
            for (char &c : text) {
                const uint32_t r = rng() % 10;
                c = char(r < 3             ? 0x20 + rng() % 0x5F
                         : r < 6 && lead13 ? lead13
                         : r < 7           ? 0x81 + rng() % 0x7E
                                           : 1 + rng() % 255);
            }
            // A three-byte character of EUC-JP, where the passes take over.
            if (charset == CHARSET_EUCJP && round % 3 == 0)
                text.insert(rng() % (text.size() + 1), "\x8F\xB0\xA1");
            SCOPED_TRACE(testsupport::hex(text));
            const uint32_t need = uint32_t(2 * (text.size() + 1));
            const Outcome wide = decode_passes(name, text, need + 16);
            ASSERT_NO_FATAL_FAILURE(expect_same(exact_to_unicode(charset, text), wide, 0));
            for (uint32_t room = 0; room <= need + 3; ++room)
                ASSERT_NO_FATAL_FAILURE(
                    expect_same(to_unicode(charset, text, room), decode_passes(name, text, room), room));
        }
    }
}

namespace {

// The same call with the roads off (the converter's passes) and on.
template <class Call>
void expect_roads_as_passes(Call call, const std::string &what) {
    textconv::engine::set_roads(false);
    const auto passes = call();
    textconv::engine::set_roads(true);
    EXPECT_EQ(call(), passes) << what;  // asked
    EXPECT_EQ(call(), passes) << what;  // remembered
}

auto fields(const Outcome &o) {
    return std::tuple(o.result, o.output, o.length, o.sourceMoved, o.destinationMoved);
}

}  // namespace

// Single characters both ways, every byte and two-byte code of every
// single- and double-byte charset (a NUL as the second byte among them),
// EUC-JP's three-byte codes, and every unit, against the passes in the same
// process.
TEST(EngineSingleCharacters, EveryCodeAndUnitAsThePassesGiveThem) {
    for (CharsetId charset = CHARSET_LATIN1; charset < CHARSET_COUNT; ++charset) {
        if (!textconv::kCharsetTraits[charset].singleByte && !textconv::is_double_byte(charset)) continue;
        SCOPED_TRACE(charsetConversion[charset].iconvName);
        for (int lead = 0; lead < 256; ++lead)
            for (int trail = 0; trail < (lead >= 0x80 ? 256 : 1); ++trail) {
                const std::string code{char(lead), char(trail), '\0'};
                expect_roads_as_passes([&] { return decode_char(charset, code.c_str()); },
                                       testsupport::hex(code));
            }
        for (int second = 0xA0; charset == CHARSET_EUCJP && second < 0x100; ++second)
            for (int third = 0x00; third < 0x100; third += third < 0x80 ? 0x40 : third < 0xA0 ? 0x20 : 1) {
                const std::string code{'\x8F', char(second), char(third), '\0'};
                expect_roads_as_passes([&] { return decode_char(charset, code.c_str()); },
                                       testsupport::hex(code));
            }
        for (uint32_t unit = 0; unit <= 0xFFFF; ++unit)
            expect_roads_as_passes([&] { return encode_char(charset, uint16_t(unit)); },
                                   std::to_string(unit));
    }
}

// Strings both ways through every charset with a road, random text of
// every class of byte or unit, every room: the roads against the passes in
// the same process.
TEST(EngineRoads, RandomStringsAtEveryRoomAsThePassesGiveThem) {
    std::mt19937 rng(17);
    for (CharsetId charset = CHARSET_LATIN1; charset < CHARSET_COUNT; ++charset) {
        if (textconv::is_unit_charset(charset)) continue;
        SCOPED_TRACE(charsetConversion[charset].iconvName);
        for (int round = 0; round < 40; ++round) {
            const std::string text = random_bytes(rng, rng() % 24);
            std::u16string units(rng() % 16, u'a');
            for (char16_t &u : units) u = char16_t(rng() % 3 ? 1 + rng() % 0x7F : 1 + rng() % 0xFFFF);
            for (uint32_t room = 0; room <= 2 * text.size() + 4; ++room)
                expect_roads_as_passes([&] { return fields(to_unicode(charset, text, room)); },
                                       testsupport::hex(text) + " room " + std::to_string(room));
            for (uint32_t room = 0; room <= 3 * units.size() + 4; ++room)
                expect_roads_as_passes([&] { return fields(from_unicode(charset, units, room)); },
                                       testsupport::hex(units) + " room " + std::to_string(room));
        }
    }
}

// Random texts of a few pieces at every room, with the terminator given to
// the converter and kept away from it: the cells against the passes.
template <class Piece>
void expect_cells_as_passes(CharsetId charset, std::mt19937 &rng, Piece &piece) {
    for (const uint32_t withheld : {0u, 1u}) {
        textconv::engine::terminatorOutsideConverter = withheld;
        for (int round = 0; round < 200; ++round) {
            std::string text;
            for (int n = rng() % 8; n > 0; --n) text += piece();
            for (uint32_t room = 0; room <= 2 * text.size() + 4; ++room)
                expect_roads_as_passes([&] { return fields(to_unicode(charset, text, room)); },
                                       testsupport::hex(text) + " room " + std::to_string(room));
        }
    }
    textconv::engine::terminatorOutsideConverter = 0;
}

// GB18030 text of one-, two- and four-byte characters (the BMP and beyond
// it), four-byte sequences it rejects, leads cut by the terminator, random
// bytes, every room (rooms that cut a pair among them), with the terminator
// given to the converter and kept away from it: the cells against the
// passes in the same process.
TEST(EngineCells, Gb18030FourByteCharactersAsThePassesGiveThem) {
    std::mt19937 rng(23);
    auto piece = [&]() -> std::string {
        const auto b = [&](int low, int high) { return char(low + int(rng() % unsigned(high - low + 1))); };
        switch (rng() % 9) {
            case 0:
                return {b(0x20, 0x7E)};
            case 1:
                return {b(0x81, 0xFE), b(0x40, 0xFE)};
            case 2:
                return {b(0x81, 0x84), b(0x30, 0x39), b(0x81, 0xFE), b(0x30, 0x39)};
            case 3:
                return {b(0x90, 0xE3), b(0x30, 0x39), b(0x81, 0xFE), b(0x30, 0x39)};
            case 4:
                return {b(0x81, 0xFE), b(0x30, 0x39), b(0x01, 0xFF), b(0x01, 0xFF)};
            case 5:
                return {b(0x81, 0xFE), b(0x30, 0x39), b(0x81, 0xFE)};
            case 6:
                return {b(0x81, 0xFE), b(0x30, 0x39)};
            default:
                return {b(0x01, 0xFF)};
        }
    };
    expect_cells_as_passes(CHARSET_GB18030, rng, piece);
}

// Big5-HKSCS text of one- and two-byte characters, the four of two units
// among them, and random bytes, every room (rooms that cut a pair among
// them), with the terminator given to the converter and kept away from it:
// the cells against the passes in the same process.
TEST(EngineCells, Big5HkscsPairsAsThePassesGiveThem) {
    std::mt19937 rng(31);
    const char *pairs[] = {"\x88\x62", "\x88\x64", "\x88\xA3", "\x88\xA5"};
    auto piece = [&]() -> std::string {
        switch (rng() % 5) {
            case 0:
                return {char(0x20 + rng() % 0x5F)};
            case 1:
            case 2:
                return {char(0x87 + rng() % 0x78),
                        char(rng() % 2 ? 0x40 + rng() % 0x3F : 0xA1 + rng() % 0x5E)};
            case 3:
                return pairs[rng() % 4];
            default:
                return {char(1 + rng() % 255)};
        }
    };
    expect_cells_as_passes(CHARSET_BIG5HKSCS, rng, piece);
}

// A Big5-HKSCS character of two units in a room for one: the call fails,
// and the unit the converter held back does not open the next call's text,
// nor the next character's.
TEST(EngineRoom, AHeldBackUnitDoesNotSurfaceInTheNextCall) {
    // The converter's first output after a reset brings its mark, which
    // leaves the character function's buffer room for one unit. Earlier
    // tests may have used it: it is reset here.
    ASSERT_EQ(decode_char(CHARSET_BIG5HKSCS, "d"), Char(1, 'd', 1));  // open
    iconv(textconv::toUnicodeConverters[CHARSET_BIG5HKSCS], nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::get<0>(decode_char(CHARSET_BIG5HKSCS, "\x88\x62")), 0);
    EXPECT_EQ(decode_char(CHARSET_BIG5HKSCS, "d"), Char(1, 'd', 1));
    for (const char *pair : {"\x88\x62", "\x88\x64", "\x88\xA3", "\x88\xA5"})
        for (uint32_t room = 2; room <= 4; room += 2) {
            SCOPED_TRACE(testsupport::hex(std::string(pair)) + " room " + std::to_string(room));
            const Outcome cut = to_unicode(CHARSET_BIG5HKSCS, std::string("a") + pair, room);
            EXPECT_EQ(cut.result, 0);
            EXPECT_EQ(to_unicode(CHARSET_BIG5HKSCS, "b").units(), z(u"b"));
        }
}

// UTF-16 to GB18030 (units of one, two and four bytes) and to Big5-HKSCS
// (with the characters it writes from two units, Ê and ê with U+0304 or
// U+030C, and those units alone or apart): ASCII, Han, lone and paired
// surrogates, every room (rooms that cut a character among them): the unit
// memory against the passes in the same process, and the call after each.
TEST(EngineUnitMemory, Gb18030AndBig5HkscsUnitsAsThePassesGiveThem) {
    std::mt19937 rng(29);
    const char16_t composing[] = {0xCA, 0xEA, 0x304, 0x30C};
    for (const CharsetId charset : {CHARSET_GB18030, CHARSET_BIG5HKSCS})
        for (int round = 0; round < 300; ++round) {
            std::u16string units(rng() % 12, u'a');
            for (char16_t &u : units) {
                const uint32_t r = rng() % 8;
                u = r < 2   ? char16_t(1 + rng() % 0x7F)
                    : r < 4 ? char16_t(0x4E00 + rng() % 0x5200)
                    : r < 6 ? char16_t(0x80 + rng() % 0x3000)  // GB18030: many of four bytes
                    : r < 7 ? char16_t(0xD800 + rng() % 0x800)
                    : charset == CHARSET_GB18030 ? char16_t(0xE000 + rng() % 0x2000)
                                                 : composing[rng() % 4];
            }
            if (round % 4 == 0) units.insert(rng() % (units.size() + 1), u"\xD83D\xDE00");
            for (uint32_t room = 0; room <= 4 * units.size() + 4; ++room)
                expect_roads_as_passes(
                    [&] {
                        const auto first = fields(from_unicode(charset, units, room));
                        return std::pair(first, fields(from_unicode(charset, u"b", 4)));
                    },
                    testsupport::hex(units) + " room " + std::to_string(room));
        }
}

// UTF-8 of every shape of sequence, well formed or not (overlong, surrogate,
// beyond U+10FFFF, cut, stray trail bytes), between ASCII: the core against
// the passes in the same process, with the room for all and with every room
// that cuts it.
TEST(EngineUtf8Core, EveryShapeOfSequenceAsThePassesGiveIt) {
    const unsigned char bytes[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                   0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> texts;
    for (unsigned char a : bytes)
        for (unsigned char b : bytes)
            for (unsigned char c : bytes) {
                texts.push_back({'a', char(a), char(b), char(c), 'z'});
                texts.push_back({char(0xF0), char(a), char(b), char(c)});
            }
    for (const std::string &text : texts) {
        for (uint32_t room = 0; room <= 2 * text.size() + 2; room += room < 14 ? 1 : 2 * text.size())
            expect_roads_as_passes([&] { return fields(to_unicode(CHARSET_UTF8, text, room)); },
                                   testsupport::hex(text) + " room " + std::to_string(room));
    }
}
