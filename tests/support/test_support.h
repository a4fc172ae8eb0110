// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "textconv.h"

namespace testsupport {

// The folder of real text, or "" when it is not there.
std::string corpora_dir();
// The bytes of a corpus file; nullopt when the corpora are not there (the
// caller then skips with GTEST_SKIP()).
std::optional<std::string> read_corpus(const std::string &name);
// Every corpus file name ending in suffix (e.g. ".utf8.txt").
std::vector<std::string> corpus_files(const std::string &suffix);

// glibc iconv as oracle. Converts bytes from one charset to another in one
// go; nullopt when iconv cannot open the pair or rejects the input.
std::optional<std::string> iconv_convert(const char *to, const char *from, const std::string &in);

// Host-order UTF-16 from and to byte strings, via glibc iconv ("UTF-16LE").
std::optional<std::u16string> iconv_to_utf16(const char *from, const std::string &in);
std::optional<std::string> iconv_from_utf16(const char *to, const std::u16string &in);

// The NEC row-13 characters as the library's table holds them: the lead
// byte of row 13 in a charset named as glibc names it (0xAD for EUC-JP, 0x87
// for Shift-JIS, 0 for any other), and the two bytes of the first cell that
// holds unit (nullopt when none does).
inline uint8_t row13_lead(const char *charset) {
    const std::string name = charset;
    if (name == "EUC-JP" || name == "EUCJP") return 0xAD;
    if (name == "SJIS" || name == "SHIFT_JIS" || name == "SHIFT-JIS") return 0x87;
    return 0;
}
inline std::optional<std::string> row13_code(uint8_t lead, char16_t unit) {
    for (int cell = 1; cell <= 94 && unit != 0xFFFF; ++cell) {
        if (MS_Sun_extension_table[cell - 1] != unit) continue;
        const int trail = lead == 0xAD ? 0xA0 + cell : cell < 64 ? 0x3F + cell : 0x40 + cell;
        return std::string{static_cast<char>(lead), static_cast<char>(trail)};
    }
    return std::nullopt;
}

// Deterministic random valid UTF-8 text mixing ASCII, 2-, 3- and 4-byte
// characters (no surrogates, no NUL).
std::string random_utf8(uint32_t seed, size_t characters);

// Hex dump of a byte or unit sequence, for failure messages.
std::string hex(const std::string &bytes);
std::string hex(const std::u16string &units);

}  // namespace testsupport
