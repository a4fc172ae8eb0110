// No function hands iconv a byte past the caller's terminator. iconv is
// interposed: every call whose input starts inside the string under test must
// end at or before its terminator. Swept over every charset and every 1- and
// 2-byte tail before the terminator, and over 3- and 4-byte tails built from
// bytes of every class (ASCII, digits, leads, trails, controls); the local
// layer is swept under the locale given by TEST_LOCALE (C when unset).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "textconv.h"

namespace {
const char *fenceBegin = nullptr;
const char *fenceEnd = nullptr;
size_t overreads = 0;
std::string firstOverread;
}  // namespace

extern "C" size_t iconv(iconv_t cd, char **in, size_t *inLeft, char **out, size_t *outLeft) {
    static auto real = reinterpret_cast<size_t (*)(iconv_t, char **, size_t *, char **, size_t *)>(
        dlsym(RTLD_NEXT, "iconv"));
    if (in && *in && inLeft && *in >= fenceBegin && *in <= fenceEnd && *in + *inLeft > fenceEnd) {
        if (overreads++ == 0)
            firstOverread = testsupport::hex(std::string(fenceBegin, fenceEnd)) + " offered " +
                            std::to_string(*in + *inLeft - fenceEnd) + " byte(s) past the end";
    }
    return real(cd, in, inLeft, out, outLeft);
}

namespace {

// Bytes of every class the decoders tell apart.
constexpr unsigned char kClassBytes[] = {0x00, 0x30, 0x39, 0x41, 0x7F, 0x80, 0x81,
                                         0x8E, 0x8F, 0xA1, 0xC2, 0xEF, 0xF0, 0xFF};

// Every tail worth trying, each without its terminator.
std::vector<std::string> tails() {
    std::vector<std::string> all;
    for (int a = 1; a < 256; ++a) all.push_back(std::string(1, char(a)));
    for (int a = 1; a < 256; ++a)
        for (int b = 1; b < 256; ++b) all.push_back({char(a), char(b)});
    for (unsigned char a : kClassBytes)
        for (unsigned char b : kClassBytes)
            for (unsigned char c : kClassBytes)
                for (unsigned char d : kClassBytes) {
                    if (!a || !b || !c) continue;
                    if (d) all.push_back({char(a), char(b), char(c), char(d)});
                    if (d == kClassBytes[1]) all.push_back({char(a), char(b), char(c)});
                }
    return all;
}

// The tail and its terminator in a block of exactly that size; the fence is
// set around it while `call` runs.
template <typename Call>
void fenced(const std::string &tail, size_t terminatorBytes, Call call) {
    std::vector<char> block(tail.begin(), tail.end());
    block.resize(tail.size() + terminatorBytes, 0);
    fenceBegin = block.data();
    fenceEnd = block.data() + block.size();
    call(block.data());
    fenceBegin = fenceEnd = nullptr;
}

void expect_no_overread(const char *what) {
    EXPECT_EQ(overreads, 0u) << what << ": " << firstOverread;
    overreads = 0;
}

#ifndef LOCAL_LAYER_ONLY
bool unit_charset(CharsetId c) { return c == CHARSET_UTF16 || c == CHARSET_UTF16LE || c == CHARSET_UTF16BE; }

// Whether this system has the charset's converter (the engine's own
// missing-converter behaviour is tested elsewhere).
bool platform_has(CharsetId charset) {
    iconv_t cd = iconv_open("UTF-16", charsetConversion[charset].iconvName);
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

TEST(TerminatorSweep, EngineNeverOffersAByteBeyondTheString) {
    const auto all = tails();
    std::vector<uint16_t> units(64);
    for (int c = 1; c < CHARSET_COUNT; ++c) {
        const CharsetId charset = static_cast<CharsetId>(c);
        if (!platform_has(charset)) continue;
        const size_t terminator = unit_charset(charset) ? 2 : 1;
        for (const std::string &tail : all) {
            if (unit_charset(charset) && tail.size() % 2) continue;
            fenced(tail, terminator, [&](const char *text) {
                const char *cursor = text;
                uint16_t unit;
                uint32_t count;
                FromCharsetToUnicode(charset, &cursor, &unit, &count);
                cursor = text;
                uint16_t *out = units.data();
                uint32_t room = uint32_t(units.size() * 2);
                StringFromCharsetToUnicode(charset, &cursor, &out, &room);
            });
        }
        expect_no_overread(charsetConversion[charset].iconvName);
    }
}

// A four-byte GB18030 lead and digit cut by the terminator are rejected as
// glibc rejects them when it sees the terminator: U+FFFD, one byte.
TEST(TerminatorSweep, CutGb18030SequenceIsOneReplacedByte) {
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int digit = 0x30; digit <= 0x39; ++digit) {
            const std::string tail{char(lead), char(digit)};
            fenced(tail, 1, [&](const char *text) {
                const char *cursor = text;
                uint16_t unit = 0;
                uint32_t count = 0;
                ASSERT_EQ(FromCharsetToUnicode(CHARSET_GB18030, &cursor, &unit, &count), 1);
                EXPECT_EQ(unit, 0xFFFD);
                EXPECT_EQ(cursor, text + 1);
                EXPECT_EQ(count, 2u);
            });
        }
    expect_no_overread("GB18030");
}

TEST(TerminatorSweep, ServerCodePagesNeverOfferAByteBeyondTheString) {
    const auto all = tails();
    char out[64];
    for (int32_t page : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1255, 1256}) {
        for (const std::string &tail : all)
            fenced(tail, 1, [&](const char *text) {
                uint32_t room = sizeof out;
                StringFromServerCPToCharset(CHARSET_UTF8, page, text, out, &room);
                room = sizeof out;
                StringFromServerCPToLocal(page, text, out, &room);
            });
        expect_no_overread(("code page " + std::to_string(page)).c_str());
    }
}

#endif

TEST(TerminatorSweep, LocalLayerNeverOffersAByteBeyondTheString) {
    const auto all = tails();
    std::vector<uint16_t> units(64);
    std::vector<char> bytes(256);
    for (const std::string &tail : all)
        fenced(tail, 1, [&](const char *text) {
            const char *cursor = text;
            uint16_t unit;
            uint32_t count = 0, room = uint32_t(units.size() * 2);
            FromLocalToUnicode(&cursor, &unit, &count);
            StringFromLocalToUnicode(text, units.data(), &room);
            host_stringToWindowsUnicode(text, units.data(), &count);
            room = uint32_t(bytes.size());
            StringFromLocalToUTF8(text, bytes.data(), &room);
            StringsEquivalent(text, CHARSET_NONE, "x", CHARSET_UTF8, 1);
            room = uint32_t(bytes.size());
            StringFromLocalToDirectionEscapedString(bytes.data(), text, &room);
        });
    expect_no_overread(getenv("LANG") ? getenv("LANG") : "C");
}

}  // namespace
