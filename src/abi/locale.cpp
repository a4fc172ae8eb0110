// The exported C functions of the locale family: each hands its work to the
// internal core.
#include "locale/locale.h"

#include "textconv.h"

using namespace textconv;

extern "C" {

TEXTCONV_API CharsetId LocalEncoding(void) { return locale::local_encoding(); }

TEXTCONV_API CharsetId SetCurrentLocale(uint32_t rewrite) { return locale::set_current_locale(rewrite); }

TEXTCONV_API CharsetId find_charset_from(const char *name) { return locale::find_charset_from(name); }

TEXTCONV_API const char *get_charset_from_locale(const char *name) {
    return locale::get_charset_from_locale(name);
}

TEXTCONV_API char *get_language_from_locale(const char *name) {
    return locale::get_language_from_locale(name);
}

TEXTCONV_API void apply_locale_name(const char *name) { locale::apply_locale_name(name); }
}  // extern "C"
