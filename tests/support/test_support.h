// Helpers shared by the tests and the fuzz targets.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <cstring>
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

// Host-order UTF-16 units from and to their bytes.
inline std::u16string units_of(const std::string &bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}
inline std::string bytes_of(const std::u16string &units) {
    return std::string(reinterpret_cast<const char *>(units.data()), units.size() * 2);
}

// glibc iconv as oracle, through one descriptor, reset before every
// conversion: nullopt when the pair cannot be opened or the input is
// rejected anywhere (invalid or cut short).
class Iconv {
  public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    std::optional<std::string> operator()(const std::string &in) const { return convert(cd_, in); }
    // The one UTF-16 unit of a character (the descriptor opened to
    // "UTF-16LE"), nullopt for none or more.
    std::optional<char16_t> unit(const std::string &in) const {
        const auto out = (*this)(in);
        if (!out || out->size() != 2) return std::nullopt;
        return units_of(*out)[0];
    }
    static std::optional<std::string> convert(iconv_t cd, const std::string &in) {
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 4 + 16, '\0');
        char *ip = const_cast<char *>(in.data()), *op = out.data();
        size_t il = in.size(), ol = out.size();
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) ||
            iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1))
            return std::nullopt;
        out.resize(out.size() - ol);
        return out;
    }

  private:
    iconv_t cd_;
};

// A descriptor per pair, opened on first use and kept for the process
// (reachable at exit), reset by every conversion through it.
inline iconv_t kept_iconv(const char *to, const char *from) {
    struct Entry {
        std::string to, from;
        iconv_t cd;
    };
    static auto *kept = new std::vector<Entry>;
    for (const Entry &e : *kept)
        if (e.to == to && e.from == from) return e.cd;
    kept->push_back({to, from, iconv_open(to, from)});
    return kept->back().cd;
}

// Bytes from one charset to another in one go, as Iconv does.
inline std::optional<std::string> iconv_convert(const char *to, const char *from, const std::string &in) {
    return Iconv::convert(kept_iconv(to, from), in);
}
inline std::optional<std::u16string> iconv_to_utf16(const char *from, const std::string &in) {
    const auto bytes = iconv_convert("UTF-16LE", from, in);
    return bytes ? std::optional(units_of(*bytes)) : std::nullopt;
}
inline std::optional<std::string> iconv_from_utf16(const char *to, const std::u16string &in) {
    return iconv_convert(to, "UTF-16LE", bytes_of(in));
}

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

// The unit of a row-13 code (two bytes) under lead, or 0 when it is none.
inline char16_t row13_unit(uint8_t lead, const std::string &code) {
    if (code.size() < 2 || static_cast<uint8_t>(code[0]) != lead) return 0;
    const auto trail = static_cast<uint8_t>(code[1]);
    int cell = 0;
    if (lead == 0xAD && trail >= 0xA1 && trail <= 0xFE) cell = trail - 0xA0;
    if (lead == 0x87 && trail >= 0x40 && trail <= 0x9E && trail != 0x7F)
        cell = trail < 0x7F ? trail - 0x3F : trail - 0x40;
    return cell && MS_Sun_extension_table[cell - 1] != 0xFFFF ? MS_Sun_extension_table[cell - 1] : 0;
}

// Appends the UTF-8 form of a value up to U+10FFFF (surrogates as they
// are), written out here apart from the library's encoders.
inline void append_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    const int trails = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
    out += static_cast<char>((0xFF00 >> (trails + 1)) | cp >> (6 * trails));
    for (int k = trails - 1; k >= 0; --k) out += static_cast<char>(0x80 | (cp >> (6 * k) & 0x3F));
}

// Deterministic random valid UTF-8 text mixing ASCII, 2-, 3- and 4-byte
// characters (no surrogates, no NUL).
std::string random_utf8(uint32_t seed, size_t characters);

// Hex dump of a byte or unit sequence, for failure messages.
std::string hex(const std::string &bytes);
std::string hex(const std::u16string &units);

}  // namespace testsupport
