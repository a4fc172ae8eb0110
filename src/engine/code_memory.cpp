// UTF-16 to a charset of one- and two-byte characters (Shift-JIS, EUC-JP,
// EUC-KR, GBK, GB2312, Big5, Big5-HKSCS but for the units it composes) or
// to GB18030 (whose BMP units take one, two or four bytes) through the
// engine's memory of what its open converter made of each unit: its bytes,
// or a rejection. A unit is asked on first sight; the results, pointers and
// lengths are those of the converter's passes (a pass ends at a rejected
// unit, which becomes its row-13 code or "?"), also when the room runs out.
// Short strings and text with many units the charset lacks no longer pay an
// iconv call each.
#include <errno.h>
#include <iconv.h>

#include <bit>
#include <cstring>

#include "engine/engine.h"
#include "engine/memories.h"
#include "frame/registry.h"
#include "japanese/japanese.h"

namespace textconv::engine {
namespace {

// The charsets written here.
constexpr bool has_codes(CharsetId charset) {
    return is_double_byte(charset) || charset == CHARSET_GB18030 || charset == CHARSET_BIG5HKSCS;
}

// Units the converter keeps back to see whether a combining mark follows
// (Big5-HKSCS writes Ê and ê with U+0304 or U+030C as one code): never
// asked alone, which would leave one held in the converter; the passes
// take the text from there.
constexpr bool held_for_what_follows(CharsetId charset, uint16_t unit) {
    return charset == CHARSET_BIG5HKSCS && (unit == 0xCA || unit == 0xEA);
}

// A unit's answer: the bytes it becomes (one to four: EUC-JP writes JIS
// X 0212 in three, GB18030 much of the BMP in four) and the least output
// room in which the converter writes them; size 0 while unknown. For a
// unit the converter rejects, the bytes that stand for it (its row-13 code
// where the library's table has one, else "?"), and a room that also covers
// the converter's own: below it, the converter reports a full output
// instead (EUC-JP wants two bytes before it looks a unit up).
struct Code {
    uint8_t size;
    uint8_t room;
    bool rejected;
    uint8_t bytes[4];
};

// A plain answer in 16 bits: 0x01..0xFF one byte, a lead and a trail as two
// bytes, 0xFF01 / 0xFF02 a rejected unit whose stand-in is "?" in a room of
// one / two bytes (no charset here has a lead 0xFF); 0 for none.
constexpr uint16_t kRejectedPacked = 0xFF00;

uint16_t packed(const Code &code) {
    if (code.rejected)
        return code.size == 1 && code.bytes[0] == '?' && code.room <= 2 ? kRejectedPacked | code.room : 0;
    if (code.room != code.size || code.bytes[0] == 0 || code.bytes[0] == 0xFF) return 0;
    if (code.size == 1) return code.bytes[0];
    return code.size == 2 ? static_cast<uint16_t>(code.bytes[0] << 8 | code.bytes[1]) : 0;
}

Code unpacked(uint16_t p) {
    if (p >> 8 == 0xFF) return {1, static_cast<uint8_t>(p & 0xFF), true, {'?'}};
    if (p < 0x100) return {1, 1, false, {static_cast<uint8_t>(p)}};
    return {2, 2, false, {static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)}};
}

// ASCII units have a slot each, the others share a direct-mapped cache of
// plain answers, four bytes a slot, where a unit that finds its slot taken
// is asked again; the other answers (row-13 stand-ins, three or four bytes,
// a room unlike the size) are kept in a cache beside it. Static storage, 42 KiB;
// nothing is allocated.
class UnitCodeMemory : public CharsetOwned<UnitCodeMemory> {
  public:
    Code find(uint16_t unit) const {
        if (const Slot &s = slots_[slot_of(unit)]; s.unit == unit && s.code != 0) return unpacked(s.code);
        const Side &side = side_[side_of(unit)];
        return side.unit == unit ? side.code : Code{};
    }
    void record(uint16_t unit, Code code) {
        const uint16_t p = packed(code);
        if (p != 0 || slots_[slot_of(unit)].unit == unit) slots_[slot_of(unit)] = {unit, p};
        if (p == 0) side_[side_of(unit)] = {unit, code};
    }
    // The units from u on whose plain answers are known and fit in `left`
    // bytes, to out; a rejected one's "?" starts a new pass (its start in
    // passIn, passOut). Stops at the terminator (never recorded, and empty
    // slots hold unit 0 with no answer), a unit not known, or the room.
    // Returns where it stopped in the source.
    const uint16_t *known_run(const uint16_t *u, char *&out, uint32_t &left, const uint16_t *&passIn,
                              char *&passOut) const {
        char *o = out;
        for (;; ++u) {
            const Slot s = slots_[slot_of(*u)];
            if (s.unit != *u || s.code == 0) break;
            if (s.code < 0x100) {
                if (left == 0) break;
                *o++ = static_cast<char>(s.code);
                --left;
            } else if (s.code >> 8 != 0xFF) {
                if (left < 2) break;
                o[0] = static_cast<char>(s.code >> 8);
                o[1] = static_cast<char>(s.code);
                o += 2;
                left -= 2;
            } else {
                if (left < (s.code & 0xFFu)) break;
                *o++ = '?';
                --left;
                passIn = u + 1, passOut = o;
            }
        }
        out = o;
        return u;
    }

    // The units from u up to end whose plain answers are known, to out, "?"
    // for a rejected one (noted in `rejected`), with no room to mind.
    // Returns where it stopped.
    const uint16_t *known_units(const uint16_t *u, const uint16_t *end, char *&out, bool &rejected) const {
        char *o = out;
        const bool asciiItself = asciiItself_;  // read once: the stores below may alias it
        for (; u < end; ++u) {
            const Slot s = slots_[slot_of(*u)];
            if (s.unit != *u || s.code == 0) break;
            if (s.code < 0x100) {
                *o++ = static_cast<char>(s.code);
                // Mostly ASCII follows a one-byte character.
                if (asciiItself) u = ascii_run(u + 1, end, o) - 1;
            } else if (s.code >> 8 != 0xFF) {
                o[0] = static_cast<char>(s.code >> 8);
                o[1] = static_cast<char>(s.code);
                o += 2;
            } else {
                *o++ = '?';
                rejected = true;
            }
        }
        out = o;
        return u;
    }

    // Whether the converter has been asked for the units 1..0x7F at once.
    bool ascii_learned() const { return asciiAsked_; }
    // Asks the converter for all of them at once; when it writes exactly
    // themselves, one byte each in as many bytes of room, that is each
    // one's answer alone too (the charsets here are stateless).
    void learn_ascii(iconv_t cd);

  private:
    // The units from u while they are 1..0x7F, each its own byte: four at a
    // time in one word (little-endian words; elsewhere a unit at a time).
    static const uint16_t *ascii_run(const uint16_t *u, const uint16_t *end, char *&o) {
        if constexpr (std::endian::native == std::endian::little)
            for (; end - u >= 4 && static_cast<uint16_t>(*u - 1) < 0x7F; u += 4, o += 4) {
                uint64_t x;
                std::memcpy(&x, u, 8);
                const bool zero = ((x - 0x0001000100010001u) & ~x & 0x8000800080008000u) != 0;
                if ((x & 0xFF80FF80FF80FF80u) != 0 || zero) break;
                x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
                const auto bytes = static_cast<uint32_t>(x | x >> 16);
                std::memcpy(o, &bytes, 4);
            }
        while (u < end && static_cast<uint16_t>(*u - 1) < 0x7F) *o++ = static_cast<char>(*u++);
        return u;
    }
    static constexpr unsigned kSharedBits = 13;
    static constexpr unsigned kShared = 1u << kSharedBits;
    static constexpr unsigned kSideBits = 10;
    struct Slot {
        uint16_t unit;
        uint16_t code;
    };
    struct Side {
        uint16_t unit;
        Code code;
    };
    static unsigned slot_of(uint16_t unit) {
        return unit < 0x80 ? unit : 0x80 + ((unit * 0x9E3779B1u) >> (32 - kSharedBits));
    }
    static unsigned side_of(uint16_t unit) { return (unit * 0x9E3779B1u) >> (32 - kSideBits); }
    Slot slots_[0x80 + kShared];
    Side side_[1u << kSideBits];
    bool asciiAsked_;
    bool asciiItself_;  // units 1..0x7F are known to give themselves
};

LastTwo<UnitCodeMemory> memories;

constexpr bool is_high_surrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One call of the converter on `count` units alone with `room` bytes of
// output: the bytes written; -1 (errno set) when it took none of them, -2
// when it failed after taking some.
int convert(iconv_t cd, const uint16_t *units, size_t count, char *bytes, size_t room) {
    char *in = reinterpret_cast<char *>(const_cast<uint16_t *>(units)), *out = bytes;
    size_t inLeft = 2 * count, outLeft = room;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed) return inLeft == 2 * count ? -1 : -2;
    return static_cast<int>(room - outLeft);
}

void UnitCodeMemory::learn_ascii(iconv_t cd) {
    asciiAsked_ = true;
    uint16_t units[0x7F];
    char bytes[0x7F];
    for (uint16_t u = 1; u < 0x80; ++u) units[u - 1] = u;
    if (convert(cd, units, 0x7F, bytes, sizeof bytes) != 0x7F) return;
    for (uint16_t u = 1; u < 0x80; ++u)
        if (static_cast<uint8_t>(bytes[u - 1]) != u) return;
    for (uint16_t u = 1; u < 0x80; ++u) slots_[u] = {u, u};
    asciiItself_ = true;
}

// What the converter makes of `count` units alone: their bytes (one to
// four) or a rejection, with the stand-in of `unit` (the first of them); or
// size 0 for anything else (no bytes, more bytes, bytes it will not write in
// a room of their size, a rejection in no room up to four bytes), which the
// memory cannot hold.
Code ask(iconv_t cd, CharsetId charset, const uint16_t *units, size_t count) {
    char bytes[8];
    const int size = convert(cd, units, count, bytes, sizeof bytes);
    if (size == -1 && errno == EILSEQ) {
        Code code{2, 2, true, {}};
        if (!japanese::row13_code_of(charset, units[0], code.bytes)) code = {1, 1, true, {'?'}};
        uint8_t room = 0;
        while (room <= 4 && !(convert(cd, units, count, bytes, room) == -1 && errno == EILSEQ)) ++room;
        if (room > 4) return {};
        if (code.room < room) code.room = room;
        return code;
    }
    if (size < 1 || size > 4) return {};
    Code code{static_cast<uint8_t>(size), static_cast<uint8_t>(size), false, {}};
    std::memcpy(code.bytes, bytes, code.size);
    char again[4];
    return convert(cd, units, count, again, code.size) == size ? code : Code{};
}

// Whether the memory may hold the answer for unit u alone.
bool code_at_is_rememberable(uint16_t u) { return u != 0 && !is_high_surrogate(u) && !is_low_surrogate(u); }

// The answer for the unit at u. A surrogate is asked every time and never
// remembered: a high one before a low one as the pair (a charset that holds
// it leaves the text to the passes), any other alone.
Code code_at(UnitCodeMemory &memory, iconv_t cd, CharsetId charset, const uint16_t *u) {
    if (*u == 0) return {1, 1, false, {0}};
    if (held_for_what_follows(charset, *u)) return {};
    if (is_high_surrogate(*u) || is_low_surrogate(*u)) {
        const Code code = ask(cd, charset, u, is_high_surrogate(*u) && is_low_surrogate(u[1]) ? 2 : 1);
        return code.rejected ? code : Code{};
    }
    Code code = memory.find(*u);
    if (code.size != 0) return code;
    if (!memory.ascii_learned()) {
        memory.learn_ascii(cd);
        if ((code = memory.find(*u)).size != 0) return code;
    }
    code = ask(cd, charset, u, 1);
    if (code.size != 0) memory.record(*u, code);
    return code;
}

}  // namespace

int remembered_unit_to_double_byte(CharsetId charset, uint32_t unit, char **cursor) {
    const auto u = static_cast<uint16_t>(unit);
    UnitCodeMemory &memory = memories.of(charset);
    Code code = is_high_surrogate(u) || is_low_surrogate(u) ? Code{} : memory.find(u);
    if (code.size == 0) {
        // Not known: the converter's own answer, as on the plain path (which
        // opens it, with its question and messages); remembered once open.
        const int result = unit_to_charset(charset, unit, cursor);
        const ConverterCell cell = fromUnicodeConverters[charset];
        if (code_at_is_rememberable(u) && cell != unopened_cell() && cell != failed_cell())
            code_at(memory, static_cast<iconv_t>(cell), charset, &u);
        return result;
    }
    // A rejected unit without a row-13 code writes nothing.
    if (code.rejected && code.bytes[0] == '?') return 0;
    for (int i = 0; i < code.size; ++i) *(*cursor)++ = static_cast<char>(code.bytes[i]);
    return 1;
}

char *units_to_double_byte(CharsetId charset, const uint16_t *units, uint32_t count, char *o, int &result) {
    // With the roads off every unit goes to the converter on its own.
    const UnitCodeMemory *memory = roads_on() ? &memories.of(charset) : nullptr;
    bool rejected = false;
    for (const uint16_t *u = units, *end = units + count; u < end; ++u) {
        // Runs of known units at once; any other unit on its own.
        if (memory && (u = memory->known_units(u, end, o, rejected)) == end) break;
        if (!remembered_unit_to_charset(charset, *u, &o)) {
            *o++ = '?';
            result = 0;
        }
    }
    if (rejected) result = 0;
    return o;
}

bool encode_by_codes(CharsetId charset, iconv_t cd, const uint16_t **source, char **destination,
                     uint32_t *length, int &result, PassStart &resume) {
    if (!has_codes(charset)) return false;
    UnitCodeMemory &memory = memories.of(charset);
    const uint16_t *u = *source, *passIn = u;
    char *out = *destination, *passOut = out;
    for (uint32_t left = *length;; ++u) {
        u = memory.known_run(u, out, left, passIn, passOut);
        const Code code = code_at(memory, cd, charset, u);
        if (code.size == 0) {  // an answer the memory cannot hold: the passes go on from it
            resume = {u, out, static_cast<uint32_t>(out - *destination), passIn,
                      static_cast<uint32_t>(out - passOut)};
            return false;
        }
        if (code.room > left) {  // the room ends this pass
            result = 0;
            *length = static_cast<uint32_t>(out - passOut);
            *source = passIn;
            *destination = passOut;
            return true;
        }
        for (int i = 0; i < code.size; ++i) *out++ = static_cast<char>(code.bytes[i]);
        left -= code.size;
        if (code.rejected) passIn = u + 1, passOut = out;
        if (*u != 0) continue;
        result = 1;
        *length = static_cast<uint32_t>(out - *destination);
        *source = u + 1;
        *destination = out;
        return true;
    }
}

}  // namespace textconv::engine
