// The direction subsystem's face: escaped strings in a charset and in the
// local encoding (StringFromCharsetToDirectionEscapedString,
// StringFromLocalToDirectionEscapedString).
#pragma once

#include <cstdint>

#include "textconv.h"

namespace textconv::direction {

int escape_charset_string(CharsetId charset, char *target, const char *source, uint32_t *length);
int escape_local_string(char *target, const char *source, uint32_t *length);

}  // namespace textconv::direction
