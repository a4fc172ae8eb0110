// The engine's memory of what a single-byte charset's open converter made
// of each UTF-16 unit, and the conversions that use it.
#include "engine/engine.h"
#include "engine/unit_table.h"
#include "frame/registry.h"
#include "unicode/unicode.h"

namespace textconv::engine {
namespace {

// The local charset never changes in a process; should another single-byte
// charset come here, the table starts again for it.
UnitByteTable unitTable;

bool converter_open(CharsetId charset) {
    const ConverterCell cell = fromUnicodeConverters[charset];
    return cell != unopened_cell() && cell != failed_cell();
}

// FromUnicodeToCharset for a unit of a single-byte charset that the table
// does not know yet. What the converter says is recorded only once it is
// open: until then, and for ever when it cannot be opened, every unit goes to
// the converter as before (with its question and messages).
[[gnu::noinline]] int ask_converter(CharsetId charset, uint16_t unit, char **cursor) {
    char *start = *cursor;
    const int result = unit_to_charset(charset, unit, cursor);
    if (converter_open(charset)) {
        if (result && *cursor - start == 1) unitTable.record(unit, static_cast<uint8_t>(*start));
        if (!result) unitTable.record(unit, UnitByteTable::kNoByte);
    }
    return result;
}

// One unit of a single-byte charset to the cursor: 1, or 0 with nothing written.
inline int single_byte_unit(CharsetId charset, uint16_t unit, char **cursor) {
    const int known = unitTable.find(unit);
    if (known == UnitByteTable::kUnknown) return ask_converter(charset, unit, cursor);
    if (known == UnitByteTable::kNoByte) return 0;
    *(*cursor)++ = static_cast<char>(known);
    return 1;
}

}  // namespace

int remembered_unit_to_charset(CharsetId charset, uint32_t unit, char **cursor) {
    if (!is_single_byte(charset)) return unit_to_charset(charset, unit, cursor);
    unitTable.claim(charset);
    return single_byte_unit(charset, static_cast<uint16_t>(unit), cursor);
}

namespace {

// One unit of a single-byte charset at o, "?" when it has no byte; returns
// the position after it. (The loops keep their output pointer in a local:
// a char store through a pointer held in memory makes the compiler reload it.)
inline char *put_unit(CharsetId charset, uint16_t unit, char *o, int &result) {
    if (single_byte_unit(charset, unit, &o)) return o;
    *o = '?';
    result = 0;
    return o + 1;
}

}  // namespace

// Units to a single-byte charset, one byte each: known units by blocks, and
// what the blocks leave, up to 32 units, one by one through the table.
char *units_to_single_byte(CharsetId charset, const uint16_t *units, uint32_t count, char *o, int &result) {
    unitTable.claim(charset);
    const uint16_t *u = units, *const end = units + count;
    while (u < end) {
        if (end - u >= 32) {
            const size_t run =
                kernels().known_units(u, static_cast<size_t>(end - u), reinterpret_cast<uint8_t *>(o),
                                      unitTable.flat_table(), unitTable.ascii_rows(), unitTable.page_base());
            u += run;
            o += run;
        }
        for (const uint16_t *stop = end - u > 32 ? u + 32 : end; u < stop; ++u) {
            const int byte = unitTable.known_direct_byte(*u);
            if (byte >= 0)
                *o++ = static_cast<char>(byte);
            else
                o = put_unit(charset, *u, o, result);
        }
    }
    return o;
}

}  // namespace textconv::engine
