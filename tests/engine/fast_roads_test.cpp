// The roads that do not call the converter for each string (single-byte
// text by a table, well-formed UTF-8 and UTF-16 by the unicode core) against
// a model of the converter's passes with glibc iconv: one call over the rest
// of the text, U+FFFD and a new pass after each byte it rejects; a full room
// fails with the pointers on the pass's start and the length at what that
// pass wrote. Random text, every room up to the need and a little beyond.
#include <random>

#include "engine_checks.h"
#include "frame/units.h"
#include "test_support.h"

using namespace enginetest;

namespace {

// The passes of the converter from `from` to `to` over source (its
// terminator included): one call over the rest, then the substitute and a
// step of `step` bytes past a rejected character, while the room holds the
// substitute; any other failure ends the text with the pointers on the pass's
// start and the length at what that pass wrote.
Outcome passes_of(const char *to, const char *from, const std::string &source, uint32_t room,
                  const std::string &substitute, size_t step) {
    iconv_t cd = iconv_open(to, from);
    std::string output;
    size_t at = 0;
    Outcome run{};
    for (;;) {
        std::string out(room - output.size(), '\0');
        char *in = const_cast<char *>(source.data() + at), *o = out.data();
        size_t inLeft = source.size() - at, outLeft = out.size();
        const bool failed = iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1);
        const int error = errno;
        const size_t written = out.size() - outLeft;
        if (failed && !(error == EILSEQ && outLeft >= substitute.size())) {
            run = {0, output + out.substr(0, written), uint32_t(written), at, output.size(), true};
            break;
        }
        output.append(out.data(), written);
        if (!failed) {
            run = {1, output, uint32_t(output.size()), source.size(), output.size(), true};
            break;
        }
        output += substitute;
        at = source.size() - inLeft + step;
    }
    iconv_close(cd);
    return run;
}

// What StringFromCharsetToUnicode did before it read these charsets by a
// table or the unicode core: U+FFFD and a step of one byte.
Outcome passes(const char *iconvName, const std::string &text, uint32_t room) {
    return passes_of("UTF-16LE", iconvName, text + '\0', room, "\xFD\xFF", 1);
}

// UTF-16 to a charset: "?" and a step of one unit.
Outcome encode_passes(const char *iconvName, const std::u16string &units, uint32_t room) {
    return passes_of(iconvName, "UTF-16LE", as_bytes(z(units)), room, "?", 2);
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
                expect_same(exact_to_unicode(charset, text), passes(name, text, need + 16), 0));
            for (uint32_t room = round == 0 ? need - 4 : 0; room <= need + 3; ++room) {
                SCOPED_TRACE(testsupport::hex(text));
                ASSERT_NO_FATAL_FAILURE(
                    expect_same(to_unicode(charset, text, room), passes(name, text, room), room));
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
        for (int round = 0; round < 60; ++round) {
            std::u16string units(rng() % 24, u'a');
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
            for (uint32_t room = 0; room <= units.size() + 3; ++room)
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
                expect_same(to_unicode(CHARSET_UTF8, text, room), passes("UTF-8", text, room), room));
        for (uint32_t room = 0; round % 5 != 4 && room <= text.size() + 3; ++room)
            ASSERT_NO_FATAL_FAILURE(expect_same(from_unicode(CHARSET_UTF8, units, room),
                                                encode_passes("UTF-8", units, room), room));
    }
}
