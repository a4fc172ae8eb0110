// Whole strings of a single-byte charset to UTF-16 by a table of what the
// charset's open converter makes of each byte, asked once per charset. Each
// byte of such a charset is read on its own, so the table gives exactly the
// converter's units; the passes of the iconv road (a pass ends at a rejected
// byte, which becomes U+FFFD) are kept in the results, the pointers and the
// length, also when the room runs out. Short strings and text with many
// rejected bytes no longer pay an iconv call each.
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/engine.h"
#include "engine/memories.h"
#include "frame/registry.h"
#include "unicode/unicode.h"

namespace textconv::engine {
namespace {

struct ByteTable {
    enum State : uint8_t { unasked, usable, unusable };
    static constexpr uint32_t kRejected = ByteReader::kRejected, kTerminator = ByteReader::kTerminator;
    State state = unasked;
    bool asciiItself = false;   // bytes 1..0x7F give themselves
    bool allItself = false;     // and 0x80..0xFF too (Latin-1)
    bool koi8rLetters = false;  // ASCII does, and the Cyrillic letters are KOI8-R's
    uint32_t entries[256];      // the unit, or a flag above 0xFFFF
    ByteUnits planes;           // the same for the vector kernels, 0 for a flag
};

// One table for each single-byte charset (1.5 KiB each), none for the others.
ByteTable byteTables[kPicked<is_single_byte>];

ByteTable &table_for(CharsetId charset) { return byteTables[place_among<is_single_byte>(charset)]; }

// What the converter makes of the byte on its own: one unit (after the
// byte-order mark the converter puts in front of its first output, which the
// engine removes), a rejection, or anything else (no output, more units,
// "incomplete"), which makes the table unusable.
bool ask_byte(iconv_t cd, uint8_t byte, uint32_t &entry) {
    char in[1] = {static_cast<char>(byte)};
    uint16_t out[4];
    char *from = in, *to = reinterpret_cast<char *>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    const bool failed = iconv(cd, &from, &inLeft, &to, &outLeft) == kIconvFailed;
    const int error = failed ? errno : 0;
    const size_t units = (sizeof out - outLeft) / 2;
    const bool marked = units == 2 && out[0] == kByteOrderMark;
    entry = failed ? ByteTable::kRejected : out[marked ? 1 : 0];
    return (failed && error == EILSEQ) || (!failed && (units == 1 || marked));
}

// Asks the converter once for every byte (cold: once per charset).
[[gnu::noinline, gnu::cold]] void learn_table(ByteTable &table, iconv_t cd) {
    bool usable = true;
    for (int byte = 1; byte < 256 && usable; ++byte)
        usable = ask_byte(cd, static_cast<uint8_t>(byte), table.entries[byte]);
    table.entries[0] = ByteTable::kTerminator;
    for (int byte = 0; byte < 256; ++byte) {
        const uint32_t unit = table.entries[byte] > 0xFFFF ? 0 : table.entries[byte];
        table.planes.low[byte] = static_cast<uint8_t>(unit);
        table.planes.high[byte] = static_cast<uint8_t>(unit >> 8);
    }
    table.asciiItself = true;
    for (uint32_t byte = 1; byte < 0x80; ++byte) table.asciiItself &= table.entries[byte] == byte;
    table.allItself = table.asciiItself;
    for (uint32_t byte = 0x80; byte < 0x100; ++byte) table.allItself &= table.entries[byte] == byte;
    table.koi8rLetters = table.asciiItself;
    for (uint32_t unit = 0x400; unit < 0x480; ++unit)
        if (const int byte = koi8r_direct_byte(unit); byte >= 0)
            table.koi8rLetters &= table.entries[byte] == unit;
    table.state = usable ? ByteTable::usable : ByteTable::unusable;
}

inline const ByteTable *table_of(CharsetId charset, iconv_t cd) {
    ByteTable &table = table_for(charset);
    if (table.state == ByteTable::unasked) learn_table(table, cd);
    return table.state == ByteTable::usable ? &table : nullptr;
}

// Eight bytes of ASCII (all before the terminator).
inline bool plain_ascii(const uint8_t *p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return (x & 0x8080808080808080ull) == 0;
}

// The units of eight bytes that are their own units: each four bytes
// spread into two words of two units (little-endian words; elsewhere a
// unit at a time).
inline void widen8(const uint8_t *in, uint16_t *__restrict out) {
    if constexpr (std::endian::native == std::endian::little) {
        for (int half = 0; half < 2; ++half) {
            uint32_t w, units[2];
            std::memcpy(&w, in + 4 * half, 4);
            units[0] = (w & 0xFF) | (w & 0xFF00) << 8;
            units[1] = (w >> 16 & 0xFF) | (w >> 8 & 0xFF0000);
            std::memcpy(out + 4 * half, units, 8);
        }
    } else {
        for (int i = 0; i < 8; ++i) out[i] = in[i];
    }
}

inline void widen(const uint8_t *in, uint16_t *__restrict out, size_t n) {
    size_t k = 0;
    for (; n - k >= 8; k += 8) widen8(in + k, out + k);
    for (; k < n; ++k) out[k] = in[k];
}

// Past a run of ASCII at in[k], eight bytes at a time, its units written,
// within the first `plain` bytes.
inline uint32_t ascii_run(const uint8_t *in, uint16_t *__restrict out, uint32_t k, size_t plain) {
    for (; plain - k >= 8 && plain_ascii(in + k); k += 8) widen8(in + k, out + k);
    return k;
}

// A pass of a charset whose every byte is its own unit (Latin-1): nothing
// is rejected, so the pass is the bytes up to and with the terminator, as
// far as `left` units fit. Long text goes by the vector kernel.
inline uint32_t widening_pass(const ByteTable &table, const uint8_t *in, const uint8_t *terminator,
                              uint16_t *__restrict out, uint32_t left, int &stop) {
    const size_t text = static_cast<size_t>(terminator + 1 - in);
    const auto count = static_cast<uint32_t>(std::min<size_t>(left, text));
    stop = count == text ? 0 : -1;
    // Only the terminator, the last byte if it fits, stops the kernel.
    if (const auto byteUnits = kernels().byte_units; byteUnits != nullptr && count >= 64)
        byteUnits(in, count, out, table.planes);
    else
        widen(in, out, count);
    return count;
}

// One pass: the units of the bytes from `in` up to and with the terminator,
// or up to a rejected byte, as far as `left` units fit. Returns how many it
// wrote; `stop` says what ended it: 0 the terminator (written), 1 a
// rejected byte, -1 the room. Runs of known units go by the vector kernel
// where there is one.
inline uint32_t table_pass(const ByteTable &table, const uint8_t *in, const uint8_t *terminator,
                           uint16_t *__restrict out, uint32_t left, int &stop) {
    if (table.allItself) return widening_pass(table, in, terminator, out, left, stop);
    const uint32_t *const entries = table.entries;
    const auto byteUnits = kernels().byte_units;
    // The bytes before the terminator that fit: runs of ASCII stay within
    // them, so never read past the terminator.
    const size_t plain = std::min<size_t>(left, static_cast<size_t>(terminator - in));
    uint32_t k = 0;
    while (k < left) {
        // Bytes up to the terminator's, within the room.
        const size_t window = std::min<size_t>(left - k, static_cast<size_t>(terminator + 1 - (in + k)));
        if (byteUnits != nullptr && window >= 24) {
            k += static_cast<uint32_t>(byteUnits(in + k, window, out + k, table.planes));
            if (k >= left) break;
        }
        // Then a stretch of bytes one at a time, the kernel tried again after
        // it; runs of ASCII eight at a time at its start and after an ASCII
        // byte.
        if (table.asciiItself) k = ascii_run(in, out, k, plain);
        for (const uint32_t stretch = std::min(left, k + 64); k < stretch;) {
            const uint8_t byte = in[k];
            const uint32_t entry = entries[byte];
            if (entry > 0xFFFF) {
                const bool ended = entry == ByteTable::kTerminator;
                if (ended) out[k++] = 0;
                stop = ended ? 0 : 1;
                return k;
            }
            out[k++] = static_cast<uint16_t>(entry);
            if (byte < 0x80 && table.asciiItself) k = ascii_run(in, out, k, plain);
        }
    }
    stop = -1;
    return k;
}

}  // namespace

ByteReader byte_reader(CharsetId charset) {
    if (!roads_on() || !is_single_byte(charset)) return {};
    iconv_t cd =
        acquire_converter(&toUnicodeConverters[charset], charsetConversion[charset].iconvName, Pivot::Target);
    const ByteTable *table = cd ? table_of(charset, cd) : nullptr;
    if (table == nullptr) return {};
    return {table->entries, table->asciiItself, table->allItself, table->koi8rLetters};
}

namespace {

void read_char(const ByteTable &table, const char **source, uint16_t *destination, uint32_t *length) {
    const uint32_t entry = table.entries[static_cast<uint8_t>(**source)];
    *destination = entry == ByteTable::kTerminator ? 0
                   : entry == ByteTable::kRejected ? kReplacementCharacter
                                                   : static_cast<uint16_t>(entry);
    *length = 2;
    ++*source;
}

}  // namespace

bool decode_char_by_table(CharsetId charset, iconv_t cd, const char **source, uint16_t *destination,
                          uint32_t *length) {
    if (!is_single_byte(charset)) return false;
    const ByteTable *table = table_of(charset, cd);
    if (table == nullptr) return false;
    read_char(*table, source, destination, length);
    return true;
}

bool decode_char_by_known_table(CharsetId charset, const char **source, uint16_t *destination,
                                uint32_t *length) {
    if (!is_single_byte(charset)) return false;
    const ByteTable &table = table_for(charset);
    if (table.state != ByteTable::usable) return false;
    read_char(table, source, destination, length);
    return true;
}

bool decode_by_table(CharsetId charset, iconv_t cd, const char **source, uint16_t **destination,
                     uint32_t *length, int &result) {
    if (!is_single_byte(charset)) return false;
    const ByteTable *table = table_of(charset, cd);
    if (table == nullptr) return false;
    const auto *in = reinterpret_cast<const uint8_t *>(*source);
    const auto *const terminator = in + std::strlen(*source);
    uint16_t *out = *destination;
    // A pass starts at the text's start or after a rejected byte; a failure
    // leaves the pointers on the last pass's start and the length at what
    // that pass wrote, as on the iconv road.
    uint32_t left = *length / 2, total = 0;  // units that fit, units before this pass
    for (;;) {
        int stop = 0;
        const uint32_t written = table_pass(*table, in, terminator, out, left, stop);
        left -= written;
        if (stop == 0) {
            // With the terminator kept away from the converter, the pointers
            // stay on the terminator.
            const bool withheld = terminatorOutsideConverter != 0;
            *source = reinterpret_cast<const char *>(in + written - (withheld ? 1 : 0));
            *destination = out + written - (withheld ? 1 : 0);
            *length = 2 * (total + written);
            result = 1;
            return true;
        }
        if (stop < 0 || left == 0) {  // no room for the text, or for its substitute
            *source = reinterpret_cast<const char *>(in);
            *destination = out;
            *length = 2 * written;
            result = 0;
            return true;
        }
        out[written] = kReplacementCharacter;
        --left;
        total += written + 1;
        in += written + 1;
        out += written + 1;
    }
}

}  // namespace textconv::engine
