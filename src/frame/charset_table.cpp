// The exported charset registry and identification data.
#include <string>

#include "textconv.h"

extern "C" {

// One row per CharsetId, in id order: availability, then the name handed to
// iconv_open.
// clang-format off
TEXTCONV_API extern constexpr CharsetConversionEntry charsetConversion[CHARSET_COUNT] = {
    {0, nullptr},        // CHARSET_NONE
    {3, "ISO-8859-1"},   // CHARSET_LATIN1
    {7, "EUC-JP"},       // CHARSET_EUCJP
    {3, "SJIS"},         // CHARSET_SJIS
    {3, "UTF-8"},        // CHARSET_UTF8
    {3, "UTF-16"},       // CHARSET_UTF16
    {3, "UTF16-LE"},     // CHARSET_UTF16LE
    {3, "UTF16-BE"},     // CHARSET_UTF16BE
    {3, "KOI8-R"},       // CHARSET_KOI8R
    {3, "GB18030"},      // CHARSET_GB18030
    {3, "GB2312"},       // CHARSET_GB2312
    {3, "GBK"},          // CHARSET_GBK
    {3, "BIG5"},         // CHARSET_BIG5
    {3, "BIG5HKSCS"},    // CHARSET_BIG5HKSCS
    {3, "ISO-8859-11"},  // CHARSET_ISO8859_11
    {3, "ISO-8859-6"},   // CHARSET_ISO8859_6
    {3, "ISO-8859-8"},   // CHARSET_ISO8859_8
    {3, "ISO-8859-2"},   // CHARSET_ISO8859_2
    {3, "ISO-8859-15"},  // CHARSET_ISO8859_15
    {3, "EUC-KR"},       // CHARSET_EUCKR
    {3, "CP1250"},       // CHARSET_CP1250
    {3, "CP1251"},       // CHARSET_CP1251
    {3, "CP1256"},       // CHARSET_CP1256
};
// clang-format on

TEXTCONV_API extern const char *const version_info = "@(#)2012-07-20 13:02:10 BST";

TEXTCONV_API extern const uint32_t conversions_availability = 2;
}

namespace {
constexpr bool named(CharsetId id, const char *name) {
    return std::char_traits<char>::compare(charsetConversion[id].iconvName, name,
                                           std::char_traits<char>::length(name) + 1) == 0;
}
}  // namespace

// The rows stand where their ids say.
static_assert(charsetConversion[CHARSET_NONE].iconvName == nullptr);
static_assert(named(CHARSET_LATIN1, "ISO-8859-1") && named(CHARSET_EUCJP, "EUC-JP") &&
              named(CHARSET_SJIS, "SJIS"));
static_assert(named(CHARSET_UTF8, "UTF-8") && named(CHARSET_UTF16, "UTF-16") &&
              named(CHARSET_KOI8R, "KOI8-R"));
static_assert(named(CHARSET_GB18030, "GB18030") && named(CHARSET_BIG5HKSCS, "BIG5HKSCS"));
static_assert(named(CHARSET_ISO8859_11, "ISO-8859-11") && named(CHARSET_EUCKR, "EUC-KR"));
static_assert(named(CHARSET_CP1256, "CP1256") && CHARSET_CP1256 + 1 == CHARSET_COUNT);
