// The exported C functions of the direction family: each hands its work to the
// internal core.
#include "direction/direction.h"

#include "frame/units.h"
#include "textconv.h"

using namespace textconv;

extern "C" {

TEXTCONV_API int StringFromCharsetToDirectionEscapedString(CharsetId charset, char *target,
                                                           const char *source, uint32_t *length) {
    return direction::escape_charset_string(known_charset(charset), target, source, length);
}

TEXTCONV_API int StringFromLocalToDirectionEscapedString(char *target, const char *source, uint32_t *length) {
    return direction::escape_local_string(target, source, length);
}
}  // extern "C"
