// The Unicode subsystem's face: the UTF-8/UTF-16 core, its string, character
// and list forms and the direct encoders to UTF-8, with the contracts of the
// exported functions they serve (ConvertUTF8toUTF16, ConvertUTF16toUTF8,
// StringFromUTF8ToUnicode, StringFromUnicodeToUTF8, FromUTF8ToUnicode,
// FromUnicodeToUTF8, StringListFromUTF8toUTF16, FromUCS4toUTF8,
// FromKOI8RtoUTF8, StringFromLatin1ToUTF8, in that order).
#pragma once

#include <cstddef>
#include <cstdint>

// The core's counted workhorses and their scalar references, and the
// one-sequence decoding step, for the layers above.
#include "unicode/kernels.h"
#include "unicode/utf_scalar.h"

namespace textconv::unicode {

// The counted conversions report how they stopped, and where; the ABI turns
// the record into the exported result code and *written.
CoderResult convert_utf8_to_utf16(const char *source, uint32_t sourceLength, uint16_t *target,
                                  uint32_t targetCapacity);
CoderResult convert_utf16_to_utf8(const uint16_t *source, uint32_t sourceLength, char *target,
                                  uint32_t targetCapacity);
int utf8_string_to_utf16(const char *source, uint16_t *target, uint32_t *length);
int utf16_string_to_utf8(const uint16_t *source, char *target, uint32_t *length);
int utf8_char_to_utf16(const char **cursor, uint16_t *target, uint32_t *written);
int utf16_unit_to_utf8(uint32_t unit, char **cursor);
int utf8_list_to_utf16(char **list, uint32_t *length);
int ucs4_to_utf8(uint32_t value, char *target, uint8_t *count);
int koi8r_to_utf8(const char *source, char *target, uint8_t *count);
int latin1_string_to_utf8(const char *source, char *target, uint32_t *length);
// A 0-terminated KOI8-R string to UTF-8 (the terminator too; *length gets
// the bytes written), as koi8r_to_utf8 does byte by byte.
int koi8r_string_to_utf8(const char *source, char *target, uint32_t *length);

// The length of the longest run of whole well-formed UTF-8 sequences at the
// start of the n bytes at s, never reading past them.
size_t utf8_wellformed_prefix(const uint8_t *s, size_t n);
// The same by the byte walk alone (the reference).
size_t utf8_wellformed_walk(const uint8_t *s, size_t n);
// How many of the first n bytes of a and b (both readable that far) are the
// same.
size_t same_prefix(const char *a, const char *b, size_t n);
// strlen, by the vector scan where the C library's is slower.
size_t string_length(const char *s);

}  // namespace textconv::unicode
