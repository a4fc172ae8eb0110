// The engine's memory of what a single-byte charset's open converter made
// of each UTF-16 unit, and the conversions that use it.
#include <errno.h>
#include <iconv.h>

#include "engine/engine.h"
#include "engine/memories.h"
#include "engine/unit_table.h"
#include "frame/registry.h"
#include "unicode/unicode.h"

namespace textconv::engine {
namespace {

// Two tables: the local charset's and one other (a server's, say); a third
// charset takes the table used less lately, which starts again for it.
LastTwo<UnitByteTable> unitTables;

UnitByteTable &table_for(CharsetId charset) { return unitTables.of(charset); }

bool converter_open(CharsetId charset) {
    const ConverterCell cell = fromUnicodeConverters[charset];
    return cell != unopened_cell() && cell != failed_cell();
}

// FromUnicodeToCharset for a unit of a single-byte charset that the table
// does not know yet. What the converter says is recorded only once it is
// open: until then, and for ever when it cannot be opened, every unit goes to
// the converter as before (with its question and messages).
[[gnu::noinline]] int ask_converter(UnitByteTable &table, CharsetId charset, uint16_t unit, char **cursor) {
    char *start = *cursor;
    const int result = unit_to_charset(charset, unit, cursor);
    if (converter_open(charset)) {
        if (result && *cursor - start == 1) table.record(unit, static_cast<uint8_t>(*start));
        if (!result) table.record(unit, UnitByteTable::kNoByte);
    }
    return result;
}

// One unit of a single-byte charset to the cursor: 1, or 0 with nothing written.
inline int single_byte_unit(UnitByteTable &table, CharsetId charset, uint16_t unit, char **cursor) {
    const int known = table.find(unit);
    if (known == UnitByteTable::kUnknown) return ask_converter(table, charset, unit, cursor);
    if (known == UnitByteTable::kNoByte) return 0;
    *(*cursor)++ = static_cast<char>(known);
    return 1;
}

}  // namespace

int remembered_unit_to_charset(CharsetId charset, uint32_t unit, char **cursor) {
    if (is_double_byte(charset) && roads_on()) return remembered_unit_to_double_byte(charset, unit, cursor);
    if (!is_single_byte(charset)) return unit_to_charset(charset, unit, cursor);
    return single_byte_unit(table_for(charset), charset, static_cast<uint16_t>(unit), cursor);
}

namespace {

// One unit of a single-byte charset at o, "?" when it has no byte; returns
// the position after it. (The loops keep their output pointer in a local:
// a char store through a pointer held in memory makes the compiler reload it.)
inline char *put_unit(UnitByteTable &table, CharsetId charset, uint16_t unit, char *o, int &result) {
    if (single_byte_unit(table, charset, unit, &o)) return o;
    *o = '?';
    result = 0;
    return o + 1;
}

// Units to bytes, one each: known runs by the vector kernel ("?" for the
// units known to have no byte when withNoByte), and what the
// kernel leaves, a stretch at a time, by the table's short road or else
// through other(unit, o), which returns the position after what it wrote, or
// null to give up (then null is returned). The stretch is short after a run
// of the kernel's (a unit it stopped at is often alone) and grows while the
// kernel takes nothing (text thick with such units).
template <class Other>
char *through_table(UnitByteTable &table, const uint16_t *u, const uint16_t *end, char *o, bool withNoByte,
                    Other other) {
    const KnownUnitTable known = table.for_kernels(withNoByte);
    size_t stretch = 4;
    while (u < end) {
        if (end - u >= 32) {
            const size_t run =
                kernels().known_units(u, static_cast<size_t>(end - u), reinterpret_cast<uint8_t *>(o), known);
            u += run;
            o += run;
            stretch = run != 0 ? 4 : stretch < 64 ? 2 * stretch : stretch;
        }
        for (const uint16_t *stop = static_cast<size_t>(end - u) > stretch ? u + stretch : end; u < stop;
             ++u) {
            const int byte = table.known_direct_byte(*u);
            if (byte >= 0)
                *o++ = static_cast<char>(byte);
            else if ((o = other(*u, o)) == nullptr)
                return nullptr;
        }
    }
    return o;
}

}  // namespace

// Units to a single-byte charset, one byte each, "?" for a unit it cannot
// hold, asking the converter through FromUnicodeToCharset's road.
char *units_to_single_byte(CharsetId charset, const uint16_t *units, uint32_t count, char *o, int &result) {
    UnitByteTable &table = table_for(charset);
    return through_table(table, units, units + count, o, false,
                         [&](uint16_t unit, char *at) { return put_unit(table, charset, unit, at, result); });
}

namespace {

constexpr bool is_surrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr int kOddAnswer = -2;

// What the open converter cd makes of the unit alone, recorded: its byte,
// kNoByte when it rejects it, or kOddAnswer for anything else (no byte, more
// bytes), which the table cannot hold.
int learn(iconv_t cd, UnitByteTable &table, uint16_t unit) {
    char *in = reinterpret_cast<char *>(&unit), bytes[4], *out = bytes;
    size_t inLeft = 2, outLeft = sizeof bytes;
    const bool failed = iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed;
    if (failed && errno == EILSEQ) {
        table.record(unit, UnitByteTable::kNoByte);
        return UnitByteTable::kNoByte;
    }
    if (failed || outLeft != sizeof bytes - 1) return kOddAnswer;
    const auto byte = static_cast<uint8_t>(bytes[0]);
    table.record(unit, byte);
    return byte;
}

// The byte of a unit of the text (0 for its terminator), kNoByte for one the
// charset cannot hold (a surrogate, paired or not: the passes reject each
// unit of a pair on its own), asking the converter when the table forgot it.
int byte_of(iconv_t cd, UnitByteTable &table, uint16_t unit) {
    if (unit == 0) return 0;
    if (is_surrogate(unit)) return UnitByteTable::kNoByte;
    const int known = table.find(unit);
    return known == UnitByteTable::kUnknown ? learn(cd, table, unit) : known;
}

}  // namespace

const uint32_t *direct_road_no_byte(CharsetId charset, int (*expected)(uint32_t unit), uint32_t last) {
    if (!is_single_byte(charset)) return nullptr;
    UnitByteTable &table = table_for(charset);
    using Road = UnitByteTable::DirectRoad;
    if (table.direct_road() == Road::unasked && converter_open(charset)) {
        iconv_t cd = fromUnicodeConverters[charset];
        bool own = true;
        for (uint32_t unit = 1; unit <= last && own; ++unit) {
            const int want = unit < 0x80 ? static_cast<int>(unit) : expected(unit);
            own = want < 0 || byte_of(cd, table, static_cast<uint16_t>(unit)) == want;
        }
        table.set_direct_road(own ? Road::holds : Road::fails);
    }
    return table.direct_road() == Road::holds ? table.for_kernels(true).noByte : nullptr;
}

namespace {

// Units to bytes when the room holds them all (one byte a unit, "?" for a
// unit without one), asking the converter cd itself. Returns the position
// after the last byte, or null on an answer the table cannot hold.
char *units_to_bytes(iconv_t cd, UnitByteTable &table, const uint16_t *u, const uint16_t *end, char *o) {
    return through_table(table, u, end, o, true, [&](uint16_t unit, char *at) -> char * {
        const int byte = byte_of(cd, table, unit);
        if (byte == kOddAnswer) return nullptr;
        *at = byte == UnitByteTable::kNoByte ? '?' : static_cast<char>(byte);
        return at + 1;
    });
}

// The passes when the room may run out: a pass starts at the text's start or
// after a rejected unit; a failure leaves the pointers on the last pass's
// start and the length at what that pass wrote, as on the iconv road. Every
// unit is asked first, so that an answer the table cannot hold leaves the
// text to the passes with nothing written.
bool encode_in_passes(iconv_t cd, UnitByteTable &table, const uint16_t **source, char **destination,
                      uint32_t *length, int &result) {
    const uint16_t *units = *source;
    for (const uint16_t *u = units; *u != 0; ++u)
        if (byte_of(cd, table, *u) == kOddAnswer) return false;
    auto *out = reinterpret_cast<uint8_t *>(*destination);
    const uint16_t *passIn = units;
    uint8_t *passOut = out;
    uint32_t left = *length, total = 0;
    for (const uint16_t *u = units; left > 0; ++u) {
        const int byte = byte_of(cd, table, *u);
        if (byte == UnitByteTable::kNoByte) {
            *out++ = '?';
            --left;
            total += static_cast<uint32_t>(out - passOut);
            passIn = u + 1;
            passOut = out;
            continue;
        }
        *out++ = static_cast<uint8_t>(byte);
        --left;
        if (*u != 0) continue;
        *source = u + 1;
        *destination = reinterpret_cast<char *>(out);
        *length = total + static_cast<uint32_t>(out - passOut);
        result = 1;
        return true;
    }
    *source = passIn;
    *destination = reinterpret_cast<char *>(passOut);
    *length = static_cast<uint32_t>(out - passOut);
    result = 0;
    return true;
}

}  // namespace

bool encode_by_table(CharsetId charset, iconv_t cd, const uint16_t **source, char **destination,
                     uint32_t *length, int &result) {
    if (!is_single_byte(charset)) return false;
    UnitByteTable &table = table_for(charset);
    const uint16_t *units = *source;
    const size_t count = kernels().terminated_units(units);  // the 0 unit included
    if (count > *length) return encode_in_passes(cd, table, source, destination, length, result);
    char *end = units_to_bytes(cd, table, units, units + count - 1, *destination);
    if (end == nullptr) return false;
    *end++ = 0;
    *source = units + count;
    *destination = end;
    *length = static_cast<uint32_t>(count);
    result = 1;
    return true;
}

}  // namespace textconv::engine
