// The NEC row-13 characters on the engine's paths, where glibc's Shift-JIS
// and EUC-JP converters lack them: every cell both ways against the code
// page 932 mapping, and every other two-byte code exactly as glibc reads it.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "engine_checks.h"
#include "test_support.h"

using namespace enginetest;

namespace {

// The two cells where the library's table documents a unit of its own.
constexpr int kDocumentedCells[] = {64, 74};

// Row 13 of code page 932 from the public mapping file: cell -> unit.
std::map<int, char16_t> cp932_row13() {
    std::map<int, char16_t> cells;
    std::ifstream file(std::string(TEXTCONV_SOURCE_DIR) + "/../shared/external-vectors/libiconv/CP932.TXT");
    for (std::string line; std::getline(file, line);) {
        unsigned code = 0, unit = 0;
        if (std::sscanf(line.c_str(), "0x%x 0x%x", &code, &unit) != 2 || code >> 8 != 0x87) continue;
        const unsigned trail = code & 0xFF;
        cells[trail < 0x7F ? trail - 0x3F : trail - 0x40] = static_cast<char16_t>(unit);
    }
    return cells;
}

std::string utf8_of(char16_t unit) {
    return *testsupport::iconv_from_utf16("UTF-8", std::u16string(1, unit));
}

// The row-13 unit of the two bytes at the start of text, or 0.
char16_t row13_at(uint8_t lead, const std::string &text) {
    for (int cell = 1; cell <= 94 && text.size() >= 2; ++cell) {
        const char16_t unit = MS_Sun_extension_table[cell - 1];
        if (unit != 0xFFFF && testsupport::row13_code(lead, unit) == text.substr(0, 2)) return unit;
    }
    return 0;
}

// What the engine reads from text by its passes, with glibc as the
// converter: glibc's units up to where it rejects a sequence, then the
// row-13 unit of the two bytes there (when glibc lacks it) or U+FFFD and a
// step of one byte, and so on to the end.
std::u16string pass_model(iconv_t cd, uint8_t lead, const std::string &text) {
    std::u16string units;
    for (size_t at = 0; at < text.size();) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char16_t out[64];
        char *in = const_cast<char *>(text.data() + at), *o = reinterpret_cast<char *>(out);
        size_t inLeft = text.size() - at, outLeft = sizeof out;
        const bool failed = iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1);
        units.append(out, (sizeof out - outLeft) / 2);
        at = text.size() - inLeft;
        if (!failed) break;
        const char16_t row13 = row13_at(lead, text.substr(at));
        units += row13 ? row13 : u'\uFFFD';
        at += row13 ? 2 : 1;
    }
    return units;
}

}  // namespace

TEST(EngineRow13, EveryCellBothWaysAgainstCodePage932) {
    const auto cells = cp932_row13();
    if (cells.empty()) GTEST_SKIP() << "no mapping files";
    ASSERT_EQ(cells.size(), 83u);
    for (const auto &[cell, unit] : cells) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        const bool documented = std::find(std::begin(kDocumentedCells), std::end(kDocumentedCells), cell) !=
                                std::end(kDocumentedCells);
        EXPECT_EQ(MS_Sun_extension_table[cell - 1] == unit, !documented);
        if (documented) continue;
        const std::string sjis{'\x87', char(cell < 64 ? 0x3F + cell : 0x40 + cell)};
        const std::string euc{'\xAD', char(0xA0 + cell)};
        for (CharsetId charset : {CHARSET_SJIS, CHARSET_EUCJP}) {
            const std::string &code = charset == CHARSET_SJIS ? sjis : euc;
            // Bytes to the unit, as a string and as one character.
            EXPECT_EQ(to_unicode(charset, code).units(), z(std::u16string(1, unit)));
            EXPECT_EQ(decode_char(charset, (code + '\0').c_str()), Char(1, unit, 2));
            // The unit to bytes and back (a duplicate of a standard cell
            // comes back through that cell, glibc's EUC-JP writes U+2116 in
            // JIS X 0212).
            const Outcome encoded = from_unicode(charset, std::u16string(1, unit));
            ASSERT_EQ(encoded.result, 1);
            const std::string bytes = encoded.output.substr(0, encoded.output.size() - 1);
            EXPECT_EQ(to_unicode(charset, bytes).units(), z(std::u16string(1, unit)));
            EXPECT_EQ(encode_char(charset, unit), bytes);
        }
        // A server's code page 932 text reaches UTF-8.
        char out[16];
        uint32_t length = sizeof out;
        ASSERT_EQ(StringFromServerCPToCharset(CHARSET_UTF8, 932, sjis.c_str(), out, &length), 1);
        EXPECT_EQ(std::string(out, length), utf8_of(unit) + '\0');
    }
}

TEST(EngineRow13, EveryOtherTwoByteCodeReadsAsGlibcReadsIt) {
    for (CharsetId charset : {CHARSET_SJIS, CHARSET_EUCJP}) {
        const char *name = charsetConversion[charset].iconvName;
        SCOPED_TRACE(name);
        iconv_t cd = iconv_open("UTF-16LE", name);
        ASSERT_NE(cd, iconv_t(-1));
        const uint8_t lead13 = testsupport::row13_lead(name);
        ASSERT_NE(lead13, 0);
        size_t mismatches = 0, row13Codes = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const std::string code{char(lead), char(trail)};
                const std::u16string expected = pass_model(cd, lead13, code);
                row13Codes += row13_at(lead13, code) != 0 && expected[0] != u'\uFFFD';
                const auto [result, unit, moved] = decode_char(charset, (code + '\0').c_str());
                const bool same =
                    to_unicode(charset, code).units() == z(expected) && result == 1 && unit == expected[0];
                if (!same && mismatches++ < 5) ADD_FAILURE() << "code " << testsupport::hex(code);
            }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_GT(row13Codes, 80u);
        iconv_close(cd);
    }
}

// Every unit as a string and as one character, twice (asked, then
// remembered), in every charset of one- and two-byte characters.
TEST(EngineRow13, EveryUnitEncodesAsGlibcOrInRow13) {
    for (CharsetId charset : kDoubleByteCharsets) {
        const char *name = charsetConversion[charset].iconvName;
        SCOPED_TRACE(name);
        Iconv glibc(name, "UTF-16LE");
        const uint8_t lead13 = testsupport::row13_lead(name);
        size_t mismatches = 0;
        for (uint32_t u = 1; u <= 0xFFFF; ++u) {
            const std::u16string unit(1, char16_t(u));
            std::optional<std::string> expected = glibc(bytes_of(unit));
            if (!expected && lead13) expected = testsupport::row13_code(lead13, char16_t(u));
            const bool first = encode_char(charset, uint16_t(u)) == expected;
            const Outcome string = from_unicode(charset, unit);
            const bool same = first && encode_char(charset, uint16_t(u)) == expected &&
                              string.output == expected.value_or("?") + '\0';
            if (!same && mismatches++ < 5) ADD_FAILURE() << "unit " << std::hex << u;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}
