// Internal view of the charset engine: the iconv-based conversions between a
// registered charset and UTF-16, callable without the exported wrappers.
#pragma once

#include <iconv.h>
#include <stdint.h>

#include "frame/units.h"
#include "textconv.h"

namespace textconv::engine {

// Set once, by the first conversion to UTF-16 whose converter writes a
// byte-order mark that twice leaves no room for the terminator; never
// cleared. While set, every conversion to UTF-16 keeps the source's last
// byte away from the converter and stores the terminating unit itself.
extern uint32_t terminatorOutsideConverter;

// False when the environment holds TEXTCONV_PLAIN_ICONV=1: then every string
// and character goes through the converter's passes, the reference the
// roads beside them (tables, memories, the unicode core) are tested against.
extern int roadsState;  // 0 not read yet, 1 on, 2 off
bool read_roads();      // reads the environment on first use
inline bool roads_on() { return roadsState == 1 || (roadsState == 0 && read_roads()); }
// Turns the roads on or off from now on, for tests that compare them with
// the passes in one process.
void set_roads(bool on);

// The same contracts as the exported functions of the same names.
int string_from_unicode_to_charset(CharsetId charset, const uint16_t **source, char **destination,
                                   uint32_t *length);
int string_from_charset_to_unicode(CharsetId charset, const char **source, uint16_t **destination,
                                   uint32_t *length);

// One unit to a charset, and one character of a charset to one unit; the
// KOI8-R pair. The same contracts as FromUnicodeToCharset,
// FromCharsetToUnicode, FromUnicodeToKOI8R and FromKOI8RToUnicode.
int unit_to_charset(CharsetId charset, uint32_t unit, char **destination);
int char_to_unicode(CharsetId charset, const char **source, uint16_t *destination, uint32_t *length);
// Resets a to-UTF-16 converter that may hold back the second unit of a
// character it found no room for, and lets one ASCII character take the mark
// the reset converter writes next: later calls see it as before.
void drop_held_unit(iconv_t cd, CharsetId charset);
int unit_to_koi8r(uint32_t unit, char **destination);
int koi8r_to_unit(const char **source, uint16_t *destination);

// FromUnicodeToCharset that remembers, for a single- or double-byte
// charset, what its open converter made of each unit, and asks it only
// about units it has not seen (the converter is opened, the user asked and
// the messages printed as on the plain path). Other charsets go to
// unit_to_charset; remembered_unit_to_double_byte serves the double-byte
// ones.
int remembered_unit_to_charset(CharsetId charset, uint32_t unit, char **cursor);
int remembered_unit_to_double_byte(CharsetId charset, uint32_t unit, char **cursor);
// Null unless the open converter of a single-byte charset gives each unit
// 1..0x7F the byte of its own value and each unit up to `last` for which
// expected() is not -1 that byte, so that UTF-8 may go to it without the
// table; else the bitmap of the units known to have no byte (bit u % 32 of
// word u / 32), which stays current while the table learns. Asked of the
// converter once per charset (the answer is kept with the table), only
// when it is already open.
const uint32_t *direct_road_no_byte(CharsetId charset, int (*expected)(uint32_t unit), uint32_t last);
// Units of a single-byte charset to bytes at out, one each, "?" for a unit
// it cannot hold (result then 0); known units go by vector blocks. Returns
// the position after the last byte.
char *units_to_single_byte(CharsetId charset, const uint16_t *units, uint32_t count, char *out, int &result);
// The same for a double-byte charset (one to four bytes a unit), each unit
// as remembered_unit_to_charset gives it.
char *units_to_double_byte(CharsetId charset, const uint16_t *units, uint32_t count, char *out, int &result);

// A string of a single-byte charset to UTF-16 through the table of what its
// open converter cd makes of each byte (asked once per charset), with
// string_from_charset_to_unicode's contract; its result in `result`. False,
// with nothing done, for a charset the table does not serve.
bool decode_by_table(CharsetId charset, iconv_t cd, const char **source, uint16_t **destination,
                     uint32_t *length, int &result);

// Where the converter's passes take over from a road that met an answer it
// cannot hold: where they go on, in the source and in the output, and the
// output bytes written before it. From there the passes give exactly what
// they would have given from the text's start. A road may hand over inside
// a pass: passIn is then that pass's start and `carried` the bytes the road
// wrote in it, which a pass that fails takes back as its own would.
struct PassStart {
    const void *in;
    char *out;
    uint32_t before;
    const void *passIn = nullptr;  // null: in
    uint32_t carried = 0;
};

// A string of a stateless charset of one- and two-byte characters to UTF-16
// through what its open converter cd makes of each byte (asked once per
// charset) and each two-byte cell (asked on first sight), with
// string_from_charset_to_unicode's contract; its result in `result`. False
// for a charset the cells do not serve, with nothing done, or at a sequence
// they cannot hold (a three-byte one), with `resume` where the passes go on.
bool decode_by_cells(CharsetId charset, iconv_t cd, const char **source, uint16_t **destination,
                     uint32_t *length, int &result, PassStart &resume);

// How char_to_unicode reads each byte of a single-byte charset once its
// converter is open, for callers that walk such text a character at a time.
struct ByteReader {
    static constexpr uint32_t kRejected = 1u << 16, kTerminator = 1u << 17;
    const uint32_t *entries = nullptr;  // by byte: the unit, or a flag above
    bool asciiItself = false;           // bytes 1..0x7F give themselves
    bool allItself = false;             // bytes 1..0xFF give themselves
    bool koi8rLetters = false;          // ASCII does, and the Cyrillic letters are KOI8-R's

    // 0 for the terminator, U+FFFD for a byte the charset rejects.
    uint16_t unit_of(uint8_t byte) const {
        const uint32_t entry = entries[byte];
        return entry == kTerminator ? 0
               : entry == kRejected ? kReplacementCharacter
                                    : static_cast<uint16_t>(entry);
    }
};
// The reader of `charset`; entries null where char_to_unicode does not read
// it by such a table (another charset, a converter that does not open or
// answer byte by byte, the plain converter road).
ByteReader byte_reader(CharsetId charset);

// One character of a single-byte or a double-byte charset by the same
// tables, with char_to_unicode's contract (the converter cd already open);
// false, with nothing done, where the tables do not serve.
bool decode_char_by_table(CharsetId charset, iconv_t cd, const char **source, uint16_t *destination,
                          uint32_t *length);
// The same once the table is known, with no converter to hand: a known
// table means the converter is open and the tables serve.
bool decode_char_by_known_table(CharsetId charset, const char **source, uint16_t *destination,
                                uint32_t *length);
bool decode_char_by_known_cells(CharsetId charset, const char **source, uint16_t *destination,
                                uint32_t *length);
bool decode_char_by_cells(CharsetId charset, iconv_t cd, const char **source, uint16_t *destination,
                          uint32_t *length);

// UTF-16 to a single-byte charset through the engine's memory of what its
// open converter cd makes of each unit, with string_from_unicode_to_charset's
// contract; its result in `result`. False, with nothing done, for a charset
// the memory does not serve.
bool encode_by_table(CharsetId charset, iconv_t cd, const uint16_t **source, char **destination,
                     uint32_t *length, int &result);

// UTF-16 to a stateless charset of one- and two-byte characters through the
// engine's memory of what its open converter cd makes of each unit, with
// string_from_unicode_to_charset's contract; its result in `result`. False
// for a charset the memory does not serve, with nothing done, or at a unit
// whose answer it cannot hold, with `resume` where the passes go on.
bool encode_by_codes(CharsetId charset, iconv_t cd, const uint16_t **source, char **destination,
                     uint32_t *length, int &result, PassStart &resume);

// Well-formed UTF-8 to UTF-16 and paired UTF-16 to UTF-8 by the unicode core,
// with the string functions' contracts; the result in `result`. False, with
// nothing done, for text that is not so (the converter's passes take it).
bool decode_wellformed_utf8(const char **source, uint16_t **destination, uint32_t *length, int &result);
bool encode_wellformed_utf16(const uint16_t **source, char **destination, uint32_t *length, int &result);

// The charset in which a server code page is read; CHARSET_NONE for a code
// page the library does not know.
CharsetId server_code_page_charset(int32_t codePage);
// Server text to a charset; the contract of StringFromServerCPToCharset.
int server_cp_to_charset(CharsetId charset, int32_t codePage, const char *source, char *destination,
                         uint32_t *length);

}  // namespace textconv::engine
