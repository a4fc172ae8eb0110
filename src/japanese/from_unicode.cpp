// Single UTF-16 units to EUC-JP, JIS row/cell codes and Shift-JIS through the
// platform's EUC-JP converter, with row 13 from the library's table as the
// fallback.
#include <iconv.h>

#include "frame/registry.h"
#include "japanese/japanese.h"

namespace textconv::japanese {

namespace {

// Returns the cached converter when it is open; otherwise acquire_converter opens the cell or
// answers nullptr, so each later call for a failed cell goes back to acquire_converter.
iconv_t encoder() {
    const iconv_t cell = unicodeToEucjpConverter;
    if (cell != unopened_cell() && cell != failed_cell()) return cell;
    return acquire_converter(&unicodeToEucjpConverter, "EUC-JP", Pivot::Source);
}

// An MB_KIND_SINGLE request also accepts printable ASCII, while a JIS X 0208 or 0212 request
// accepts only that exact kind.
bool request_accepts(uint32_t request, uint8_t kind) {
    switch (request) {
        case MB_KIND_SINGLE:
            return kind == MB_KIND_SINGLE || kind == MB_KIND_ASCII;
        case MB_KIND_JISX0208:
        case MB_KIND_JISX0212:
            return kind == request;
        case MB_KIND_ANY:
            return true;  // every kind that classify_eucjp reports
        default:
            return false;
    }
}

}  // namespace

// Asks the converter for the one unit first and accepts its answer only if it wrote at least one
// byte, copying just the bytes written into euc.
bool unicode_to_eucjp(uint16_t unit, uint8_t euc[3]) {
    const iconv_t cd = encoder();
    if (!cd) return false;
    uint8_t converted[3];
    char *in = reinterpret_cast<char *>(&unit);
    char *out = reinterpret_cast<char *>(converted);
    size_t inLeft = sizeof unit, outLeft = sizeof converted;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && outLeft < sizeof converted) {
        for (size_t i = 0; i < sizeof converted - outLeft; ++i) euc[i] = converted[i];
        return true;
    }
    // The library's row-13 table is searched only after the converter fails; index i gives 0xAD
    // then 0xA1+i, so entry 0 becomes AD A1.
    if (unit == kNoCharacter) return false;
    for (int i = 0; i < kCells; ++i) {
        if (MS_Sun_extension_table[i] == unit) {
            euc[0] = 0xAD;
            euc[1] = static_cast<uint8_t>(0xA1 + i);
            return true;
        }
    }
    return false;
}

// Turns EUC-JP bytes into a kind and row/cell codes by subtracting 0xA0 in 8-bit arithmetic
// (adding 0x60 wraps), so B0 A1 becomes row 0x10, cell 0x01.
bool classify_eucjp(const uint8_t euc[3], uint8_t *kind, JisCode *jis) {
    const uint8_t e0 = euc[0];
    if (e0 == 0x8E) {
        *kind = MB_KIND_SINGLE;
        jis->byte[0] = euc[1];
    } else if (e0 == 0x8F) {
        *kind = MB_KIND_JISX0212;
        jis->byte[0] = static_cast<uint8_t>(euc[1] + 0x60);
        // The third byte of a 0x8F sequence loses its top bit, then 0x20, so A1 becomes 0x01,
        // matching the 0xA0 offset.
        jis->byte[1] = static_cast<uint8_t>((euc[2] & 0x7F) - 0x20);
    } else if (is_euc_byte(e0)) {
        *kind = MB_KIND_JISX0208;
        jis->byte[0] = static_cast<uint8_t>(e0 + 0x60);
        jis->byte[1] = static_cast<uint8_t>(euc[1] + 0x60);
    } else if (e0 <= 0x1F || (e0 >= 0x7F && e0 <= 0x9F)) {
        return false;
    } else if (e0 != 0x20 && e0 <= 0x7E) {
        *kind = MB_KIND_ASCII;
        jis->byte[0] = e0;
    } else {  // 0x20, 0xA0, 0xFF
        *kind = MB_KIND_SINGLE;
        // Clearing the top bit maps 0xA0 to 0x20, so both spaces are reported as a single-byte
        // code.
        jis->byte[0] = e0 & 0x7F;
    }
    return true;
}

bool unicode_to_multibyte(uint16_t unit, uint32_t request, uint8_t *kind, uint8_t *code, uint8_t *length) {
    // Only requests from 1 through MB_KIND_SJIS are served; kind may be null, but code and length
    // are always written on success.
    if (request == 0 || request > MB_KIND_SJIS) return false;
    uint8_t euc[3];
    uint8_t found;
    JisCode jis;
    if (!unicode_to_eucjp(unit, euc) || !classify_eucjp(euc, &found, &jis)) return false;
    if (request == MB_KIND_SJIS) {
        // A printable ASCII character becomes its own single byte.
        if (!jis_to_sjis(found == MB_KIND_ASCII ? uint8_t{MB_KIND_SINGLE} : found, &jis, code, length))
            return false;
        if (kind) *kind = MB_KIND_SJIS;
        return true;
    }
    if (!request_accepts(request, found)) return false;
    if (kind) *kind = found;
    code[0] = jis.byte[0];
    // Only the two-row JIS kinds have a second code byte, so length is 2 for them and 1 for single
    // and ASCII.
    if (found == MB_KIND_JISX0208 || found == MB_KIND_JISX0212) {
        code[1] = jis.byte[1];
        *length = 2;
    } else {
        *length = 1;
    }
    return true;
}

}  // namespace textconv::japanese

namespace textconv::japanese {

// Thin wrapper that returns 1 or 0 for the boolean result.
int unit_to_eucjp_bytes(uint16_t unit, char *euc) {
    return unicode_to_eucjp(unit, reinterpret_cast<uint8_t *>(euc));
}

int unit_to_multibyte(uint16_t unit, uint32_t request, uint8_t *kind, uint8_t *code, uint8_t *length) {
    return unicode_to_multibyte(unit, request, kind, code, length);
}

// Writes up to three bytes at the cursor and advances it only on success; a 0 result leaves the
// cursor where it was.
int unit_to_eucjp(uint16_t unit, char **cursor) {
    auto *out = reinterpret_cast<uint8_t *>(*cursor);
    // The C0 and C1 controls pass as they are, but not the single shifts.
    if (unit <= 0x8D || (unit >= 0x90 && unit <= 0x9F)) {
        out[0] = static_cast<uint8_t>(unit);
        *cursor += 1;
        return 1;
    }
    uint8_t kind = 0, code[2] = {0, 0}, length = 0;
    if (!unicode_to_multibyte(unit, MB_KIND_ANY, &kind, code, &length)) return 0;
    size_t written;
    switch (kind) {
        case MB_KIND_SINGLE:
            // Only katakana takes the single shift; a space stays one byte.
            if (!is_katakana(code[0])) {
                out[0] = code[0];
                written = 1;
                break;
            }
            out[0] = 0x8E;
            out[1] = code[0];
            written = 2;
            break;
        case MB_KIND_JISX0208:
            // Adding 0xA0 undoes classify_eucjp's offset, so row 4, cell 2 becomes A4 A2.
            out[0] = static_cast<uint8_t>(code[0] + 0xA0);
            out[1] = static_cast<uint8_t>(code[1] + 0xA0);
            written = 2;
            break;
        case MB_KIND_JISX0212:
            out[0] = 0x8F;
            out[1] = static_cast<uint8_t>(code[0] + 0xA0);
            out[2] = static_cast<uint8_t>(code[1] + 0xA0);
            written = 3;
            break;
        case MB_KIND_ASCII:
            out[0] = code[0];
            written = 1;
            break;
        default:
            return 0;
    }
    *cursor += written;
    return 1;
}

}  // namespace textconv::japanese
