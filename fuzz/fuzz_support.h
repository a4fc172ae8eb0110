// Helpers shared by the fuzz targets: reading the fuzzer's bytes as typed
// values, buffers with guard bytes after the room, and a check that stops
// the run on any broken invariant (glibc iconv as oracle comes with the
// tests' helpers).
#pragma once

#include <dlfcn.h>
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"
#include "textconv.h"

// Stops the run with the failed condition on stderr: libFuzzer then keeps
// the input as a crash reproducer.
#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                                 \
        }                                                                                     \
    } while (0)

namespace fuzz {

// The strings under test, each [begin, end): while a Fence stands, iconv must
// never be offered a byte past its string's end (glibc does not always read
// the byte, so no sanitizer would see it). Fences nest, two at the most.
struct Fence {
    struct Range {
        const char *begin, *end;
    };
    static inline Range ranges[2] = {};
    static inline size_t standing = 0;
    Fence(const char *text, size_t bytes) { ranges[standing++] = {text, text + bytes}; }
    explicit Fence(const std::string &text) : Fence(text.c_str(), text.size() + 1) {}
    ~Fence() { ranges[--standing] = {}; }
    Fence(const Fence &) = delete;
    Fence &operator=(const Fence &) = delete;
};

}  // namespace fuzz

// Defined here, not inline: each target is one source file, and the library
// must find it in place of the C library's.
extern "C" size_t iconv(iconv_t cd, char **in, size_t *inLeft, char **out, size_t *outLeft) {
    static auto real = reinterpret_cast<size_t (*)(iconv_t, char **, size_t *, char **, size_t *)>(
        dlsym(RTLD_NEXT, "iconv"));
    for (size_t i = 0; in && *in && inLeft && i < fuzz::Fence::standing; ++i) {
        const fuzz::Fence::Range r = fuzz::Fence::ranges[i];
        if (*in >= r.begin && *in <= r.end) FUZZ_CHECK(*in + *inLeft <= r.end);
    }
    return real(cd, in, inLeft, out, outLeft);
}

namespace fuzz {

// With TEXTCONV_FUZZ_TRACE set, prints a labelled hex dump on stderr: run a
// reproducer with it to see the values behind a broken invariant.
inline void trace(const char *label, const void *data, size_t size) {
    static const bool on = std::getenv("TEXTCONV_FUZZ_TRACE") != nullptr;
    if (!on) return;
    std::fprintf(stderr, "%s:", label);
    for (size_t i = 0; i < size; ++i) std::fprintf(stderr, " %02x", static_cast<const uint8_t *>(data)[i]);
    std::fprintf(stderr, "\n");
}
inline void trace(const char *label, const std::string &s) { trace(label, s.data(), s.size()); }

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    size_t remaining() const { return empty() ? 0 : size_ - pos_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    // Up to max bytes, the count taken from the next byte.
    std::string bytes(size_t max) {
        size_t n = byte();
        if (n > max) n = max;
        if (n > remaining()) n = remaining();
        std::string s(reinterpret_cast<const char *>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    // Everything left.
    std::string rest() {
        std::string s(reinterpret_cast<const char *>(data_ + pos_), remaining());
        pos_ = size_;
        return s;
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Bytes with no NUL inside, so they can stand as a C string.
// The process takes the locale named by TEXTCONV_FUZZ_LOCALE (if any) and
// returns the local encoding it then has.
inline CharsetId adopt_fuzz_locale() {
    if (const char *name = std::getenv("TEXTCONV_FUZZ_LOCALE")) {
        setenv("LANG", name, 1);
        setenv("LC_ALL", name, 1);
    }
    return LocalEncoding();
}

inline std::string without_nul(std::string s) {
    for (char &c : s)
        if (c == 0) c = 1;
    return s;
}

// A heap block of exactly room bytes followed by guard bytes: AddressSanitizer
// catches writes far past the block, the guard check catches writes just past
// the room that land in the slack. Filled with a pattern so that reads of
// unwritten bytes show.
class Guarded {
  public:
    static constexpr size_t kGuard = 16;
    static constexpr uint8_t kFill = 0xA5;
    explicit Guarded(size_t room) : room_(room), block_(room + kGuard, static_cast<char>(kFill)) {}
    char *data() { return block_.data(); }
    uint16_t *units() { return reinterpret_cast<uint16_t *>(block_.data()); }
    size_t room() const { return room_; }
    // The guard bytes are as they were: nothing was written past the room.
    bool intact() const {
        for (size_t i = room_; i < block_.size(); ++i)
            if (static_cast<uint8_t>(block_[i]) != kFill) return false;
        return true;
    }
    // The bytes from first to room are untouched.
    bool untouched_from(size_t first) const {
        for (size_t i = first; i < room_; ++i)
            if (static_cast<uint8_t>(block_[i]) != kFill) return false;
        return true;
    }
    std::string bytes(size_t n) const { return std::string(block_.data(), n); }

  private:
    size_t room_;
    std::vector<char> block_;
};

using testsupport::bytes_of;
using testsupport::iconv_convert;
using testsupport::units_of;

// Valid UTF-8 built from the fuzzer's bytes: each step picks a block and a
// character in it, so that mutations move between scripts. No NUL.
inline std::string valid_utf8(Reader &in, size_t maxCharacters) {
    static const uint32_t kBlocks[][2] = {
        {0x20, 0x7E},       {0x25, 0x25},        {0xA0, 0xFF},     {0x100, 0x24F},   {0x370, 0x3FF},
        {0x400, 0x4FF},     {0x590, 0x5FF},      {0x600, 0x6FF},   {0x700, 0x7FF},   {0x3000, 0x30FF},
        {0x4E00, 0x9FFF},   {0xAC00, 0xD7A3},    {0xE000, 0xF8FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFFFD},
        {0x10000, 0x1FFFF}, {0x20000, 0x10FFFF}, {0x2000, 0x206F}, {0x30, 0x39},     {0x41, 0x7A},
        {0x2460, 0x2473},   {0x2160, 0x2169},    {0x3300, 0x33FF}, {0x2200, 0x22FF},  // NEC row 13 and near
    };
    constexpr size_t kCount = sizeof kBlocks / sizeof kBlocks[0];
    std::string s;
    for (size_t i = 0; i < maxCharacters && !in.empty(); ++i) {
        const uint32_t *b = kBlocks[in.byte() % kCount];
        uint32_t cp = b[0] + in.u16() % (b[1] - b[0] + 1);
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        testsupport::append_utf8(s, cp);
    }
    return s;
}

// The NEC row-13 code of unit in Shift-JIS or EUC-JP from the library's
// table (the first cell that holds it), or "" when there is none.
inline std::string row13_code(CharsetId charset, uint32_t unit) {
    const uint8_t lead = charset == CHARSET_SJIS ? 0x87 : charset == CHARSET_EUCJP ? 0xAD : 0;
    return lead && unit < 0xFFFF ? testsupport::row13_code(lead, char16_t(unit)).value_or("") : "";
}

// Capacity choices that hit the edges: 0, tiny, odd, exact and roomy.
inline uint32_t pick_room(Reader &in, size_t needed) {
    switch (in.byte() % 6) {
        case 0:
            return 0;
        case 1:
            return in.byte() % 8;
        case 2:
            return static_cast<uint32_t>(needed);
        case 3:
            return static_cast<uint32_t>(needed > 0 ? needed - 1 : 0);
        case 4:
            return static_cast<uint32_t>(needed + in.byte() % 8);
        default:
            return in.u16() % 4096;
    }
}

}  // namespace fuzz
