// Row 13 of JIS X 0208 (NEC special characters), cells 1..94: the unit of
// each cell, 0xFFFF where the cell is empty. Looked up before the platform
// converter when decoding and after it has failed when encoding.
//
// Cells 1..20 circled digits, 21..30 Roman numerals, squared katakana
// words and units (32..54), era names, quotation marks, numero, circled
// ideographs and mathematical symbols. Two cells differ from code page 932:
// cell 64 is U+301E where 932 has U+301D, cell 74 U+3235 where 932 has U+3231.
#include "japanese/japanese.h"
#include "textconv.h"

extern "C" {

// clang-format off
constexpr uint16_t MS_Sun_extension_table[94] = {
    0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465, 0x2466, 0x2467, 0x2468, 0x2469, // cells 1..10
    0x246A, 0x246B, 0x246C, 0x246D, 0x246E, 0x246F, 0x2470, 0x2471, 0x2472, 0x2473, // cells 11..20
    0x2160, 0x2161, 0x2162, 0x2163, 0x2164, 0x2165, 0x2166, 0x2167, 0x2168, 0x2169, // cells 21..30
    0xFFFF, 0x3349, 0x3314, 0x3322, 0x334D, 0x3318, 0x3327, 0x3303, 0x3336, 0x3351, // cells 31..40
    0x3357, 0x330D, 0x3326, 0x3323, 0x332B, 0x334A, 0x333B, 0x339C, 0x339D, 0x339E, // cells 41..50
    0x338E, 0x338F, 0x33C4, 0x33A1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, // cells 51..60
    0xFFFF, 0xFFFF, 0x337B, 0x301E, 0x301F, 0x2116, 0x33CD, 0x2121, 0x32A4, 0x32A5, // cells 61..70
    0x32A6, 0x32A7, 0x32A8, 0x3235, 0x3232, 0x3239, 0x337E, 0x337D, 0x337C, 0x2252, // cells 71..80
    0x2261, 0x222B, 0x222E, 0x2211, 0x221A, 0x22A5, 0x2220, 0x221F, 0x22BF, 0x2235, // cells 81..90
    0x2229, 0x222A, 0xFFFF, 0xFFFF,                                                 // cells 91..94
};
// clang-format on

}  // extern "C"

static_assert(MS_Sun_extension_table[0] == 0x2460 && MS_Sun_extension_table[19] == 0x2473);
static_assert(MS_Sun_extension_table[63] == 0x301E && MS_Sun_extension_table[73] == 0x3235);
static_assert(MS_Sun_extension_table[93] == 0xFFFF);

namespace textconv::japanese {

uint16_t row13_unit_of(CharsetId charset, const uint8_t *code) {
    int cell = 0;  // 1..94, 0 for none
    if (charset == CHARSET_EUCJP && code[0] == 0xAD && code[1] >= 0xA1 && code[1] <= 0xFE)
        cell = code[1] - 0xA0;
    // Row 13 is odd: Shift-JIS lead 0x87, trails 0x40..0x7E and 0x80..0x9E.
    if (charset == CHARSET_SJIS && code[0] == 0x87 && code[1] >= 0x40 && code[1] <= 0x9E && code[1] != 0x7F)
        cell = code[1] < 0x7F ? code[1] - 0x3F : code[1] - 0x40;
    if (cell == 0 || MS_Sun_extension_table[cell - 1] == kNoCharacter) return 0;
    return MS_Sun_extension_table[cell - 1];
}

bool row13_code_of(CharsetId charset, uint16_t unit, uint8_t code[2]) {
    if ((charset != CHARSET_EUCJP && charset != CHARSET_SJIS) || unit == kNoCharacter) return false;
    for (int cell = 1; cell <= kCells; ++cell) {
        if (MS_Sun_extension_table[cell - 1] != unit) continue;
        code[0] = charset == CHARSET_EUCJP ? 0xAD : 0x87;
        code[1] = static_cast<uint8_t>(charset == CHARSET_EUCJP ? 0xA0 + cell
                                       : cell < 64              ? 0x3F + cell
                                                                : 0x40 + cell);
        return true;
    }
    return false;
}

}  // namespace textconv::japanese
