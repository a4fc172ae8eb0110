// The vector fast paths against the scalar reference: same result, written
// count and target bytes (also past the output), on random, damaged and
// cut-short input and on capacities ending inside a character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "textconv.h"
#include "unicode/kernels.h"
#include "unicode/unicode.h"

namespace {

using textconv::CoderResult;
using U8to16 = CoderResult (*)(const uint8_t *, uint32_t, uint16_t *, uint32_t);
using U16to8 = CoderResult (*)(const uint16_t *, uint32_t, uint8_t *, uint32_t);
using Latin1 = uint32_t (*)(const uint8_t *, uint32_t, uint8_t *);

struct Path {
    const char *name;
    U8to16 utf8_to_utf16;
    U16to8 utf16_to_utf8;
    Latin1 latin1_to_utf8;
};

// Every kernel table this machine can run, the dispatched one included.
std::vector<Path> paths() {
    std::vector<Path> p = {
        {"dispatched", textconv::utf8_to_utf16, textconv::utf16_to_utf8, textconv::latin1_to_utf8}};
    for (const textconv::Isa isa : textconv::kIsas)
        if (const textconv::Kernels *k = textconv::kernels_for(isa))
            p.push_back({k->name, k->utf8_to_utf16, k->utf16_to_utf8, k->latin1_to_utf8});
    return p;
}

// Mostly one script per profile (ASCII, Cyrillic, CJK, mixed), boundary
// values of every length mixed in.
std::string random_text(std::mt19937 &rng, size_t chars, int profile) {
    static const uint32_t edges[] = {0x7F,   0x80,   0x7FF,  0x800,  0xFFF,   0x1000,
                                     0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
    std::string out;
    for (size_t i = 0; i < chars; ++i) {
        const uint32_t r = rng() % 100;
        const uint32_t cp = r < 3 ? edges[rng() % std::size(edges)]
                            : r < (profile == 0   ? 95u
                                   : profile == 3 ? 30u
                                                  : 15u)
                                ? 0x20 + rng() % 0x5F
                            : profile == 1 || (profile == 3 && r < 60) ? 0x400 + rng() % 0x60
                            : profile == 2 || (profile == 3 && r < 97) ? 0x4E00 + rng() % 0x5000
                                                                       : 0x1F600 + rng() % 0x40;
        char buf[8];
        uint8_t n = 0;
        FromUCS4toUTF8(cp, buf, &n);
        out.append(buf, n);
    }
    return out;
}

// Bytes that break the decoder's rules in every way it knows: replaced,
// inserted, deleted bytes, encoded surrogates and overlong forms.
void damage(std::mt19937 &rng, std::string &s, int hits) {
    static const uint8_t bad[] = {0x00, 0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                  0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF};
    for (int i = 0; i < hits && !s.empty(); ++i) {
        const size_t at = rng() % s.size();
        const char b = static_cast<char>(bad[rng() % std::size(bad)]);
        // clang-format off
        switch (rng() % 4) {
            case 0: s[at] = b; break;
            case 1: s.insert(at, 1, b); break;
            case 2: s.erase(at, 1); break;
            default: s.insert(at, rng() % 2 ? "\xED\xA0\x80" : "\xE0\x80\xAF");
        }
        // clang-format on
    }
}

// Runs the fast and the scalar conversion into guarded targets, and the fast
// one again on input and target of exactly the given sizes (for sanitizers):
// the same outcome, bytes read and written, and target bytes.
template <typename In, typename Out>
void compare(const char *name, CoderResult (*fast)(const In *, uint32_t, Out *, uint32_t),
             CoderResult (*scalar)(const In *, uint32_t, Out *, uint32_t), const std::vector<In> &in,
             uint32_t cap) {
    const size_t units = cap / sizeof(Out) + 64;
    std::vector<Out> want(units, Out(0xA5A5)), got(want), exactOut((cap + sizeof(Out) - 1) / sizeof(Out));
    const auto len = static_cast<uint32_t>(in.size() * sizeof(In));
    const CoderResult wanted = scalar(in.data(), len, want.data(), cap);
    const CoderResult result = fast(in.data(), len, got.data(), cap);
    ASSERT_EQ(result.status, wanted.status) << name << " cap " << cap;
    ASSERT_EQ(result.read, wanted.read) << name << " cap " << cap;
    ASSERT_EQ(result.written, wanted.written) << name << " cap " << cap;
    ASSERT_EQ(fast(in.data(), len, exactOut.data(), cap).status, wanted.status) << name << " cap " << cap;
    ASSERT_TRUE(want == got) << name << " target differs, cap " << cap;
}
void compare8(const Path &path, const std::string &s, uint32_t cap) {
    compare(path.name, path.utf8_to_utf16, textconv::utf8_to_utf16_scalar,
            std::vector<uint8_t>(s.begin(), s.end()), cap);
}
void compare16(const Path &path, const std::u16string &s, uint32_t cap) {
    compare(path.name, path.utf16_to_utf8, textconv::utf16_to_utf8_scalar,
            std::vector<uint16_t>(s.begin(), s.end()), cap);
}

// Every capacity for short output, else the full size and a spread of cuts.
std::vector<uint32_t> capacities(std::mt19937 &rng, uint32_t full) {
    std::vector<uint32_t> caps = {full, full + 1, full + 64};
    for (uint32_t c = full > 200 ? full - 50 : 0; c < full; ++c) caps.push_back(c);
    for (int i = 0; full > 200 && i < 24; ++i) caps.push_back(rng() % full);
    return caps;
}

TEST(FastPaths, Utf8ToUtf16MatchesScalarOnRandomDamagedAndCutInput) {
    std::mt19937 rng(12345);
    for (const Path &path : paths()) {
        for (int round = 0; round < 400; ++round) {
            std::string s = random_text(rng, rng() % 300, round % 4);
            if (round % 3) damage(rng, s, 1 + static_cast<int>(rng() % 6));
            if (round % 5 == 0 && !s.empty()) s.resize(rng() % s.size());
            for (uint32_t cap : capacities(rng, static_cast<uint32_t>(2 * s.size())))
                ASSERT_NO_FATAL_FAILURE(compare8(path, s, cap));
        }
        for (int profile = 0; profile < 4; ++profile) {  // every cut of one string
            std::string s = random_text(rng, 60, profile);
            damage(rng, s, profile);
            for (size_t n = 0; n <= s.size(); ++n)
                ASSERT_NO_FATAL_FAILURE(compare8(path, s.substr(0, n), static_cast<uint32_t>(2 * n)));
        }
    }
}

// Runs of one kind of unit with lone and paired surrogates between.
TEST(FastPaths, Utf16ToUtf8MatchesScalarOnRandomUnits) {
    static const char16_t edges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0};
    static const uint32_t base[] = {0x20, 0x400, 0x4E00, 0x80}, span[] = {0x5F, 0x60, 0x5000, 0x780};
    std::mt19937 rng(4242);
    for (const Path &path : paths()) {
        for (int round = 0; round < 400; ++round) {
            std::u16string s;
            for (size_t n = rng() % 300; s.size() < n;) {
                const uint32_t r = rng() % 100;
                if (r < 2) {
                    s += static_cast<char16_t>(0xD800 + rng() % 0x800);
                } else if (r < 4) {
                    s += {static_cast<char16_t>(0xD800 + rng() % 0x400),
                          static_cast<char16_t>(0xDC00 + rng() % 0x400)};
                } else if (r < 6) {
                    s += edges[rng() % std::size(edges)];
                } else {
                    // Half the rounds hold no ASCII: long runs of one length.
                    const bool ascii = round % 8 < 4 && rng() % 3 == 0;
                    s += static_cast<char16_t>(ascii ? 0x20 + rng() % 0x5F
                                                     : base[round % 4] + rng() % span[round % 4]);
                }
            }
            for (uint32_t cap : capacities(rng, static_cast<uint32_t>(3 * s.size())))
                ASSERT_NO_FATAL_FAILURE(compare16(path, s, cap));
        }
    }
}

TEST(FastPaths, CorporaMatchScalarInBothDirections) {
    const auto names = testsupport::corpus_files(".utf8.txt");
    if (names.empty()) GTEST_SKIP() << "corpora not available";
    std::mt19937 rng(99);
    for (const Path &path : paths()) {
        for (const auto &name : names) {
            const std::string text = *testsupport::read_corpus(name);
            const std::u16string units = *testsupport::iconv_to_utf16("UTF-8", text);
            const auto bytes = static_cast<uint32_t>(text.size()),
                       unitBytes = static_cast<uint32_t>(units.size() * 2);
            for (uint32_t cap : {2 * bytes, unitBytes, unitBytes - 3, static_cast<uint32_t>(rng() % bytes)})
                ASSERT_NO_FATAL_FAILURE(compare8(path, text, cap)) << name;
            for (uint32_t cap : {bytes, bytes - 1, static_cast<uint32_t>(rng() % bytes)})
                ASSERT_NO_FATAL_FAILURE(compare16(path, units, cap)) << name;
        }
    }
}

// The string wrapper against the counted scalar decoder of the bytes before
// the terminator, at every room: result, length and every unit of the
// target (also where a failed call leaves units).
TEST(FastPaths, StringWrapperMatchesTheCountedDecoderAtEveryRoom) {
    std::mt19937 rng(1618);
    for (int round = 0; round < 400; ++round) {
        std::string s = random_text(rng, rng() % 40, round % 4);
        if (round % 2) damage(rng, s, 1 + static_cast<int>(rng() % 2));
        const auto n = static_cast<uint32_t>(std::strlen(s.c_str()));
        for (uint32_t room = 0; room <= 2 * n + 4; ++room) {
            std::vector<uint16_t> want(room / 2 + 8, 0xA5A5), got(want);
            const CoderResult r = textconv::utf8_to_utf16_scalar(reinterpret_cast<const uint8_t *>(s.c_str()),
                                                                 n, want.data(), room);
            const bool ok = r.status == textconv::CoderStatus::inputEmpty && room - r.written >= 2;
            if (ok) want[r.written / 2] = 0;
            uint32_t length = room;
            ASSERT_EQ(StringFromUTF8ToUnicode(s.c_str(), got.data(), &length), ok ? 1 : 0)
                << round << " " << room;
            ASSERT_EQ(length, ok ? r.written + 2 : 0) << round << " " << room;
            ASSERT_TRUE(want == got) << round << " " << room;
        }
    }
}

// A kernel's checked start of s: no further than the walk goes, whole
// characters, and on clean text all but the last blocks.
void expect_valid_start(const textconv::Kernels &k, const std::string &s, int round) {
    const std::vector<uint8_t> exact(s.begin(), s.end());  // no slack past the text, for sanitizers
    const size_t walked = textconv::unicode::utf8_wellformed_walk(exact.data(), exact.size());
    const size_t start = k.utf8_valid_start(exact.data(), exact.size());
    ASSERT_LE(start, walked) << k.name << " round " << round;
    ASSERT_EQ(textconv::unicode::utf8_wellformed_walk(exact.data(), start), start)
        << k.name << " round " << round;
    if (walked == exact.size()) {
        ASSERT_GE(start + 67, walked) << k.name << " round " << round;
    }
}

// The well-formed start of a text through the dispatched check and each
// kernel's against the byte walk: random and damaged text, U+FFFD of its own
// among it, every cut of a long one.
TEST(FastPaths, WellFormedPrefixMatchesTheWalk) {
    std::mt19937 rng(2718);
    for (int round = 0; round < 600; ++round) {
        std::string s = random_text(rng, rng() % 1500, round % 4);
        if (round % 3) damage(rng, s, 1 + static_cast<int>(rng() % 3));
        if (round % 7 == 0) s.insert(rng() % (s.size() + 1), "\xEF\xBF\xBD");
        const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
        ASSERT_EQ(textconv::unicode::utf8_wellformed_prefix(bytes, s.size()),
                  textconv::unicode::utf8_wellformed_walk(bytes, s.size()))
            << "round " << round;
        for (const textconv::Isa isa : textconv::kIsas)
            if (const textconv::Kernels *k = textconv::kernels_for(isa); k && k->utf8_valid_start)
                expect_valid_start(*k, s, round);
    }
    // Whole and cut sequences at every place around the block ends, in
    // ASCII and among 2-byte letters.
    const char *pieces[] = {
        "\xC3\xA9",     "\xC3",     "\xE4\xB8\xAD", "\xE4\xB8", "\xE4",         "\xF0\x9F\x98\x80",
        "\xF0\x9F\x98", "\xF0\x9F", "\xF0",         "\x80",     "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (const char *piece : pieces)
        for (size_t at = 0; at < 100; ++at)
            for (const char *fill : {"a", "\xD0\x96"}) {
                std::string s;
                while (s.size() < at) s += fill;
                s += piece;
                s.append(100, 'b');
                for (const textconv::Isa isa : textconv::kIsas)
                    if (const textconv::Kernels *k = textconv::kernels_for(isa); k && k->utf8_valid_start)
                        expect_valid_start(*k, s, static_cast<int>(at));
            }
    const std::string s = random_text(rng, 700, 3);
    const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
    for (size_t n = 0; n <= s.size(); ++n)
        ASSERT_EQ(textconv::unicode::utf8_wellformed_prefix(bytes, n),
                  textconv::unicode::utf8_wellformed_walk(bytes, n));
}

// 0 % to 100 % of bytes above 0x7F, exactly the room the contract asks for.
TEST(FastPaths, Latin1MatchesScalar) {
    std::mt19937 rng(31337);
    std::vector<std::string> inputs;
    for (int round = 0; round < 300; ++round) {
        std::string s(rng() % 200, '\0');
        for (char &c : s)
            c = static_cast<char>(static_cast<int>(rng() % 100) < round % 5 * 25 ? 0x80 + rng() % 0x80
                                                                                 : 1 + rng() % 0x7F);
        inputs.push_back(s);
    }
    if (auto text = testsupport::read_corpus("french.latin1.txt")) inputs.push_back(*text);
    for (const Path &path : paths()) {
        for (const auto &s : inputs) {
            std::vector<uint8_t> want(2 * s.size() + 1 + 32, 0xA5), got(want), exactOut(2 * s.size());
            const std::vector<uint8_t> in(s.begin(), s.end());
            const auto len = static_cast<uint32_t>(s.size());
            ASSERT_EQ(path.latin1_to_utf8(in.data(), len, got.data()),
                      textconv::latin1_to_utf8_scalar(in.data(), len, want.data()));
            path.latin1_to_utf8(in.data(), len, exactOut.data());
            ASSERT_TRUE(want == got) << path.name << " " << s.size();
        }
    }
}

// Units without a byte for the Latin-1 start: Cyrillic from U+0420, the
// dashes and spaces of U+2000..U+203F.
const std::vector<uint32_t> &no_byte_bits() {
    static const std::vector<uint32_t> bits = [] {
        std::vector<uint32_t> b(0x10000 / 32);
        for (uint32_t u = 0; u < 0x10000; ++u)
            if ((u >= 0x420 && u < 0x460) || (u >= 0x2000 && u < 0x2040)) b[u / 32] |= 1u << (u % 32);
        return b;
    }();
    return bits;
}

// The reference for a direct start: sequences by the scalar step while each
// gives one unit that is ASCII, has a byte of the road's, or is marked as
// without a byte ("?").
std::string direct_start_reference(const std::string &s, int (*direct)(uint32_t), size_t &read,
                                   bool &substituted) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
    const auto n = static_cast<uint32_t>(s.size());
    std::string out;
    uint32_t p = 0;
    for (uint32_t next = 0; p < n; p = next) {
        uint16_t units[2];
        uint32_t written = 0;
        textconv::utf8_decode_step(bytes, n, next, units, sizeof units, written);
        const uint16_t u = units[0];
        if (written != 2 || u == 0) break;
        const int byte = u < 0x80 ? u : next - p == 2 ? direct(u) : -1;
        const bool without = byte < 0 && (no_byte_bits()[u / 32] >> (u % 32) & 1);
        if (byte < 0 && !without) break;
        out += without ? '?' : static_cast<char>(byte);
        substituted |= without;
    }
    read = p;
    return out;
}

void expect_direct_start(const char *name, decltype(textconv::Kernels::utf8_latin1_start) start,
                         int (*direct)(uint32_t), std::string s) {
    for (char &c : s) c = c == '\0' ? 'z' : c;
    if (s.empty()) return;
    size_t wantRead = 0;
    bool substituted = false;
    const std::string want = direct_start_reference(s, direct, wantRead, substituted);
    std::vector<uint8_t> out(s.size(), 0xA5);  // exactly the room the contract allows
    const textconv::DirectStart run =
        start(reinterpret_cast<const uint8_t *>(s.data()), s.size(), out.data(), no_byte_bits().data());
    ASSERT_EQ(run.read, wantRead) << name << " " << s.size();
    ASSERT_EQ(run.written, want.size()) << name << " " << s.size();
    ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(run.written)), want) << name;
    ASSERT_EQ(run.substituted, substituted) << name;
    ASSERT_EQ(std::count(out.begin() + static_cast<long>(run.written), out.end(), 0xA5),
              static_cast<long>(s.size() - run.written))
        << name << ": a byte past the output changed";
}

// Latin-1 and Cyrillic text with other characters, damage and pieces at
// every place around the block ends.
TEST(FastPaths, Utf8DirectStartStopsAtTheFirstOtherCharacter) {
    std::mt19937 rng(4242);
    std::vector<std::string> inputs;
    for (int round = 0; round < 400; ++round) {
        std::string s;
        for (size_t i = rng() % 300; i > 0; --i) {
            const uint32_t r = rng() % 100;
            // Latin-1 letters, or Cyrillic (some of it outside KOI8-R) in
            // every other text.
            const uint32_t cp = r < 50   ? 0x20 + rng() % 0x5F
                                : r < 70 ? (round % 2 ? 0x410 + rng() % 0x40 : 0x80 + rng() % 0x80)
                                : r < 94 ? 0x400 + rng() % 0x80
                                : r < 98 ? 0x2000 + rng() % 0x80
                                         : 0xE000 + rng() % 0x2000;
            char buf[8];
            uint8_t n = 0;
            FromUCS4toUTF8(cp, buf, &n);
            s.append(buf, n);
        }
        if (round % 3 == 0) damage(rng, s, 1);
        inputs.push_back(s);
    }
    const char *pieces[] = {
        "\xC3\xA9",     "\xC3",         "\xC4\x80",         "\xC1\xBF",     "\x80",
        "\xE2\x80\x94", "\xE2\x80",     "\xD0\xA0",         "\xE0\x82\x94", "\xED\xA0\x80",
        "\xC2\x41",     "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xD1\x96"};
    for (const char *piece : pieces)
        for (size_t at = 0; at < 40; ++at)
            for (const char *fill : {"a", "\xC3\xA0", "\xD0\x96"}) {
                std::string s;
                while (s.size() < at) s += fill;
                inputs.push_back(s + piece + std::string(40, 'b'));
                inputs.push_back(s + piece);
            }
    for (const textconv::Isa isa : textconv::kIsas) {
        const textconv::Kernels *k = textconv::kernels_for(isa);
        for (const std::string &s : inputs) {
            if (k && k->utf8_latin1_start)
                expect_direct_start(k->name, k->utf8_latin1_start, textconv::latin1_direct_byte, s);
            if (k && k->utf8_koi8r_start)
                expect_direct_start(k->name, k->utf8_koi8r_start, textconv::koi8r_direct_byte, s);
        }
    }
}

// KOI8-R text of ASCII and letters with other bytes (box drawing, signs)
// at random places: the kernel's blocks and the whole string conversion
// (into exactly its room) against the byte-by-byte encoder.
TEST(FastPaths, Koi8rBlocksMatchTheByteEncoder) {
    std::mt19937 rng(1489);
    for (int round = 0; round < 500; ++round) {
        std::string s(rng() % 300, 'a');
        const uint32_t others = round % 3 == 0 ? 0 : 1 + rng() % 4;
        for (char &c : s) {
            const uint32_t r = rng() % 100;
            c = static_cast<char>(r < others ? 0x80 + rng() % 0x40
                                  : r < 8    ? (rng() % 2 ? 0xA3 : 0xB3)  // yo, Yo
                                  : r < 50   ? 0xC0 + rng() % 0x40
                                             : 1 + rng() % 0x7F);
        }
        std::string want;
        for (const char &c : s) {
            char bytes[4];
            uint8_t n = 0;
            FromKOI8RtoUTF8(&c, bytes, &n);
            want.append(bytes, n);
        }
        for (const textconv::Isa isa : textconv::kIsas) {
            const textconv::Kernels *k = textconv::kernels_for(isa);
            if (k == nullptr || k->koi8r_to_utf8 == nullptr) continue;
            std::vector<uint8_t> out(3 * s.size() + 64, 0xA5);
            size_t written = 0;
            const size_t read =
                k->koi8r_to_utf8(reinterpret_cast<const uint8_t *>(s.data()), s.size(), out.data(), &written);
            ASSERT_LE(read + 32, std::max<size_t>(s.size(), 32)) << k->name;
            std::string expected;  // the UTF-8 of the bytes read
            for (size_t i = 0; i < read; ++i) {
                char bytes[4];
                uint8_t n = 0;
                FromKOI8RtoUTF8(&s[i], bytes, &n);
                expected.append(bytes, n);
            }
            ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(written)), expected)
                << k->name;
            ASSERT_EQ(std::count(out.begin() + static_cast<long>(written) + 32, out.end(), 0xA5),
                      static_cast<long>(out.size() - written - 32))
                << k->name << ": a byte more than 32 past the output changed";
        }
        std::vector<char> exact(want.size() + 1);
        uint32_t length = 0;
        ASSERT_EQ(textconv::unicode::koi8r_string_to_utf8(s.c_str(), exact.data(), &length), 1);
        ASSERT_EQ(length, want.size() + 1);
        ASSERT_EQ(std::string(exact.data(), want.size()), want) << round;
    }
}

// The byte scans of a kernel table: the terminator of a string at
// `offset` into a buffer, and the common start of two copies of its bytes
// (exact allocations) that first differ at a random place, or nowhere.
void expect_byte_scans(const textconv::Kernels &k, std::mt19937 &rng, size_t offset, size_t length) {
    std::string buffer(offset + length + 1, '\0');
    for (size_t i = offset; i < offset + length; ++i) buffer[i] = static_cast<char>(1 + rng() % 0xFF);
    if (k.terminated_bytes) {
        ASSERT_EQ(k.terminated_bytes(buffer.c_str() + offset), length) << k.name << " " << offset;
    }
    if (!k.same_bytes) return;
    const std::vector<uint8_t> a(buffer.begin() + offset, buffer.end() - 1);
    std::vector<uint8_t> b(a);
    const size_t differ = length > 0 && rng() % 4 ? rng() % length : length;
    if (differ < length) b[differ] ^= static_cast<uint8_t>(1 << rng() % 8);
    const size_t same = k.same_bytes(a.data(), b.data(), length);
    ASSERT_LE(same, differ) << k.name << " " << length;
    ASSERT_GE(same + 32, differ - differ % 32) << k.name << " " << length;
}

// The terminator scan at every alignment and length (the scans read whole
// aligned blocks, so the string sits at the end of an exact allocation), and
// the unit search with the unit at every place or nowhere.
TEST(FastPaths, ScansMatchScalar) {
    std::mt19937 rng(77);
    for (const textconv::Isa isa : textconv::kIsas) {
        const textconv::Kernels *k = textconv::kernels_for(isa);
        if (k == nullptr) continue;
        for (size_t offset = 0; offset < 72; ++offset) {  // every phase of a 128-byte block
            for (size_t length = 0; length < 140; ++length) {
                std::vector<uint16_t> buffer(offset + length + 1);
                for (size_t i = offset; i < offset + length; ++i)
                    buffer[i] = static_cast<uint16_t>(1 + rng() % 0xFFFF);
                buffer[offset + length] = 0;
                ASSERT_EQ(k->terminated_units(buffer.data() + offset), length + 1)
                    << k->name << " " << offset;
                std::vector<uint16_t> units(buffer.begin() + offset, buffer.end() - 1);
                const uint16_t wanted = static_cast<uint16_t>(rng() % 3 ? 0xFFFD : rng());
                if (length > 0 && rng() % 2) units[rng() % length] = wanted;
                ASSERT_EQ(k->holds_unit(units.data(), units.size(), wanted),
                          textconv::holds_unit_scalar(units.data(), units.size(), wanted))
                    << k->name << " " << length;
                expect_byte_scans(*k, rng, offset, length);
            }
        }
    }
}

// The byte-table kernels on random tables (some bytes stop a run) and text
// at the end of an exact allocation: the units they give are the table's,
// they stop before the first byte that stops a run, and they take whole
// blocks up to it.
TEST(FastPaths, ByteUnitsTakeTheRunBeforeTheFirstStop) {
    std::mt19937 rng(31);
    for (const textconv::Isa isa : textconv::kIsas) {
        const textconv::Kernels *k = textconv::kernels_for(isa);
        if (k == nullptr || k->byte_units == nullptr) continue;
        for (int round = 0; round < 400; ++round) {
            textconv::ByteUnits table{};
            for (int b = 0; b < 256; ++b) {
                const uint16_t unit = b == 0 || rng() % 50 == 0 ? 0 : uint16_t(1 + rng() % 0xFFFF);
                table.low[b] = uint8_t(unit), table.high[b] = uint8_t(unit >> 8);
            }
            std::vector<uint8_t> text(rng() % 300);
            for (uint8_t &b : text) b = uint8_t(rng() % 8 ? 0x80 + rng() % 0x80 : rng() % 0x80);
            std::vector<uint16_t> out(text.size());
            const size_t taken = k->byte_units(text.data(), text.size(), out.data(), table);
            size_t stop = 0;
            while (stop < text.size() && (table.low[text[stop]] | table.high[text[stop]]) != 0) ++stop;
            ASSERT_LE(taken, stop) << k->name;
            ASSERT_GE(taken + 64, std::min(stop + 1, text.size() - text.size() % 64 + 1)) << k->name;
            for (size_t i = 0; i < taken; ++i)
                ASSERT_EQ(out[i], table.high[text[i]] << 8 | table.low[text[i]]) << k->name << " " << i;
        }
    }
}

TEST(FastPaths, ForcedScalarIsHonoured) {
    setenv("TEXTCONV_FORCE_SCALAR", "1", 1);
    EXPECT_STREQ(textconv::active_path(), "scalar");
    uint16_t out[4];
    uint32_t len = sizeof out;
    EXPECT_EQ(StringFromUTF8ToUnicode("\xC3\xA9", out, &len), 1);
    EXPECT_EQ(out[0], 0xE9);
}

TEST(FastPaths, FastestAvailablePathIsChosen) {
    unsetenv("TEXTCONV_FORCE_SCALAR");
#if defined(__x86_64__)
    const char *best = textconv::kernels_for(textconv::Isa::avx512) ? "avx512"
                       : textconv::kernels_for(textconv::Isa::avx2) ? "avx2"
                                                                    : "sse2";
    EXPECT_STREQ(textconv::active_path(), best);
    // With VBMI2 the AVX-512 table has UTF kernels of its own (which the
    // tests above then hold against the scalar code).
    if (const textconv::Kernels *k = textconv::kernels_for(textconv::Isa::avx512);
        k != nullptr && __builtin_cpu_supports("avx512vbmi2")) {
        EXPECT_EQ(k->utf8_to_utf16, textconv::kAvx512Utf8ToUtf16);
        EXPECT_EQ(k->utf16_to_utf8, textconv::kAvx512Utf16ToUtf8);
    }
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
    EXPECT_STREQ(textconv::active_path(), textconv::kernels_for(textconv::Isa::neon) ? "neon" : "words");
#else
    EXPECT_STREQ(textconv::active_path(), "words");
#endif
}

}  // namespace
