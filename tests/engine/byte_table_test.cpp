// Single-byte text to UTF-16 against a model of the converter's passes with
// glibc iconv: one call over the rest of the text, U+FFFD and a new pass
// after each byte it rejects; a full room fails with the pointers on the
// pass's start and the length at what that pass wrote. Every single-byte
// charset, random bytes (rejected ones among them), every room up to the
// need and a little beyond.
#include <random>

#include "engine_checks.h"
#include "test_support.h"

using namespace enginetest;

namespace {

// The model: what StringFromCharsetToUnicode did before it read these
// charsets by a table.
Outcome passes(const char *iconvName, const std::string &text, uint32_t room) {
    iconv_t cd = iconv_open("UTF-16LE", iconvName);
    const std::string source = text + '\0';
    std::string output;
    size_t at = 0;
    Outcome run{0, "", 0, 0, 0, true};
    for (;;) {
        std::string out(room - output.size(), '\0');
        char *in = const_cast<char *>(source.data() + at), *o = out.data();
        size_t inLeft = source.size() - at, outLeft = out.size();
        const bool failed = iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1);
        const int error = errno;
        const size_t written = out.size() - outLeft;
        if (!failed || (error == EILSEQ && outLeft >= 2)) {
            output.append(out.data(), written);
            if (!failed) {
                run = {1, output, uint32_t(output.size()), source.size(), output.size(), true};
                break;
            }
            output.append("\xFD\xFF", 2);
            at = source.size() - inLeft + 1;
            continue;
        }
        run = {0, output + out.substr(0, written), uint32_t(written), at, output.size(), true};
        break;
    }
    iconv_close(cd);
    return run;
}

std::string random_bytes(std::mt19937 &rng, size_t n) {
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(1 + rng() % 255);
    return s;
}

}  // namespace

TEST(EngineByteTable, EverySingleByteCharsetAgainstItsPasses) {
    std::mt19937 rng(2024);
    for (CharsetId charset = CHARSET_LATIN1; charset < CHARSET_COUNT; ++charset) {
        const char *name = charsetConversion[charset].iconvName;
        const bool singleByte = charset == CHARSET_LATIN1 || charset == CHARSET_KOI8R ||
                                (charset >= CHARSET_ISO8859_11 && charset != CHARSET_EUCKR);
        if (!singleByte) continue;
        SCOPED_TRACE(name);
        std::string every;  // every byte, twice, then random text
        for (int b = 1; b < 256; ++b) every += {char(b), char(b)};
        for (int round = 0; round < 40; ++round) {
            const std::string text = round == 0 ? every : random_bytes(rng, rng() % 40);
            const uint32_t need = uint32_t(2 * (text.size() + 1));
            for (uint32_t room = round == 0 ? need - 4 : 0; room <= need + 3; ++room) {
                const Outcome want = passes(name, text, room), got = to_unicode(charset, text, room);
                ASSERT_EQ(got.result, want.result) << "room " << room << " " << testsupport::hex(text);
                ASSERT_EQ(got.length, want.length) << "room " << room;
                ASSERT_EQ(got.sourceMoved, want.sourceMoved) << "room " << room;
                ASSERT_EQ(got.destinationMoved, want.destinationMoved) << "room " << room;
                ASSERT_EQ(got.output, want.output) << "room " << room;
                ASSERT_TRUE(got.guardIntact);
            }
        }
    }
}
