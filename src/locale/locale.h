// The locale subsystem's face: the local encoding, decided once per process,
// and the locale-name helpers. Contracts as in the public header.
#pragma once

#include <cstdint>

#include "textconv.h"

namespace textconv::locale {

// The cached local CharsetId, decided on first use.
CharsetId local_encoding();
// Sets the ".UTF8" rewrite switch, then decides (or returns) the local encoding.
CharsetId set_current_locale(uint32_t rewrite);

CharsetId find_charset_from(const char *name);
const char *get_charset_from_locale(const char *name);
char *get_language_from_locale(const char *name);
void apply_locale_name(const char *name);

}  // namespace textconv::locale
