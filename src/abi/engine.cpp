// The exported C functions of the engine family: each hands its work to the
// internal core.
#include "engine/engine.h"

#include "frame/units.h"
#include "locale/locale.h"
#include "textconv.h"

using namespace textconv;

extern "C" {

// The charset id goes through known_charset before the engine sees it, as in every charset-taking
// wrapper of this family; the 32-bit unit and destination cursor go to remembered_unit_to_charset
// unchanged.
TEXTCONV_API int FromUnicodeToCharset(CharsetId charset, uint32_t unit, char **destination) {
    return engine::remembered_unit_to_charset(known_charset(charset), unit, destination);
}

TEXTCONV_API int FromCharsetToUnicode(CharsetId charset, const char **source, uint16_t *destination,
                                      uint32_t *length) {
    return engine::char_to_unicode(known_charset(charset), source, destination, length);
}

// KOI8-R has its own pair of entry points with no charset argument, so known_charset is not
// involved here or in FromKOI8RToUnicode.
TEXTCONV_API int FromUnicodeToKOI8R(uint32_t unit, char **destination) {
    return engine::unit_to_koi8r(unit, destination);
}

TEXTCONV_API int FromKOI8RToUnicode(const char **source, uint16_t *destination) {
    return engine::koi8r_to_unit(source, destination);
}
TEXTCONV_API int StringFromServerCPToCharset(CharsetId charset, int32_t codePage, const char *source,
                                             char *destination, uint32_t *length) {
    return engine::server_cp_to_charset(known_charset(charset), codePage, source, destination, length);
}

// The same engine call as StringFromServerCPToCharset, but the charset comes from
// locale::local_encoding at each call instead of from the caller, the pattern escape_local_string
// also follows.
TEXTCONV_API int StringFromServerCPToLocal(int32_t codePage, const char *source, char *destination,
                                           uint32_t *length) {
    return engine::server_cp_to_charset(locale::local_encoding(), codePage, source, destination, length);
}
TEXTCONV_API int StringFromUnicodeToCharset(CharsetId charset, const uint16_t **source, char **destination,
                                            uint32_t *length) {
    return engine::string_from_unicode_to_charset(known_charset(charset), source, destination, length);
}

// As the direction walk calls the engine function, *length offers the room in bytes (twice the
// UTF-16 unit count) and a nonzero return is taken as success.
TEXTCONV_API int StringFromCharsetToUnicode(CharsetId charset, const char **source, uint16_t **destination,
                                            uint32_t *length) {
    return engine::string_from_charset_to_unicode(known_charset(charset), source, destination, length);
}
}  // extern "C"
