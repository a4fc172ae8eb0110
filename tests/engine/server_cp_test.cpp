// Server code pages: each known page against glibc iconv, the bounded copy
// of text that is not converted, and the scratch buffer always given back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "engine_checks.h"
#include "platform_shim.h"

using namespace enginetest;

namespace {

// The outcome of one conversion: the whole room as written (guard bytes excluded), the length the
// function left behind, and whether the bytes after the room kept their fill.
struct Result {
    std::string bytes;  // the whole room
    uint32_t length;
    bool guardIntact;
    // Stops at the first NUL, so the zero padding after the terminator drops out; tests that care
    // about the padding compare bytes instead.
    std::string text() const { return bytes.c_str(); }
};

// Gives the call a buffer of room plus kGuard bytes, all set to kGuardByte, and passes room as the
// in/out length. Every call in this file is expected to return 1, including the fallback paths
// where no conversion happens.
Result from_server(CharsetId charset, int32_t codePage, const std::string &source, uint32_t room) {
    std::vector<char> buffer(room + kGuard, kGuardByte);
    uint32_t length = room;
    EXPECT_EQ(StringFromServerCPToCharset(charset, codePage, source.c_str(), buffer.data(), &length), 1);
    // Only the first room bytes are kept; anything written past them shows up as guardIntact being
    // false.
    return {std::string(buffer.data(), room), length, guard_intact(buffer, room)};
}

}  // namespace

TEST(EngineServerCP, EveryKnownCodePageAgainstIconv) {
    const std::pair<int32_t, const char *> pages[] = {
        {874, "ISO-8859-11"}, {932, "SJIS"},    {936, "GBK"},         {949, "EUC-KR"},      {950, "BIG5"},
        {1250, "CP1250"},     {1251, "CP1251"}, {1252, "ISO-8859-1"}, {1255, "ISO-8859-8"}, {1256, "CP1256"}};
    for (const auto &[page, name] : pages) {
        SCOPED_TRACE(page);
        Iconv decode("UTF-8", name);
        // Every byte the charset decodes alone, then double-byte codes.
        std::string source;
        // Byte 0 is left out because c_str() would end the source there.
        for (int b = 1; b < 256; ++b)
            if (decode(std::string(1, char(b)))) source += char(b);
        // Stepping the lead by 5 (0x81, 0x86, … 0xFB) keeps the source short while still covering
        // the whole lead range.
        for (int lead = 0x81; lead <= 0xFE; lead += 5)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const std::string code = {char(lead), char(trail)};
                // A pair is kept only when its lead does not decode on its own, so two single
                // bytes that happen to decode together are not mistaken for one double-byte code.
                if (decode(code) && decode(code)->size() > 1 && !decode(code.substr(0, 1))) source += code;
            }
        const std::string expected = *decode(source);
        const int mallocs = shim::mallocs;
        // The room is the converted size plus one for the terminator, so the result must fill it
        // exactly.
        Result r = from_server(CHARSET_UTF8, page, source, uint32_t(expected.size() + 1));
        EXPECT_TRUE(r.bytes == expected + '\0');
        EXPECT_EQ(r.length, expected.size() + 1);
        // Each known page takes exactly one scratch allocation per conversion, and the next line
        // checks it was freed.
        EXPECT_EQ(shim::mallocs, mallocs + 1);
        EXPECT_EQ(shim::frees, shim::mallocs);
    }
    // 1252 is read as ISO-8859-1: 0x80 is U+0080, not the euro sign.
    EXPECT_EQ(from_server(CHARSET_UTF8, 1252, "\x80", 3).bytes, std::string("\xC2\x80\0", 3));
}

TEST(EngineServerCP, UnknownCodePagesAreCopiedAndCut) {
    for (int32_t page : {1253, 0, -1, 65001}) {
        // With room 4, "abcdef" is cut to three bytes plus the terminator (length 4). With room 8,
        // "ab" is zero-padded to the end of the room, and the length counts only the text and its
        // terminator (3).
        Result cut = from_server(CHARSET_UTF8, page, "abcdef", 4),
               padded = from_server(CHARSET_UTF8, page, "ab", 8);
        EXPECT_EQ(std::tuple(cut.bytes, cut.length), std::tuple(std::string("abc\0", 4), 4u));
        EXPECT_EQ(std::tuple(padded.bytes, padded.length), std::tuple(std::string("ab\0\0\0\0\0\0", 8), 3u));
    }
    Result none = from_server(CHARSET_UTF8, 1253, "ab", 0);  // no room: nothing written
    EXPECT_EQ(std::tuple(none.guardIntact, none.length), std::tuple(true, 0u));
    // None of the copies above needed a scratch buffer.
    EXPECT_EQ(shim::mallocs, 0);
}

TEST(EngineServerCP, TextNotConvertedIsCopiedFromItsStart) {
    const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2 world";  // CP1251, 19 bytes converted
    testing::internal::CaptureStderr();
    // In each fallback case the source itself is copied from its start, and length - 1 of its
    // bytes are kept before the terminator.
    const auto expect_copy = [&](const Result &r, uint32_t length) {
        EXPECT_EQ(std::tuple(r.text(), r.length, r.guardIntact),
                  std::tuple(cyrillic.substr(0, length - 1), length, true));
    };
    // Makes the scratch allocation fail, forcing the copy path.
    shim::mallocFails = true;
    expect_copy(from_server(CHARSET_UTF8, 1251, cyrillic, 32), 13);  // no memory
    shim::mallocFails = false;
    expect_copy(from_server(CHARSET_UTF16LE, 1251, cyrillic, 32), 13);  // no converter to the target
    // Room 16 is below the 20 bytes the converted text needs, but the 12-byte source plus its
    // terminator (13) still fits.
    expect_copy(from_server(CHARSET_UTF8, 1251, cyrillic, 16), 13);     // converted text does not fit
    // Room 8 holds only 7 source bytes plus the terminator, so the copy is cut.
    expect_copy(from_server(CHARSET_UTF8, 1251, cyrillic, 8), 8);       // ... nor the source
    // Makes the shim report the SJIS converter as absent, so code page 932 cannot be decoded.
    shim::missingNames = {"SJIS"};                                      // no converter from the page
    EXPECT_EQ(from_server(CHARSET_UTF8, 932, "\x82\xA0 A", 16).text(), "\x82\xA0 A");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot use iconv to convert from UTF-16 to UTF16-LE (1055)\n"
              "Cannot use iconv to convert from SJIS (130) to UTF-16\n");
    // Each missing converter prompts once, and the prompt text matches the stderr line above.
    EXPECT_EQ(shim::prompts, (std::vector<std::string>{"UTF-16->UTF16-LE", "SJIS->UTF-16"}));
    EXPECT_EQ(shim::frees, shim::mallocs);
    // The equality with frees shows that every scratch buffer taken was given back, including
    // those on the paths that fell back to copying.
    EXPECT_EQ(shim::mallocs, 4);
}

TEST(EngineServerCP, ToTheLocalEncoding) {
    // With a UTF-8 locale, the two single-byte CP1251 characters come out as two 2-byte UTF-8
    // sequences plus the terminator, which gives length 5.
    setenv("LC_ALL", "C.UTF-8", 1);
    char out[8];
    uint32_t length = sizeof out;
    EXPECT_EQ(StringFromServerCPToLocal(1251, "\xC0\xE1", out, &length), 1);
    EXPECT_EQ(std::string(out, length), std::string("\xD0\x90\xD0\xB1\0", 5));
}
