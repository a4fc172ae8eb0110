// The exported C functions of the japanese family: each hands its work to the
// internal core.
#include "japanese/japanese.h"

#include "textconv.h"

using namespace textconv;

extern "C" {

// Writes through a plain char pointer, whereas FromUnicodeToEUCJP below takes char ** and hands
// over the address of the caller's pointer.
TEXTCONV_API int ConvertFromUnicodeToEUCJP(uint16_t unit, char *euc) {
    return japanese::unit_to_eucjp_bytes(unit, euc);
}

// request is passed through unchanged, and kind, code and length are given as writable byte
// pointers to unit_to_multibyte.
TEXTCONV_API int FromUnicodeToMultiByte(uint16_t unit, uint32_t request, uint8_t *kind, uint8_t *code,
                                        uint8_t *length) {
    return japanese::unit_to_multibyte(unit, request, kind, code, length);
}

TEXTCONV_API int FromUnicodeToEUCJP(uint16_t unit, char **cursor) {
    return japanese::unit_to_eucjp(unit, cursor);
}
// FromSJisToJis and FromJisToSJis pair up: the kind and JisCode taken here by writable pointer are
// what FromJisToSJis takes, with kind widened to 32 bits and jis as a const pointer.
TEXTCONV_API int FromSJisToJis(const char *sjis, uint8_t *kind, JisCode *jis, uint8_t *consumed) {
    return japanese::sjis_char_to_jis(sjis, kind, jis, consumed);
}

TEXTCONV_API int FromJisToSJis(uint32_t kind, const JisCode *jis, char *sjis, uint8_t *length) {
    return japanese::jis_to_sjis_char(kind, jis, sjis, length);
}

TEXTCONV_API int StringFromSJISToEUCJP(const char *sjis, char *euc, uint32_t *length) {
    return japanese::sjis_string_to_eucjp(sjis, euc, length);
}

// Only the SJIS input and a char ** result are given; which encoding counts as current is decided
// inside sjis_to_current_encoding.
TEXTCONV_API int StringToCurrentEncoding(const char *sjis, char **result) {
    return japanese::sjis_to_current_encoding(sjis, result);
}
TEXTCONV_API int ConvertFromJISToUnicode(const uint8_t *given, uint16_t *unit, uint32_t form) {
    return japanese::jis_form_to_unit(given, unit, form);
}

TEXTCONV_API int FromMultiByteToUnicode(uint32_t kind, const uint8_t *code, uint16_t *unit) {
    return japanese::multibyte_to_unit(kind, code, unit);
}

TEXTCONV_API int FromEUCJPToUnicode(const char **cursor, uint16_t *unit) {
    return japanese::eucjp_to_unit(cursor, unit);
}
// The only wrapper here returning uint32_t rather than int; the value from eucjp_char_to_utf8 is
// passed back unchanged.
TEXTCONV_API uint32_t FromEUCJPtoUTF8(const char *euc, char *utf8, uint8_t *count) {
    return japanese::eucjp_char_to_utf8(euc, utf8, count);
}

TEXTCONV_API int StringFromEUCJPToUTF8(const char *euc, char *utf8, uint32_t *length) {
    return japanese::eucjp_string_to_utf8(euc, utf8, length);
}

TEXTCONV_API int StringFromSJISToUTF8(const char *sjis, char *utf8, uint32_t *length) {
    return japanese::sjis_string_to_utf8(sjis, utf8, length);
}

// Unlike the other string wrappers here, length is a signed int32_t pointer.
TEXTCONV_API int StringFromEUCJPToSJIS(const char *euc, char *sjis, int32_t *length) {
    return japanese::eucjp_string_to_sjis(euc, sjis, length);
}
}  // extern "C"
