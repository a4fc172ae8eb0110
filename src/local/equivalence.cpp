// Comparing two strings, each in UTF-8 or the local encoding, one character
// of each at a time.
#include <ctype.h>

#include <cstring>

#include "engine/engine.h"
#include "frame/units.h"
#include "local/local.h"
#include "locale/locale.h"
#include "textconv.h"
#include "unicode/unicode.h"

namespace {

using Decoder = int (*)(const char **, uint16_t *, uint32_t *);

// One character of a string into unit[0..1]. False when the decoder fails,
// makes no progress, or takes the string's terminator into a character: the
// walk never goes past the end of either string.
bool decode(Decoder decoder, const char *&cursor, uint16_t unit[2], uint32_t &count) {
    const char *start = cursor;
    if (!decoder(&cursor, unit, &count)) return false;
    if (count == 2 && unit[0] == 0) return true;
    return cursor > start && !std::memchr(start, 0, static_cast<size_t>(cursor - start));
}

// One side of the comparison: its decoder and, for text in a single-byte
// local encoding, the engine's reader of its bytes once the first character
// has gone through the decoder (which opens the converter, as always). A
// UTF-8 side reads its 2-byte sequences itself.
struct Side {
    Decoder decoder;
    bool utf8;
    textconv::engine::ByteReader bytes;

    bool next(const char *&cursor, uint16_t unit[2], uint32_t &count) const {
        const auto lead = static_cast<uint8_t>(cursor[0]);
        if (bytes.entries != nullptr) {
            unit[0] = bytes.unit_of(lead);
            count = 2;
            ++cursor;
            return true;
        }
        const auto trail = static_cast<uint8_t>(cursor[lead != 0 ? 1 : 0]);
        if (utf8 && static_cast<uint8_t>(lead - 0xC2) < 0x1E && (trail & 0xC0) == 0x80) {
            unit[0] = static_cast<uint16_t>((lead & 0x1F) << 6 | (trail & 0x3F));
            count = 2;
            cursor += 2;
            return true;
        }
        return decode(decoder, cursor, unit, count);
    }
};

// The number of leading bytes that a and b share among their first n, both
// readable that far, that are ASCII, not 0. Eight bytes at a time while they
// agree.
size_t common_ascii_prefix(const char *a, const char *b, size_t n) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + p, 8);
        std::memcpy(&y, b + p, 8);
        if (x != y || (x & kHigh) != 0 || ((x - 0x0101010101010101u) & ~x & kHigh) != 0) break;
    }
    while (p < n && a[p] == b[p] && static_cast<uint8_t>(a[p] - 1) < 0x7F) ++p;
    return p;
}

// Past the characters at the start of UTF-8 text u and single-byte local
// text l (bytes read by `entries`, ASCII giving itself) that are the same
// unit, 2-byte sequences and single ASCII bytes: the walk below takes over
// at the first other character, the word-at-a-time skip at a run of ASCII.
void skip_same_characters(const char *&u, const char *&l, const uint32_t *entries) {
    const auto *p = reinterpret_cast<const uint8_t *>(u), *q = reinterpret_cast<const uint8_t *>(l);
    for (;;) {
        const uint32_t lead = *p, local = *q;
        if (lead < 0x80) {
            if (lead != local || lead == 0) break;
            ++p;
            ++q;
            if (*p < 0x80) break;
            continue;
        }
        // C2..DF and a trailing byte: (lead & 0x1F) << 6 | (trail & 0x3F).
        const uint32_t trail = p[1];
        if (lead - 0xC2 >= 0x1E || (trail & 0xC0) != 0x80 || entries[local] != (lead << 6) + trail - 0x3080)
            break;
        p += 2;
        ++q;
    }
    u = reinterpret_cast<const char *>(p);
    l = reinterpret_cast<const char *>(q);
}

// Past the characters at the start of UTF-8 text u and local text l (n and
// m bytes before their terminators) that are the same, by blocks: the UTF-8
// is made local bytes by a direct road a stretch at a time and compared as
// bytes (the road's bytes read back as the units they came from).
[[gnu::noinline]] void skip_same_directly(decltype(textconv::Kernels::utf8_latin1_start) start,
                                          const char *&u, size_t n, const char *&l, size_t m) {
    uint8_t bytes[2048];
    const auto *p = reinterpret_cast<const uint8_t *>(u);
    size_t done = 0;  // bytes of l passed
    // Stretches from 64 bytes, twice as long after each that agrees: a
    // difference costs what agreed before it, not a whole buffer.
    for (size_t left = n, stretch = 64; left > 0 && done < m;
         stretch += stretch < sizeof bytes ? stretch : 0) {
        const textconv::DirectStart run = start(p, left < stretch ? left : stretch, bytes, nullptr);
        const size_t room = m - done < run.written ? m - done : run.written;
        const size_t same =
            textconv::unicode::same_prefix(reinterpret_cast<const char *>(bytes), l + done, room);
        if (same < run.written) {
            for (size_t k = 0; k < same; ++k) p += *p < 0x80 ? 1 : 2;  // the characters that agree
            done += same;
            break;
        }
        p += run.read;
        left -= run.read;
        done += same;
        if (run.read == 0) break;
    }
    u = reinterpret_cast<const char *>(p);
    l += done;
}

// The UTF-8 of one local byte by the reader's entries at d, its length, or 0
// where the walk must look (no unit, the terminator, a surrogate).
size_t entry_utf8(uint32_t entry, uint8_t *d) {
    if (entry < 0x80) {
        d[0] = static_cast<uint8_t>(entry);
        return entry != 0 ? 1 : 0;
    }
    if (entry < 0x800) {
        d[0] = static_cast<uint8_t>(0xC0 | entry >> 6);
        d[1] = static_cast<uint8_t>(0x80 | (entry & 0x3F));
        return 2;
    }
    if (entry > 0xFFFF || (entry & 0xF800) == 0xD800) return 0;
    d[0] = static_cast<uint8_t>(0xE0 | entry >> 12);
    d[1] = static_cast<uint8_t>(0x80 | (entry >> 6 & 0x3F));
    d[2] = static_cast<uint8_t>(0x80 | (entry & 0x3F));
    return 3;
}

// UTF-8 of the local bytes at l into d, `limit` of them at most (`readable`
// readable, no fewer): blocks by the kernel, 16 bytes by the entries where
// it stops, up to the first byte without a unit. Returns the bytes read,
// `written` the bytes written.
size_t expand_stretch(decltype(textconv::Kernels::koi8r_to_utf8) blocks, const uint32_t *entries,
                      const uint8_t *l, size_t readable, size_t limit, uint8_t *d, size_t &written) {
    size_t p = 0;
    written = 0;
    while (p < limit) {
        size_t run = 0;
        p += blocks(l + p, readable - p, d + written, &run);  // no block ends past readable - 32
        written += run;
        for (const size_t stop = limit - p < 16 ? limit : p + 16; p < stop; ++p) {
            const size_t length = entry_utf8(entries[l[p]], d + written);
            if (length == 0) return p;
            written += length;
        }
    }
    return p;
}

// The local bytes at l whose UTF-8 is the first `same` bytes or fewer, and
// *length their UTF-8 bytes.
size_t bytes_within(const uint32_t *entries, const uint8_t *l, size_t same, size_t &length) {
    size_t k = 0;
    length = 0;
    for (;; ++k) {
        const uint32_t e = entries[l[k]];
        const size_t size = e < 0x80 ? 1 : e < 0x800 ? 2 : 3;
        if (length + size > same) return k;
        length += size;
    }
}

// Past the characters at the start of UTF-8 text u and local text l (n and
// m bytes before their terminators) that are the same, by blocks: the local
// text is made UTF-8 a stretch at a time and compared as bytes, the one
// well-formed UTF-8 of each unit. At a difference the walk takes over after
// the last local byte whose UTF-8 agreed.
[[gnu::noinline]] void skip_same_expanded(decltype(textconv::Kernels::koi8r_to_utf8) blocks,
                                          const uint32_t *entries, const char *&u, size_t n, const char *&l,
                                          size_t m) {
    constexpr size_t kLongest = 1024;
    // A stretch may take 31 bytes more at the end of the text; the kernel
    // may store 32 bytes past its output.
    uint8_t utf8[3 * (kLongest + 31) + 32];
    const auto *q = reinterpret_cast<const uint8_t *>(l);
    size_t done = 0, passed = 0;  // bytes of l and of u passed
    // Stretches grow as in skip_same_directly; 32 bytes more than a stretch
    // readable let the kernel's blocks reach its end.
    for (size_t stretch = 64; done < m && passed < n; stretch += stretch < kLongest ? stretch : 0) {
        const size_t left = m - done;
        const size_t limit = left < stretch + 32 ? left : stretch;
        size_t written = 0;
        const size_t read = expand_stretch(blocks, entries, q + done,
                                           left < stretch + 32 ? left : stretch + 32, limit, utf8, written);
        const size_t room = n - passed < written ? n - passed : written;
        const size_t same =
            textconv::unicode::same_prefix(reinterpret_cast<const char *>(utf8), u + passed, room);
        if (same < written) {
            size_t agreed = 0;
            done += bytes_within(entries, q + done, same, agreed);
            passed += agreed;
            break;
        }
        done += read;
        passed += written;
        if (read < limit) break;
    }
    l += done;
    u += passed;
}

// UTF-8 beside a single-byte local text: once the first characters have
// gone through the decoders, the local side is read through the engine's
// reader, and where that gives ASCII its own units, runs of the same
// characters are passed over together (long ASCII runs a word at a time,
// within the string ends, measured at the first such run).
struct MixedRuns {
    bool mixed;  // UTF-8 on one side, a single-byte local encoding on the other
    bool asked = false;
    bool on = false;
    // A direct road whose bytes the local side reads as the units they came
    // from, or null.
    decltype(textconv::Kernels::utf8_latin1_start) direct = nullptr;
    // Blocks that make the local side's bytes UTF-8, where they are cheaper
    // than the direct road (KOI8-R's letters), or null.
    decltype(textconv::Kernels::koi8r_to_utf8) expand = nullptr;
    const uint32_t *entries = nullptr;
    const char *firstEnd = nullptr;
    const char *secondEnd = nullptr;

    void ask_reader(Side &first, Side &second) {
        if (!mixed || asked) return;
        asked = true;
        Side &localSide = first.utf8 ? second : first;
        localSide.bytes = textconv::engine::byte_reader(textconv::locale::local_encoding());
        on = localSide.bytes.entries != nullptr && localSide.bytes.asciiItself;
        if (!on) return;
        const textconv::Kernels &k = textconv::kernels();
        entries = localSide.bytes.entries;
        expand = localSide.bytes.koi8rLetters ? k.koi8r_to_utf8 : nullptr;
        direct = localSide.bytes.allItself ? k.utf8_latin1_start : nullptr;
    }

    // Past the same characters at a and b; whether it moved.
    bool skip(const char *&a, const char *&b, const Side &first, const Side &second) {
        if (!on) return false;
        const char *const from = a;
        if (direct != nullptr || expand != nullptr || (*a == *b && static_cast<uint8_t>(*a - 1) < 0x7F)) {
            if (firstEnd == nullptr) {
                firstEnd = a + textconv::unicode::string_length(a);
                secondEnd = b + textconv::unicode::string_length(b);
            }
            const size_t ra = static_cast<size_t>(firstEnd - a), rb = static_cast<size_t>(secondEnd - b);
            if (expand != nullptr) {
                if (first.utf8)
                    skip_same_expanded(expand, entries, a, ra, b, rb);
                else
                    skip_same_expanded(expand, entries, b, rb, a, ra);
                return a != from;
            }
            if (direct != nullptr) {
                if (first.utf8)
                    skip_same_directly(direct, a, ra, b, rb);
                else
                    skip_same_directly(direct, b, rb, a, ra);
                return a != from;
            }
            const size_t same = common_ascii_prefix(a, b, ra < rb ? ra : rb);
            a += same;
            b += same;
        }
        if (first.utf8)
            skip_same_characters(a, b, second.bytes.entries);
        else
            skip_same_characters(b, a, first.bytes.entries);
        return a != from;
    }
};

}  // namespace

namespace textconv::local {

namespace {

// The walk of the comparison from a and b; the ends of both strings when
// both are UTF-8, else null.
[[gnu::noinline]] int walk_strings(const char *a, const char *const firstEnd, int32_t firstEncoding,
                                   const char *b, const char *const secondEnd, int32_t secondEncoding,
                                   uint8_t ignoreCase) {
    // CHARSET_UTF8 selects UTF-8; any other value the local encoding.
    Side firstSide{firstEncoding == CHARSET_UTF8 ? unicode::utf8_char_to_utf16 : local_char_to_unit,
                   firstEncoding == CHARSET_UTF8,
                   {}};
    Side secondSide{secondEncoding == CHARSET_UTF8 ? unicode::utf8_char_to_utf16 : local_char_to_unit,
                    secondEncoding == CHARSET_UTF8,
                    {}};
    // Both in UTF-8: the string ends are known, so equal runs can be found
    // and checked a word at a time without reading past either terminator.
    const bool bothUtf8 = firstEnd != nullptr;
    MixedRuns runs{(firstEncoding == CHARSET_UTF8) != (secondEncoding == CHARSET_UTF8) &&
                   is_single_byte(locale::local_encoding())};
    for (;;) {
        if (runs.skip(a, b, firstSide, secondSide)) continue;
        if (bothUtf8) {
            const size_t ra = static_cast<size_t>(firstEnd - a);
            const size_t rb = static_cast<size_t>(secondEnd - b);
            const size_t shorter = ra < rb ? ra : rb;
            const size_t same = unicode::same_prefix(a, b, shorter + 1);  // the shorter string's NUL included
            const size_t skip = unicode::utf8_wellformed_prefix(reinterpret_cast<const uint8_t *>(a),
                                                                same < shorter ? same : shorter);
            if (skip == shorter && same == shorter + 1) return 1;  // equal and well-formed to both ends
            a += skip;
            b += skip;
        }

        uint16_t ua[2];
        uint16_t ub[2];
        uint32_t ca = 0;
        uint32_t cb = 0;
        if (!firstSide.next(a, ua, ca)) return 0;
        if (!secondSide.next(b, ub, cb)) return 0;
        runs.ask_reader(firstSide, secondSide);
        if (ca != cb) return 0;
        if (ca != 2) {
            // Two units each: compared as they are, no folding.
            if (ua[0] != ub[0] || ua[1] != ub[1]) return 0;
            continue;
        }
        if (ua[0] == 0) return ub[0] == 0;
        if (ub[0] == 0) return 0;
        if (ua[0] == ub[0]) continue;
        if (!ignoreCase || ua[0] > 0xFF || ub[0] > 0xFF) return 0;
        const int32_t *upper = *__ctype_toupper_loc();
        if (upper[ua[0]] != upper[ub[0]]) return 0;
    }
}

constexpr uint64_t kTopBits = 0x8080808080808080u;

// Whether the n bytes (fewer than 64) at a and b are the same, word by word
// to the end (the last word over bytes already seen); three gathers the top
// bit of every byte from 0xE0 up.
bool same_short(const char *a, const char *b, size_t n, uint64_t &three) {
    uint64_t differ = 0;
    const auto word = [&](size_t at) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        differ |= x ^ y;
        three |= x & x << 1 & x << 2;
    };
    size_t p = 0;
    for (; p + 8 <= n; p += 8) word(p);
    if (p < n && n >= 8) word(n - 8);
    for (; n < 8 && p < n; ++p) {
        const auto x = static_cast<unsigned char>(a[p]);
        differ |= x ^ static_cast<unsigned char>(b[p]);
        three |= x & x << 1 & x << 2;
    }
    three &= kTopBits;
    return differ == 0;
}

// Whether two UTF-8 strings of n bytes each are the same bytes that decode
// alike to the end. Bytes below 0xE0 decode at every step to one or two
// units whatever their order (a lone or misplaced byte as U+FFFD), so the
// same such bytes are the same characters, unless the last is a lead byte
// the terminator cuts short; other text must be well formed.
bool same_decodable(const char *a, const char *b, size_t n) {
    const auto *s = reinterpret_cast<const uint8_t *>(a);
    if (n >= 64) return unicode::same_prefix(a, b, n) == n && unicode::utf8_wellformed_prefix(s, n) == n;
    uint64_t three = 0;
    if (!same_short(a, b, n, three)) return false;
    if (three == 0 && (n == 0 || s[n - 1] < 0xC0)) return true;
    return unicode::utf8_wellformed_prefix(s, n) == n;
}

}  // namespace

int strings_equivalent(const char *first, int32_t firstEncoding, const char *second, int32_t secondEncoding,
                       uint8_t ignoreCase) {
    if (firstEncoding != CHARSET_UTF8 || secondEncoding != CHARSET_UTF8)
        return walk_strings(first, nullptr, firstEncoding, second, nullptr, secondEncoding, ignoreCase);
    // Two UTF-8 strings of the same bytes that decode alike are equal
    // whatever the case rule: a short label is often all of it.
    const size_t n = unicode::string_length(first);
    const size_t secondLength = unicode::string_length(second);
    if (secondLength == n && same_decodable(first, second, n)) return 1;
    return walk_strings(first, first + n, firstEncoding, second, second + secondLength, secondEncoding,
                        ignoreCase);
}

}  // namespace textconv::local
