// The exported C functions of the local family: each hands its work to the
// internal core.
#include "local/local.h"

#include "textconv.h"

using namespace textconv;

extern "C" {

TEXTCONV_API int StringFromUnicodeToLocal(const uint16_t *source, char *target, uint32_t *length) {
    return local::unicode_string_to_local(source, target, length);
}

TEXTCONV_API int StringFromLocalToUnicode(const char *source, uint16_t *target, uint32_t *length) {
    return local::local_string_to_unicode(source, target, length);
}

// unit is 32 bits wide while the string forms take uint16_t text; cursor is passed by address to
// unit_to_local.
TEXTCONV_API int FromUnicodeToLocal(uint32_t unit, char **cursor) {
    return local::unit_to_local(unit, cursor);
}

TEXTCONV_API int FromLocalToUnicode(const char **cursor, uint16_t *target, uint32_t *count) {
    return local::local_char_to_unit(cursor, target, count);
}

TEXTCONV_API int StringFromUTF8ToLocal(const char *source, char *target, uint32_t *length) {
    return local::utf8_to_local(source, target, length);
}

TEXTCONV_API int StringFromLocalToUTF8(const char *source, char *target, uint32_t *length) {
    return local::local_to_utf8(source, target, length);
}
// Returns nothing, so the caller gets no status; list and length are handed on as they are.
TEXTCONV_API void StringListFromUnicodeToLocal(uint16_t **list, uint32_t *length) {
    local::unicode_list_to_local(list, length);
}

// host_stringFromWindowsUnicode takes its source as char * and its length as signed int32_t,
// unlike host_stringToWindowsUnicode below; neither returns a status.
TEXTCONV_API void host_stringFromWindowsUnicode(const char *source, char *target, int32_t *length) {
    local::host_string_from_windows_unicode(source, target, length);
}

TEXTCONV_API void host_stringToWindowsUnicode(const char *source, uint16_t *target, uint32_t *length) {
    local::host_string_to_windows_unicode(source, target, length);
}
// Each string carries its own encoding number, so the two sides may differ; ignoreCase is passed
// as a byte and not interpreted here.
TEXTCONV_API int StringsEquivalent(const char *first, int32_t firstEncoding, const char *second,
                                   int32_t secondEncoding, uint8_t ignoreCase) {
    return local::strings_equivalent(first, firstEncoding, second, secondEncoding, ignoreCase);
}
}  // extern "C"
