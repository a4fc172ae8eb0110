// The exported C functions of the unicode family: each hands its work to the
// internal core.
#include "unicode/unicode.h"

#include "textconv.h"

using namespace textconv;

extern "C" {

// *written is stored only when the coder reports inputEmpty, so on any other status the caller's
// value is left as it was; the return is result_code's mapping of the status, not a count.
TEXTCONV_API uint32_t ConvertUTF8toUTF16(const char *source, uint32_t sourceLength, uint16_t *target,
                                         uint32_t targetCapacity, uint32_t *written) {
    const CoderResult r = unicode::convert_utf8_to_utf16(source, sourceLength, target, targetCapacity);
    if (r.status == CoderStatus::inputEmpty) *written = r.written;
    return result_code(r.status);
}

// Mirrors ConvertUTF8toUTF16 in the other direction, with the same rule for *written.
TEXTCONV_API uint32_t ConvertUTF16toUTF8(const uint16_t *source, uint32_t sourceLength, char *target,
                                         uint32_t targetCapacity, uint32_t *written) {
    const CoderResult r = unicode::convert_utf16_to_utf8(source, sourceLength, target, targetCapacity);
    if (r.status == CoderStatus::inputEmpty) *written = r.written;
    return result_code(r.status);
}

// The string forms report through *length and return int, while the two Convert functions above
// report through a separate written pointer and return uint32_t.
TEXTCONV_API int StringFromUTF8ToUnicode(const char *source, uint16_t *target, uint32_t *length) {
    return unicode::utf8_string_to_utf16(source, target, length);
}

TEXTCONV_API int StringFromUnicodeToUTF8(const uint16_t *source, char *target, uint32_t *length) {
    return unicode::utf16_string_to_utf8(source, target, length);
}

TEXTCONV_API int FromUTF8ToUnicode(const char **cursor, uint16_t *target, uint32_t *written) {
    return unicode::utf8_char_to_utf16(cursor, target, written);
}

TEXTCONV_API int FromUnicodeToUTF8(uint32_t unit, char **cursor) {
    return unicode::utf16_unit_to_utf8(unit, cursor);
}

// Takes the list as char ** and its length by pointer; both go to utf8_list_to_utf16 unchanged.
TEXTCONV_API int StringListFromUTF8toUTF16(char **list, uint32_t *length) {
    return unicode::utf8_list_to_utf16(list, length);
}
// value is a full 32-bit code point, not a UTF-16 unit, and count is a single-byte pointer.
TEXTCONV_API int FromUCS4toUTF8(uint32_t value, char *target, uint8_t *count) {
    return unicode::ucs4_to_utf8(value, target, count);
}

TEXTCONV_API int FromKOI8RtoUTF8(const char *source, char *target, uint8_t *count) {
    return unicode::koi8r_to_utf8(source, target, count);
}

TEXTCONV_API int StringFromLatin1ToUTF8(const char *source, char *target, uint32_t *length) {
    return unicode::latin1_string_to_utf8(source, target, length);
}
}  // extern "C"
