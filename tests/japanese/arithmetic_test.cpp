// Shift-JIS <-> JIS row/cell arithmetic and Shift-JIS -> EUC-JP strings,
// exhaustive over every two-byte sequence with glibc as oracle.
#include <gtest/gtest.h>

#include <set>

#include "japanese_test_util.h"
#include "test_support.h"
#include "textconv.h"

using testsupport::hex;

namespace {

// The single-byte ranges the test accepts: 0x20–0x7E and 0xA1–0xDF.
bool single(unsigned b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }
// Lead bytes come from two ranges: 0x81–0x9F (31 values) and 0xE0–0xEF (16), 47 in all.
bool lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
// Trail bytes come from 0x40–0x7E (63 values) and 0x80–0xFC (125), 188 in all, with 0x7F excluded.
bool trail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Converts with the given capacity; guard bytes after it must stay.
std::string sjis_to_eucjp(const std::string &sjis, uint32_t capacity, int *result) {
    // The buffer is filled with 0xEE as a guard; nothing from the capacity onward may change. The
    // length goes in as the capacity and comes back as the bytes written, including the
    // terminator.
    std::string out(capacity + 8, '\xEE');
    uint32_t length = capacity;
    *result = StringFromSJISToEUCJP(sjis.c_str(), out.data(), &length);
    EXPECT_EQ(out.find_first_not_of('\xEE', capacity), std::string::npos) << capacity << " " << hex(sjis);
    // With capacity 0 the length must come back 0; otherwise "bad length" makes the caller's
    // comparison fail.
    if (capacity == 0) return length == 0 ? "" : "bad length";
    EXPECT_EQ(out[length - 1], '\0');
    return out.substr(0, length - 1);
}

}  // namespace

// Singles, every valid double-byte code (a bijection onto 94 x 94 rows/cells,
// inverted by FromJisToSJis, agreeing with glibc's EUC-JP wherever it maps),
// everything else rejected without a write.
TEST(ShiftJisJis, EveryTwoByteSequence) {
    testsupport::Iconv glibc("EUC-JP", "SJIS");
    std::set<std::pair<int, int>> rowCells;
    int glibcMapped = 0;
    // b0 starts at 1 because a leading 0 is an empty string. b1 = 0 tests a lead cut by the
    // terminator, which must be rejected.
    for (unsigned b0 = 1; b0 < 0x100; ++b0) {
        for (unsigned b1 = 0; b1 < 0x100; ++b1) {
            const char bytes[3] = {static_cast<char>(b0), static_cast<char>(b1), 0};
            const std::string code(bytes, 2);
            // The 0xEE sentinels reveal any write made by a call that fails.
            uint8_t kind = 0xEE, consumed = 0xEE;
            JisCode jis = {{0xEE, 0xEE}};
            const int ok = FromSJisToJis(bytes, &kind, &jis, &consumed);
            SCOPED_TRACE(hex(code));
            if (single(b0)) {
                ASSERT_TRUE(ok && kind == MB_KIND_SINGLE && consumed == 1 && jis.byte[0] == b0);
            } else if (lead(b0) && trail(b1)) {
                // Each valid pair must round-trip through FromJisToSJis to the same two bytes.
                ASSERT_TRUE(ok && kind == MB_KIND_JISX0208 && consumed == 2);
                rowCells.insert({jis.byte[0], jis.byte[1]});
                char back[2];
                uint8_t length = 0;
                ASSERT_TRUE(FromJisToSJis(MB_KIND_JISX0208, &jis, back, &length));
                ASSERT_EQ(std::string(back, length), code);
                if (auto euc = glibc(code)) {
                    ++glibcMapped;
                    // EUC-JP stores row and cell each plus 0xA0, so row 1, cell 1 is 0xA1 0xA1.
                    ASSERT_EQ(*euc, (std::string{static_cast<char>(jis.byte[0] + 0xA0),
                                                 static_cast<char>(jis.byte[1] + 0xA0)}));
                }
            } else {
                ASSERT_TRUE(!ok && kind == 0xEE && consumed == 0xEE && jis.byte[0] == 0xEE &&
                            jis.byte[1] == 0xEE);
            }
        }
    }
    // 47 leads × 188 trails = 8836 = 94 × 94 valid pairs, so 8836 distinct row/cell results means
    // the mapping is one-to-one onto the grid.
    EXPECT_EQ(rowCells.size(), 94u * 94u);
    EXPECT_EQ(rowCells.begin()->first, 1);
    EXPECT_EQ(rowCells.rbegin()->second, 94);
    // Codes glibc leaves unmapped skip the comparison but still count toward the grid.
    EXPECT_GT(glibcMapped, 6800);
}

// FromJisToSJis takes exactly kinds 1 and 2 with in-range codes, else writes nothing.
TEST(ShiftJisJis, JisToShiftJisRange) {
    for (uint32_t kind = 0; kind <= 7; ++kind) {
        for (unsigned b0 = 0; b0 < 0x100; ++b0) {
            // Kinds other than JIS X 0208 sample b1 at 0, 51, 102, 153, 204 and 255 to keep the
            // loop short.
            for (unsigned b1 = 0; b1 < 0x100; b1 += (kind == MB_KIND_JISX0208 ? 1 : 51)) {
                const JisCode jis = {{static_cast<uint8_t>(b0), static_cast<uint8_t>(b1)}};
                char out[2] = {'\xEE', '\xEE'};
                uint8_t length = 0xEE;
                const bool valid = (kind == MB_KIND_SINGLE && single(b0)) ||
                                   (kind == MB_KIND_JISX0208 && b0 >= 1 && b0 <= 94 && b1 >= 1 && b1 <= 94);
                ASSERT_EQ(FromJisToSJis(kind, &jis, out, &length), valid ? 1 : 0) << kind << " " << b0;
                // A rejected code must leave both the output and the length untouched.
                ASSERT_TRUE(valid || (out[0] == '\xEE' && length == 0xEE));
            }
        }
    }
}

// The corpus is split at control characters because those are invalid input here. Each Shift-JIS
// byte yields at most two EUC-JP bytes, so 2n + 1 bytes is enough room.
TEST(ShiftJisToEucJp, CorpusAgreesWithGlibc) {
    testsupport::Iconv glibc("EUC-JP", "SJIS");
    for (const std::string &file : testsupport::corpus_files(".sjis.txt")) {
        auto text = testsupport::read_corpus(file);
        if (!text) GTEST_SKIP() << "no corpora";
        for (const std::string &piece : jptest::split_on_controls(*text)) {
            int result;
            // If glibc fails, the expected value is "?", so the assertion fails.
            ASSERT_EQ(sjis_to_eucjp(piece, 2 * piece.size() + 1, &result), glibc(piece).value_or("?"))
                << file;
            ASSERT_EQ(result, 1);
        }
    }
}

// Every capacity: the longest prefix that fits at a character boundary.
TEST(ShiftJisToEucJp, EveryCapacity) {
    // full is the complete 13-byte conversion; capacities from 0 up to 15 are tried.
    const std::string sjis = "A\xB1\x88\x9F\x82\xA0 \xDF\xEF\xFCz",
                      full = "A\x8E\xB1\xB0\xA1\xA4\xA2 \x8E\xDF\xFE\xFEz";
    for (uint32_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
        int result;
        const std::string part = sjis_to_eucjp(sjis, capacity, &result);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(full.compare(0, part.size(), part), 0) << capacity;
        // When the output is cut, the next character must not fit: it needs 2 bytes if its first
        // byte is ≥0x80 (else 1), plus the terminator. At capacity 3, "A" fits (1 + 1), but the
        // next character needs 1 + 2 + 1 = 4 > 3.
        ASSERT_TRUE(part.size() == full.size() ||
                    part.size() + (static_cast<unsigned char>(full[part.size()]) >= 0x80 ? 3 : 2) > capacity);
    }
}

// Invalid bytes become one space each and never take an ASCII byte with them.
TEST(ShiftJisToEucJp, InvalidBytes) {
    // clang-format off
    const std::pair<const char *, const char *> cases[] = {
        {"A\tB", "A B"}, {"\x88", " "}, {"\x81\x3F", " ?"}, {"\x81\"x", " \"x"}, {"\x81<\x82\xA0", " <\xA4\xA2"},
        {"\x80\xA0\xF0\xFF", "    "}, {"\x81\x7F", "  "}, {"\xEF\xFD", "  "}};
    // clang-format on
    for (const auto &[in, out] : cases) {
        // Any invalid byte makes the result 0, while the rest of the string is still converted.
        int result;
        EXPECT_EQ(sjis_to_eucjp(in, 64, &result), out) << hex(in);
        EXPECT_EQ(result, 0);
    }
}
