// The vector kernels of the library behind one dispatcher. Each instruction
// set has one table of kernels; the scalar table is the reference, and every
// other table gives exactly its bytes, counts and results. The table in use
// is chosen once, at the first call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/units.h"
#include "unicode/koi8r_table.h"

namespace textconv {

enum class Isa : uint8_t { scalar, words, sse2, avx2, avx512, neon };
inline constexpr Isa kIsas[] = {Isa::scalar, Isa::words, Isa::sse2, Isa::avx2, Isa::avx512, Isa::neon};

// A single-byte charset's units by byte, in two planes: the unit of byte b
// is high[b] << 8 | low[b]; 0 for a byte that ends a run of known units (the
// terminator, a byte the charset rejects).
struct ByteUnits {
    uint8_t low[256];
    uint8_t high[256];
};

// What a single-byte charset's table knows of units, for known_units: the
// bytes of the ASCII units whose bit is set in asciiRows (they give
// themselves, bit b of row r for unit 16 * b + r) and of the 128 units from
// pageBase, whose bytes are flat[0x80..0xFF] (0: not known); and, unless
// noByte is null, the units without a byte (bit u % 32 of word u / 32),
// for which "?" is written.
struct KnownUnitTable {
    const uint8_t *flat;
    const uint8_t *asciiRows;
    uint16_t pageBase;
    const uint32_t *noByte;
};

// Where utf8_latin1_start or utf8_koi8r_start stopped: bytes read and
// written, and whether it wrote a "?".
struct DirectStart {
    size_t read;
    size_t written;
    bool substituted;
};

struct Kernels {
    Isa isa;
    const char *name;
    // UTF-8 <-> UTF-16 over counted buffers (len and cap in bytes; cap may
    // be odd): the exported ConvertUTF8toUTF16 / ConvertUTF16toUTF8, with
    // where they stopped. A stray odd byte of UTF-16 is not part of any unit.
    CoderResult (*utf8_to_utf16)(const uint8_t *src, uint32_t len, uint16_t *dst, uint32_t cap);
    CoderResult (*utf16_to_utf8)(const uint16_t *src, uint32_t len, uint8_t *dst, uint32_t cap);
    // Latin-1 bytes to UTF-8, no terminator; dst holds 2 * len bytes.
    // Returns the bytes written.
    uint32_t (*latin1_to_utf8)(const uint8_t *src, uint32_t len, uint8_t *dst);
    // Units of a 0-terminated string of aligned units, terminator included.
    // Like the C library's strlen it may read outside the string, but only
    // within the aligned blocks of up to 128 bytes that hold its ends.
    size_t (*terminated_units)(const uint16_t *text);
    // Whether any of the n units equals `unit`.
    bool (*holds_unit)(const uint16_t *units, size_t n, uint16_t unit);
    // Bytes of the units at the start of `units` that a single-byte table
    // knows (see KnownUnitTable). Returns how many it wrote; it may stop
    // short of the first unit the table does not know (a kernel may also
    // leave the units without a byte to the caller) and may change bytes
    // past the count, within the n bytes that n units give. The scalar
    // table's version converts none: the caller's unit-by-unit loop is the
    // reference.
    size_t (*known_units)(const uint16_t *units, size_t n, uint8_t *d, const KnownUnitTable &table);
    // The units of the bytes at the start of src (n of them readable, room
    // for n units at dst) up to the first byte whose unit is 0, or fewer;
    // returns how many. It may change units past the count, within the n.
    // Null where no vector code does it better than the caller's own loop,
    // which is the reference.
    size_t (*byte_units)(const uint8_t *src, size_t n, uint16_t *dst, const ByteUnits &table);
    // How many bytes at the start of s (n readable) are whole well-formed
    // UTF-8 sequences, or fewer: it stops at a character boundary no later
    // than the first ill-formed sequence and leaves the last bytes of the
    // text, and those of the block that holds the fault, to the caller's
    // walk, which is the reference. Null where no vector code does it.
    size_t (*utf8_valid_start)(const uint8_t *s, size_t n);
    // How many of the first n bytes of a and b (both readable that far) are
    // the same, or fewer (whole blocks; the caller's loop finishes). Null
    // where no vector code does it.
    size_t (*same_bytes)(const uint8_t *a, const uint8_t *b, size_t n);
    // The bytes before the terminator of a 0-terminated string, reading as
    // terminated_units does. Null where the C library's strlen is as fast.
    size_t (*terminated_bytes)(const char *text);
    // The Latin-1 bytes of the UTF-8 at the start of src (n bytes, none of
    // them 0), one a character at dst, for a charset whose units 1..0xFF
    // are the bytes of their value: ASCII, the 2-byte sequences of
    // U+0080..U+00FF, and "?" for each 2- or 3-byte sequence whose unit is
    // marked in noByte (bit u % 32 of word u / 32; none when null), up to
    // the first other sequence. No byte past the output changes. Null where
    // no vector code does it; the caller's decoding is then the reference.
    DirectStart (*utf8_latin1_start)(const uint8_t *src, size_t n, uint8_t *dst, const uint32_t *noByte);
    // The same for KOI8-R, whose 2-byte sequences taken are those of the
    // Cyrillic letters (koi8rLetterBytes), for a converter that gives them
    // and ASCII those bytes.
    DirectStart (*utf8_koi8r_start)(const uint8_t *src, size_t n, uint8_t *dst, const uint32_t *noByte);
    // UTF-8 of the KOI8-R text at the start of src (n bytes, none of them
    // 0), by blocks of ASCII and Cyrillic letters (0xC0..0xFF) while 48
    // bytes are left; returns the bytes read, *written the bytes written.
    // It may change up to 32 bytes past them, which the UTF-8 of the 32 or
    // more bytes it leaves covers. Null where no vector code does it.
    size_t (*koi8r_to_utf8)(const uint8_t *src, size_t n, uint8_t *dst, size_t *written);
};

// The table in use: the fastest this CPU runs, or the scalar one when the
// environment holds TEXTCONV_FORCE_SCALAR=1. The library is not called from
// two threads at once; a repeated first choice would store the same value.
const Kernels *choose_kernels();
extern const Kernels *chosenKernels;
inline const Kernels &kernels() {
    if (chosenKernels == nullptr) chosenKernels = choose_kernels();
    return *chosenKernels;
}
// Its name: "scalar", "words", "sse2", "avx2", "avx512" or "neon".
const char *active_path();
// The table of an instruction set, or null when this build or CPU cannot
// run it (for tests that hold every table against the scalar one).
const Kernels *kernels_for(Isa isa);

// The byte the direct roads write for a unit of a 2-byte sequence
// (U+0080..U+07FF; what the converter must give it for them to be taken),
// or -1. A copy in each file (unnamed namespace), so that no file's
// instruction set reaches another's.
namespace {
inline int latin1_direct_byte(uint32_t unit) { return unit <= 0xFF ? static_cast<int>(unit) : -1; }
inline int koi8r_direct_byte(uint32_t unit) {
    const uint32_t k = unit - 0x400;
    return k < 0x80 && koi8rLetterBytes[k] != 0 ? koi8rLetterBytes[k] : -1;
}
}  // namespace

// The tables themselves; each exists only where its instruction set can be
// built, and is run only when kernels_for() offers it.
extern const Kernels kScalarKernels;
extern const Kernels kWordsKernels;
#if defined(__x86_64__)
extern const Kernels kSse2Kernels;
extern const Kernels kAvx2Kernels;
// The AVX-512 table is the AVX2 one with these three kernels in it; the
// dispatcher puts it together.
extern const decltype(Kernels::byte_units) kAvx512ByteUnits;
extern const decltype(Kernels::known_units) kAvx512KnownUnits;
extern const decltype(Kernels::terminated_units) kAvx512TerminatedUnits;
// And where the CPU has VBMI2 (byte and unit compress), these two.
extern const decltype(Kernels::utf8_to_utf16) kAvx512Utf8ToUtf16;
extern const decltype(Kernels::utf16_to_utf8) kAvx512Utf16ToUtf8;
#endif
#if defined(__arm__) && defined(__ARM_PCS_VFP)
extern const Kernels kNeonKernels;
#endif

// The scalar references, for the code that wants them by name.
CoderResult utf8_to_utf16_scalar(const uint8_t *src, uint32_t len, uint16_t *dst, uint32_t cap);
CoderResult utf16_to_utf8_scalar(const uint16_t *src, uint32_t len, uint8_t *dst, uint32_t cap);
uint32_t latin1_to_utf8_scalar(const uint8_t *src, uint32_t len, uint8_t *dst);
size_t terminated_units_scalar(const uint16_t *text);
bool holds_unit_scalar(const uint16_t *units, size_t n, uint16_t unit);
size_t known_units_none(const uint16_t *units, size_t n, uint8_t *d, const KnownUnitTable &table);

// The dispatched transforms, for the code above the kernels.
inline CoderResult utf8_to_utf16(const uint8_t *src, uint32_t len, uint16_t *dst, uint32_t cap) {
    return kernels().utf8_to_utf16(src, len, dst, cap);
}
inline CoderResult utf16_to_utf8(const uint16_t *src, uint32_t len, uint8_t *dst, uint32_t cap) {
    return kernels().utf16_to_utf8(src, len, dst, cap);
}
inline uint32_t latin1_to_utf8(const uint8_t *src, uint32_t len, uint8_t *dst) {
    return kernels().latin1_to_utf8(src, len, dst);
}

}  // namespace textconv
