// The local-encoding layer's face, with the contracts of the exported
// functions they serve (StringFromUnicodeToLocal, StringFromLocalToUnicode,
// FromUnicodeToLocal, FromLocalToUnicode, StringFromUTF8ToLocal,
// StringFromLocalToUTF8, StringListFromUnicodeToLocal,
// host_stringFromWindowsUnicode, host_stringToWindowsUnicode,
// StringsEquivalent, in that order).
#pragma once

#include <cstdint>

#include "textconv.h"

namespace textconv::local {

int unicode_string_to_local(const uint16_t *source, char *target, uint32_t *length);
int local_string_to_unicode(const char *source, uint16_t *target, uint32_t *length);
int unit_to_local(uint32_t unit, char **cursor);
int local_char_to_unit(const char **cursor, uint16_t *target, uint32_t *count);
int utf8_to_local(const char *source, char *target, uint32_t *length);
int local_to_utf8(const char *source, char *target, uint32_t *length);
void unicode_list_to_local(uint16_t **list, uint32_t *length);
void host_string_from_windows_unicode(const char *source, char *target, int32_t *length);
void host_string_to_windows_unicode(const char *source, uint16_t *target, uint32_t *length);
int strings_equivalent(const char *first, int32_t firstEncoding, const char *second, int32_t secondEncoding,
                       uint8_t ignoreCase);

}  // namespace textconv::local
