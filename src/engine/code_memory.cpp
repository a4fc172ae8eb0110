// UTF-16 to a stateless charset of one- and two-byte characters (Shift-JIS,
// EUC-JP, EUC-KR, GBK, GB2312, Big5) through the engine's memory of what its
// open converter made of each unit: its bytes, or a rejection. A unit is
// asked on first sight; the results, pointers and lengths are those of the
// converter's passes (a pass ends at a rejected unit, which becomes its
// row-13 code or "?"), also when the room runs out. Short strings and text
// with many units the charset lacks no longer pay an iconv call each.
#include <errno.h>
#include <iconv.h>

#include <cstring>

#include "engine/engine.h"
#include "frame/registry.h"
#include "japanese/japanese.h"

namespace textconv::engine {
namespace {

// A unit's answer: the bytes it becomes (one to three: EUC-JP writes JIS
// X 0212 in three) and the least output room in which the converter writes
// them; size 0 while unknown. For a unit the converter rejects, the bytes
// that stand for it (its row-13 code where the library's table has one,
// else "?"), and a room that also covers the converter's own: below it, the
// converter reports a full output instead (EUC-JP wants two bytes before it
// looks a unit up).
struct Code {
    uint8_t size;
    uint8_t room;
    bool rejected;
    uint8_t bytes[3];
};

// ASCII units have a slot each, the others share a direct-mapped cache,
// where a unit that finds its slot taken is asked again. Static storage,
// 17 KiB; nothing is allocated.
class UnitCodeMemory {
  public:
    CharsetId owner() const { return owner_; }
    void claim(CharsetId charset) {
        if (owner_ == charset) return;
        std::memset(this, 0, sizeof *this);
        owner_ = charset;
    }
    Code find(uint16_t unit) const {
        const Slot &s = slots_[slot_of(unit)];
        return s.unit == unit ? s.code : Code{};
    }
    void record(uint16_t unit, Code code) { slots_[slot_of(unit)] = {unit, code}; }
    // The units from u on whose answers are known and fit in `left` bytes,
    // to out; a rejected one's stand-in starts a new pass (its start in
    // passIn, passOut). Stops at the terminator, a unit not known, or the
    // room. Returns where it stopped in the source.
    const uint16_t *known_run(const uint16_t *u, char *&out, uint32_t &left, const uint16_t *&passIn,
                              char *&passOut) const {
        char *o = out;
        for (;; ++u) {
            const Slot &s = slots_[slot_of(*u)];
            const uint8_t size = s.code.size;
            // Empty slots hold unit 0, and the terminator is never recorded.
            if (s.unit != *u || size == 0 || s.code.room > left || *u == 0) break;
            o[0] = static_cast<char>(s.code.bytes[0]);
            if (size > 1) {
                o[1] = static_cast<char>(s.code.bytes[1]);
                if (size > 2) o[2] = static_cast<char>(s.code.bytes[2]);
            }
            o += size;
            left -= size;
            if (s.code.rejected) passIn = u + 1, passOut = o;
        }
        out = o;
        return u;
    }

  private:
    static constexpr unsigned kSharedBits = 11;
    static constexpr unsigned kShared = 1u << kSharedBits;
    struct Slot {
        uint16_t unit;
        Code code;
    };
    static unsigned slot_of(uint16_t unit) {
        return unit < 0x80 ? unit : 0x80 + ((unit * 0x9E3779B1u) >> (32 - kSharedBits));
    }
    CharsetId owner_;
    Slot slots_[0x80 + kShared];
};

// Two memories: for two charsets used in turn (the device's and a server's,
// say); a third takes the one used less lately, which starts again for it.
UnitCodeMemory memories[2];
unsigned lastUsed = 0;

UnitCodeMemory &memory_for(CharsetId charset) {
    if (memories[lastUsed].owner() != charset) {
        lastUsed ^= 1;
        memories[lastUsed].claim(charset);
    }
    return memories[lastUsed];
}

constexpr bool is_high_surrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One call of the converter on `count` units alone with `room` bytes of
// output; the bytes written, or -1 with errno set.
int convert(iconv_t cd, const uint16_t *units, size_t count, char *bytes, size_t room) {
    char *in = reinterpret_cast<char *>(const_cast<uint16_t *>(units)), *out = bytes;
    size_t inLeft = 2 * count, outLeft = room;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == kIconvFailed) return inLeft == 2 * count ? -1 : -2;
    return static_cast<int>(room - outLeft);
}

// What the converter makes of `count` units alone: their bytes (one to
// three) or a rejection, with the stand-in of `unit` (the first of them); or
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
    if (size < 1 || size > 3) return {};
    Code code{static_cast<uint8_t>(size), static_cast<uint8_t>(size), false, {}};
    std::memcpy(code.bytes, bytes, code.size);
    char again[3];
    return convert(cd, units, count, again, code.size) == size ? code : Code{};
}

// The answer for the unit at u. A surrogate is asked every time and never
// remembered: a high one before a low one as the pair (a charset that holds
// it leaves the text to the passes), any other alone.
bool code_at_is_rememberable(uint16_t u) { return u != 0 && !is_high_surrogate(u) && !is_low_surrogate(u); }

Code code_at(UnitCodeMemory &memory, iconv_t cd, CharsetId charset, const uint16_t *u) {
    if (*u == 0) return {1, 1, false, {0}};
    if (is_high_surrogate(*u) || is_low_surrogate(*u)) {
        const Code code = ask(cd, charset, u, is_high_surrogate(*u) && is_low_surrogate(u[1]) ? 2 : 1);
        return code.rejected ? code : Code{};
    }
    Code code = memory.find(*u);
    if (code.size != 0) return code;
    code = ask(cd, charset, u, 1);
    if (code.size != 0) memory.record(*u, code);
    return code;
}

}  // namespace

int remembered_unit_to_double_byte(CharsetId charset, uint32_t unit, char **cursor) {
    const auto u = static_cast<uint16_t>(unit);
    UnitCodeMemory &memory = memory_for(charset);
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

bool encode_by_codes(CharsetId charset, iconv_t cd, const uint16_t **source, char **destination,
                     uint32_t *length, int &result, PassStart &resume) {
    if (!is_double_byte(charset)) return false;
    UnitCodeMemory &memory = memory_for(charset);
    const uint16_t *u = *source, *passIn = u;
    char *out = *destination, *passOut = out;
    for (uint32_t left = *length;; ++u) {
        u = memory.known_run(u, out, left, passIn, passOut);
        const Code code = code_at(memory, cd, charset, u);
        if (code.size == 0) {  // an answer the memory cannot hold
            resume = {passIn, passOut, static_cast<uint32_t>(passOut - *destination)};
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
