// Small facts every subsystem shares: the substitute units, the byte-order
// mark, iconv's failure value, unaligned 16-bit loads, and what each
// registered charset is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textconv.h"

namespace textconv {

inline constexpr uint16_t kReplacementCharacter = 0xFFFD;  // for bytes that cannot be decoded
inline constexpr uint16_t kByteOrderMark = 0xFEFF;
inline constexpr size_t kIconvFailed = static_cast<size_t>(-1);

// How a coder over counted buffers stopped: its input converted whole, its
// output full (before a character that does not fit), or its input ending
// inside a character. With the bytes it read and wrote up to there.
enum class CoderStatus : uint8_t { inputEmpty, outputFull, incomplete };
struct CoderResult {
    CoderStatus status;
    uint32_t read;
    uint32_t written;
};

// The index-th 16-bit unit at p, whatever p's alignment.
inline uint16_t unit_at(const void *p, size_t index) {
    uint16_t unit;
    std::memcpy(&unit, static_cast<const char *>(p) + 2 * index, 2);
    return unit;
}

// What a charset's text is made of.
struct CharsetTraits {
    uint8_t unitBytes;    // 2 for the UTF-16 family (a 0 unit ends the text), else 1
    bool singleByte;      // one byte per character, stateless
    uint16_t letterPage;  // first of the 128 units that hold most of its letters above ASCII
};

// One row per CharsetId, beside charsetConversion.
// clang-format off
inline constexpr CharsetTraits kCharsetTraits[CHARSET_COUNT] = {
    {1, false, 0x80},   // CHARSET_NONE
    {1, true,  0x80},   // CHARSET_LATIN1
    {1, false, 0x80},   // CHARSET_EUCJP
    {1, false, 0x80},   // CHARSET_SJIS
    {1, false, 0x80},   // CHARSET_UTF8
    {2, false, 0x80},   // CHARSET_UTF16
    {2, false, 0x80},   // CHARSET_UTF16LE
    {2, false, 0x80},   // CHARSET_UTF16BE
    {1, true,  0x400},  // CHARSET_KOI8R: Cyrillic
    {1, false, 0x80},   // CHARSET_GB18030
    {1, false, 0x80},   // CHARSET_GB2312
    {1, false, 0x80},   // CHARSET_GBK
    {1, false, 0x80},   // CHARSET_BIG5
    {1, false, 0x80},   // CHARSET_BIG5HKSCS
    {1, true,  0xE00},  // CHARSET_ISO8859_11: Thai
    {1, true,  0x600},  // CHARSET_ISO8859_6: Arabic
    {1, true,  0x580},  // CHARSET_ISO8859_8: Hebrew letters
    {1, true,  0x80},   // CHARSET_ISO8859_2
    {1, true,  0x80},   // CHARSET_ISO8859_15
    {1, false, 0x80},   // CHARSET_EUCKR
    {1, true,  0x80},   // CHARSET_CP1250
    {1, true,  0x400},  // CHARSET_CP1251: Cyrillic
    {1, true,  0x600},  // CHARSET_CP1256: Arabic
};
// clang-format on
static_assert(kCharsetTraits[CHARSET_UTF16BE].unitBytes == 2 &&
              kCharsetTraits[CHARSET_KOI8R].letterPage == 0x400);
static_assert(kCharsetTraits[CHARSET_CP1256].singleByte && !kCharsetTraits[CHARSET_EUCKR].singleByte);

// A caller's id: one out of range names no charset, as CHARSET_NONE does
// (no converter), instead of indexing past the tables.
constexpr CharsetId known_charset(CharsetId charset) {
    return charset >= 0 && charset < CHARSET_COUNT ? charset : CHARSET_NONE;
}

// True for the charsets whose text is made of 16-bit units: their strings
// end with a 0 unit, and a rejected sequence is skipped one unit at a time.
constexpr bool is_unit_charset(CharsetId charset) { return kCharsetTraits[charset].unitBytes == 2; }
// Charsets of one byte per character.
constexpr bool is_single_byte(CharsetId charset) { return kCharsetTraits[charset].singleByte; }
// Stateless charsets of one- and two-byte characters (EUC-JP also has
// three-byte ones), none beyond the BMP.
constexpr bool is_double_byte(CharsetId charset) {
    return charset == CHARSET_SJIS || charset == CHARSET_EUCJP || charset == CHARSET_EUCKR ||
           charset == CHARSET_GBK || charset == CHARSET_GB2312 || charset == CHARSET_BIG5;
}

}  // namespace textconv
