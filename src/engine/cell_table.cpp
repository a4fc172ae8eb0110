// Whole strings of a stateless charset of one- and two-byte characters
// (Shift-JIS, EUC-JP, EUC-KR, GBK, GB2312, Big5, Big5-HKSCS with its
// characters of two units, and GB18030 with its four-byte ones) to UTF-16 by what the charset's open
// converter makes of each byte alone (asked once per charset) and of each two-byte cell or four-byte
// character (asked on first sight). The passes of the iconv road are kept in the results, the pointers and
// the length, also when the room runs out: a pass ends at a rejected sequence, which becomes U+FFFD and a
// step of one byte, or the unit of its row-13 cell and a step of two.
#include <errno.h>
#include <iconv.h>

#include <cstring>

#include "engine/engine.h"
#include "engine/memories.h"
#include "frame/registry.h"
#include "japanese/japanese.h"

namespace textconv::engine {
namespace {

// The charsets read here: the stateless ones of one- and two-byte
// characters, Big5-HKSCS and GB18030.
constexpr bool has_cells(CharsetId charset) {
    return is_double_byte(charset) || charset == CHARSET_GB18030 || charset == CHARSET_BIG5HKSCS;
}

// What a byte is on its own: a unit, or a flag above 0xFFFF.
constexpr uint32_t kRejected = 1u << 16, kLead = 1u << 17, kTerminator = 1u << 18;

struct LeadTable {
    enum State : uint8_t { unasked, usable, unusable };
    State state = unasked;
    uint32_t entries[256];
};

// A two-byte cell's answer: its unit (kind unit), or a rejection (kind
// rejected: U+FFFD and a step of one byte; kind row13: the unit of the
// library's row-13 cell and a step of two); kind unknown while not asked.
// A lead of three-byte characters (EUC-JP's 0x8F) keeps the cell of its
// last third byte: kind unit3 or rejected3 (U+FFFD, a step of one). A
// four-byte character of GB18030 is kind unit4, or pair4 with the second
// unit of its pair; a two-byte character of two units (Big5-HKSCS) is kind
// pair2. For a pair, third is 1 when the converter writes the first unit
// alone in a room for one (and then reports a full output), 0 when it
// writes none.
struct Cell {
    enum Kind : uint8_t { unknown, unit, rejected, row13, unit3, rejected3, unit4, pair4, pair2 };
    uint16_t key;
    uint16_t value;
    Kind kind;
    uint8_t third;
    uint16_t second;
};

// The cells of one charset in a direct-mapped cache, where a cell that finds
// its slot taken is asked again. Static storage, 16 KiB.
class CellMemory : public CharsetOwned<CellMemory> {
  public:
    Cell find(uint16_t key) const {
        const Cell &c = cells_[slot_of(key)];
        return c.key == key ? c : Cell{};
    }
    void record(Cell cell) { cells_[slot_of(cell.key)] = cell; }
    const Cell *cells() const { return cells_; }
    static unsigned slot_of(uint16_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }

  private:
    static constexpr unsigned kSlotBits = 11;
    static constexpr unsigned kSlots = 1u << kSlotBits;
    Cell cells_[kSlots];
};

// One lead table for each charset of one- and two-byte characters (1 KiB
// each), none for the others.
LeadTable leadTables[kPicked<has_cells>];

LeadTable &lead_table_for(CharsetId charset) { return leadTables[place_among<has_cells>(charset)]; }

// GB18030's four-byte characters (and rejected four-byte sequences) in a
// direct-mapped cache keyed by all four bytes. Static storage, 12 KiB.
class FourByteMemory {
  public:
    Cell find(uint32_t key) const {
        const Slot &s = slots_[slot_of(key)];
        return s.key == key ? s.cell : Cell{};
    }
    void record(uint32_t key, Cell cell) { slots_[slot_of(key)] = {key, cell}; }

  private:
    static constexpr unsigned kSlotBits = 10;
    struct Slot {
        uint32_t key;  // 0 while empty: a four-byte character's lead is not 0
        Cell cell;
    };
    static unsigned slot_of(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }
    Slot slots_[1u << kSlotBits];
};
FourByteMemory fourByteCells;

// Two cell memories, as for the units: a third charset takes the one used
// less lately.
LastTwo<CellMemory> cellMemories;

// The two-byte cells of two charsets, held directly for every lead from 0x80
// and every trail: the unit, U+FFFD for a rejected cell (a step of one), 0
// while not asked or for an answer kept in the memories instead (row 13,
// three bytes, a cell that reads as U+FFFD). A third charset takes the table
// used less lately. 64 KiB of static storage each, of which a text touches
// the rows of the leads it uses; a text of random bytes reads as fast as any.
using DirectCells = uint16_t (*)[256];
class DirectTable {
  public:
    CharsetId owner() const { return owner_; }
    void claim(CharsetId charset) {
        // A table never used is still all zero (and untouched).
        if (owner_ != CHARSET_NONE) std::memset(units, 0, sizeof units);
        owner_ = charset;
    }
    uint16_t units[128][256];

  private:
    CharsetId owner_;
};
LastTwo<DirectTable> directTables;

DirectCells direct_cells_for(CharsetId charset) { return directTables.of(charset).units; }

// The direct cell of lead and trail as a Cell, or kind unknown.
Cell direct_cell(const uint16_t (*direct)[256], uint16_t key) {
    const uint16_t unit = direct[(key >> 8) - 0x80][key & 0xFF];
    if (unit == 0) return {};
    return {key, unit, unit == kReplacementCharacter ? Cell::rejected : Cell::unit, 0, 0};
}

// What the converter makes of `size` bytes (up to four) alone: how many
// units it wrote into units (up to two), or -1 with errno set; -2 for
// anything else (no unit, more units, part taken). The answer is `marked`
// when the converter put its mark in front of the units.
int32_t ask_units(iconv_t cd, const uint8_t *bytes, size_t size, uint16_t units[2], bool &marked) {
    char in[4];
    std::memcpy(in, bytes, size);
    uint16_t out[4];
    char *from = in, *to = reinterpret_cast<char *>(out);
    size_t inLeft = size, outLeft = sizeof out;
    if (iconv(cd, &from, &inLeft, &to, &outLeft) == kIconvFailed) return inLeft == size ? -1 : -2;
    size_t count = (sizeof out - outLeft) / 2;
    marked = count >= 2 && out[0] == kByteOrderMark;
    const uint16_t *text = marked ? out + 1 : out;
    count -= marked ? 1 : 0;
    if (count == 0 || count > 2) return -2;
    std::memcpy(units, text, 2 * count);
    return static_cast<int32_t>(count);
}

// The same for an answer of one unit: the unit, -1 or -2.
int32_t ask(iconv_t cd, const uint8_t *bytes, size_t size, bool &marked) {
    uint16_t units[2];
    const int32_t count = ask_units(cd, bytes, size, units, marked);
    return count == 1 ? units[0] : count == 2 ? -2 : count;
}

// Every byte alone: a unit, rejected, or the lead of a longer character.
// Any other answer makes the table unusable, and so does a converter that
// marks more than its first output (the passes' results then depend on the
// room the marks take).
[[gnu::noinline, gnu::cold]] void learn_lead_table(LeadTable &table, iconv_t cd) {
    int marks = 0;
    bool usable = true;
    for (int byte = 1; byte < 256 && usable; ++byte) {
        const uint8_t b = static_cast<uint8_t>(byte);
        bool marked = false;
        const int32_t unit = ask(cd, &b, 1, marked);
        const int error = errno;
        marks += marked;
        table.entries[byte] = unit >= 0                       ? static_cast<uint32_t>(unit)
                              : unit == -1 && error == EILSEQ ? kRejected
                                                              : kLead;
        usable = marks <= 1 && unit != -2 && (unit >= 0 || error == EILSEQ || error == EINVAL);
    }
    table.entries[0] = kTerminator;
    table.state = usable ? LeadTable::usable : LeadTable::unusable;
}

inline const LeadTable *lead_table(CharsetId charset, iconv_t cd) {
    LeadTable &table = lead_table_for(charset);
    if (table.state == LeadTable::unasked) learn_lead_table(table, cd);
    return table.state == LeadTable::usable ? &table : nullptr;
}

// The cell at p (p[0] a lead byte, p[1] within the string), asked when not
// known; kind unknown for an answer the memory cannot hold ("incomplete": a
// three-byte character).
// The answer for the three bytes at p (p[0] a lead whose two-byte cells are
// incomplete): kind unit3 or rejected3, unknown for any other.
Cell third_byte_cell(iconv_t cd, uint16_t key, const uint8_t *p) {
    bool marked = false;
    const int32_t unit = p[2] != 0 ? ask(cd, p, 3, marked) : -2;
    const int error = errno;
    if (marked) return {};
    if (unit >= 0) return {key, static_cast<uint16_t>(unit), Cell::unit3, p[2], 0};
    if (unit == -1 && error == EILSEQ) return {key, kReplacementCharacter, Cell::rejected3, p[2], 0};
    return {};
}

// Whether the converter writes the first unit of the pair that the `size`
// bytes at p make in a room for one unit: 1, 0, or -1 for any other answer.
// The converter is reset after, as it may hold the second.
int first_unit_alone(iconv_t cd, CharsetId charset, const uint8_t *p, size_t size) {
    char in[4], out[2];
    std::memcpy(in, p, size);
    char *from = in, *to = out;
    size_t inLeft = size, outLeft = sizeof out;
    const bool full = iconv(cd, &from, &inLeft, &to, &outLeft) == kIconvFailed && errno == E2BIG;
    drop_held_unit(cd, charset);
    if (!full) return -1;
    return outLeft == 0 ? 1 : outLeft == sizeof out ? 0 : -1;
}

// A pair's cell, or kind unknown when the converter's way with a room for
// one unit is unlike both that the cells know.
Cell pair_cell(iconv_t cd, CharsetId charset, const uint8_t *p, size_t size, uint16_t key, Cell::Kind kind,
               const uint16_t units[2]) {
    const int alone = first_unit_alone(cd, charset, p, size);
    if (alone < 0) return {};
    return {key, units[0], kind, static_cast<uint8_t>(alone), units[1]};
}

// The GB18030 character at p (p[1] a digit byte, p[2] within the string),
// asked when not known: kind unit4, pair4 or rejected (U+FFFD, a step of
// one); unknown for a string that ends within it or any other answer.
Cell four_byte_cell(iconv_t cd, const uint8_t *p) {
    if (p[2] == 0) return {};
    const uint32_t key = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    if (const Cell known = fourByteCells.find(key); known.kind != Cell::unknown) return known;
    uint16_t units[2];
    bool marked = false;
    const int32_t count = ask_units(cd, p, 4, units, marked);
    const int error = errno;
    Cell cell{};
    if (marked) return cell;
    if (count == 1) cell = {0, units[0], Cell::unit4, 0, 0};
    if (count == 2) cell = pair_cell(cd, CHARSET_GB18030, p, 4, 0, Cell::pair4, units);
    if (count == -1 && error == EILSEQ) cell = {0, kReplacementCharacter, Cell::rejected, 0, 0};
    if (cell.kind != Cell::unknown) fourByteCells.record(key, cell);
    return cell;
}

// The cell at p (p[0] a lead byte, p[1] within the string, and p[2] when
// p[1] is not the terminator), asked when not known; kind unknown for an
// answer the memory cannot hold.
Cell cell_at(CellMemory &memory, DirectCells direct, CharsetId charset, iconv_t cd, const uint8_t *p) {
    if (charset == CHARSET_GB18030 && p[1] >= '0' && p[1] <= '9') return four_byte_cell(cd, p);
    const auto key = static_cast<uint16_t>(p[0] << 8 | p[1]);
    const bool held = direct != nullptr && p[0] >= 0x80;
    if (held) {
        if (const Cell known = direct_cell(direct, key); known.kind != Cell::unknown) return known;
    }
    Cell cell = memory.find(key);
    const bool threeBytes = cell.kind == Cell::unit3 || cell.kind == Cell::rejected3;
    if (cell.kind != Cell::unknown && (!threeBytes || cell.third == p[2])) return cell;
    bool marked = false;
    uint16_t units[2];
    const int32_t count = ask_units(cd, p, 2, units, marked);
    const int error = errno;
    if (marked) return {};
    if (count == 1) {
        cell = {key, units[0], Cell::unit, 0, 0};
    } else if (count == 2) {
        cell = pair_cell(cd, charset, p, 2, key, Cell::pair2, units);
    } else if (count == -1 && error == EILSEQ) {
        const uint16_t row13 = p[1] != 0 ? japanese::row13_unit_of(charset, p) : 0;
        cell = row13 ? Cell{key, row13, Cell::row13, 0, 0}
                     : Cell{key, kReplacementCharacter, Cell::rejected, 0, 0};
    } else if (count == -1 && error == EINVAL && p[1] != 0) {
        cell = third_byte_cell(cd, key, p);
    } else {
        return {};
    }
    const bool plain =
        (cell.kind == Cell::unit && cell.value != kReplacementCharacter) || cell.kind == Cell::rejected;
    if (held && plain)
        direct[p[0] - 0x80][p[1]] = cell.value;
    else if (cell.kind != Cell::unknown)
        memory.record(cell);
    return cell;
}

// The bytes a cell's character takes in the source (one for a rejection).
size_t step_of(const Cell &cell) {
    switch (cell.kind) {
        case Cell::unit:
        case Cell::row13:
        case Cell::pair2:
            return 2;
        case Cell::unit3:
            return 3;
        case Cell::unit4:
        case Cell::pair4:
            return 4;
        default:
            return 1;
    }
}

// The unit a byte that is no lead stands for: its own, U+FFFD when rejected,
// 0 for the terminator.
uint16_t unit_of_byte(uint32_t entry) {
    if (entry <= 0xFFFF) return static_cast<uint16_t>(entry);
    return entry == kRejected ? kReplacementCharacter : 0;
}

// Where a decoding stands: the source and output positions, the units left
// in the room, and where the pass began.
struct Cursor {
    const uint8_t *in;
    uint16_t *out;
    uint32_t left;
    const uint8_t *passIn;
    uint16_t *passOut;
};

// The next character at c: its unit written, c moved past it; a rejected
// one starts a new pass. Returns 1 for the terminator (written), 0 to go
// on, -1 when the room is full, -2 for an answer the memory cannot hold.
int step(CellMemory &memory, DirectCells direct, CharsetId charset, iconv_t cd, const LeadTable &table,
         Cursor &c) {
    const uint32_t entry = table.entries[*c.in];
    if (c.left == 0) return -1;
    if (entry != kLead) {
        *c.out++ = unit_of_byte(entry);
        --c.left;
        if (entry == kTerminator) return 1;
        if (entry == kRejected) c.passIn = c.in + 1, c.passOut = c.out;
        ++c.in;
        return 0;
    }
    const Cell cell = cell_at(memory, direct, charset, cd, c.in);
    if (cell.kind == Cell::unknown) return -2;
    const bool pair = cell.kind == Cell::pair4 || cell.kind == Cell::pair2;
    if (pair && c.left < 2) {
        if (cell.third) *c.out++ = cell.value, c.left = 0;  // what the converter writes
        return -1;
    }
    *c.out++ = cell.value;
    if (pair) *c.out++ = cell.second;
    c.left -= pair ? 2 : 1;
    c.in += step_of(cell);
    const bool text = cell.kind == Cell::unit || cell.kind == Cell::unit3 || cell.kind == Cell::unit4 || pair;
    if (!text) c.passIn = c.in, c.passOut = c.out;
    return 0;
}

// Runs of bytes that are units on their own and of known cells that are
// units, with the room's bound.
inline void known_run(const CellMemory &memory, DirectCells direct, const LeadTable &table, Cursor &c) {
    const uint32_t *const entries = table.entries;
    const Cell *const cells = memory.cells();
    const uint8_t *in = c.in;
    uint16_t *out = c.out;
    for (uint16_t *const end = out + c.left; out < end;) {
        const uint32_t entry = entries[*in];
        if (entry <= 0xFFFF) {
            *out++ = static_cast<uint16_t>(entry);
            ++in;
            continue;
        }
        if (entry != kLead) break;
        if (direct != nullptr && in[0] >= 0x80) {
            const uint16_t unit = direct[in[0] - 0x80][in[1]];
            if (unit == 0) break;
            *out++ = unit;
            // A rejected cell: U+FFFD, a step of one, and a new pass.
            if (unit == kReplacementCharacter) {
                c.passIn = ++in;
                c.passOut = out;
            } else {
                in += 2;
            }
            continue;
        }
        const auto key = static_cast<uint16_t>(in[0] << 8 | in[1]);
        const Cell &cell = cells[CellMemory::slot_of(key)];
        if (cell.key != key || cell.kind != Cell::unit) break;
        *out++ = cell.value;
        in += 2;
    }
    c.left -= static_cast<uint32_t>(out - c.out);
    c.in = in;
    c.out = out;
}

}  // namespace

namespace {

// The character at *source by the lead table and, for a lead byte, the cell
// from `cell` (kind unknown: not served).
template <class CellOf>
bool read_char(const LeadTable &table, const char **source, uint16_t *destination, uint32_t *length,
               CellOf cell_of) {
    const auto *p = reinterpret_cast<const uint8_t *>(*source);
    const uint32_t entry = table.entries[p[0]];
    size_t step = 1;
    if (entry != kLead) {
        *destination = unit_of_byte(entry);
    } else {
        const Cell cell = cell_of(p);
        if (cell.kind == Cell::unknown) return false;
        *destination = cell.value;
        step = step_of(cell);
    }
    *length = 2;
    *source += step;
    return true;
}

}  // namespace

bool decode_char_by_cells(CharsetId charset, iconv_t cd, const char **source, uint16_t *destination,
                          uint32_t *length) {
    if (!is_double_byte(charset)) return false;
    const LeadTable *table = lead_table(charset, cd);
    if (table == nullptr) return false;
    return read_char(*table, source, destination, length, [&](const uint8_t *p) {
        return cell_at(cellMemories.of(charset), direct_cells_for(charset), charset, cd, p);
    });
}

bool decode_char_by_known_cells(CharsetId charset, const char **source, uint16_t *destination,
                                uint32_t *length) {
    if (!is_double_byte(charset)) return false;
    const LeadTable &table = lead_table_for(charset);
    if (table.state != LeadTable::usable) return false;
    // Only the cells held directly, as cell_at reads them first (it never
    // holds a lead and digit of GB18030 there: those start four bytes).
    return read_char(table, source, destination, length, [&](const uint8_t *p) {
        const DirectTable *direct = directTables.find(charset);
        if (direct == nullptr || p[0] < 0x80) return Cell{};
        return direct_cell(direct->units, static_cast<uint16_t>(p[0] << 8 | p[1]));
    });
}

bool decode_by_cells(CharsetId charset, iconv_t cd, const char **source, uint16_t **destination,
                     uint32_t *length, int &result, PassStart &resume) {
    if (!has_cells(charset)) return false;
    const LeadTable *table = lead_table(charset, cd);
    if (table == nullptr) return false;
    CellMemory &memory = cellMemories.of(charset);
    const DirectCells direct = direct_cells_for(charset);
    const auto *start = reinterpret_cast<const uint8_t *>(*source);
    Cursor c{start, *destination, *length / 2, start, *destination};
    for (;;) {
        known_run(memory, direct, *table, c);
        const int stop = step(memory, direct, charset, cd, *table, c);
        if (stop == 0) continue;
        if (stop == -2) {
            resume = {c.passIn, reinterpret_cast<char *>(c.passOut),
                      static_cast<uint32_t>(2 * (c.passOut - *destination))};
            return false;
        }
        if (stop == -1) {  // no room for the text, or for its substitute
            result = 0;
            *length = static_cast<uint32_t>(2 * (c.out - c.passOut));
            *source = reinterpret_cast<const char *>(c.passIn);
            *destination = c.passOut;
            return true;
        }
        // With the terminator kept away from the converter, the pointers
        // stay on the terminator.
        const bool withheld = terminatorOutsideConverter != 0;
        result = 1;
        *length = static_cast<uint32_t>(2 * (c.out - *destination));
        *source = reinterpret_cast<const char *>(c.in + (withheld ? 0 : 1));
        *destination = c.out - (withheld ? 1 : 0);
        return true;
    }
}

}  // namespace textconv::engine
