// Short strings, as the host passes them (a label, a server message): the
// first 8, 32 and 128 bytes (or units) of real text, cut at a character,
// through the engine's string functions, beside ICU (converter opened once)
// and one bare glibc iconv call (converter opened once) doing the same work.
#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "textconv.h"

namespace {

// `corpus` is a file already in the charset, or nullptr when there is none; that skips the decode
// and character-by-character rows. `utf8Corpus` is the UTF-8 text that the encode and unit-by-unit
// rows read.
struct Charset {
    CharsetId id;
    const char *name;  // for ICU and iconv
    const char *corpus;
    const char *utf8Corpus;
};
constexpr Charset kCharsets[] = {
    {CHARSET_KOI8R, "KOI8-R", "russian.koi8r.txt", "russian.utf8.txt"},
    {CHARSET_LATIN1, "ISO-8859-1", "french.latin1.txt", "french.utf8.txt"},
    {CHARSET_CP1251, "CP1251", nullptr, "russian.utf8.txt"},
    {CHARSET_SJIS, "SHIFT_JIS", "japanese.sjis.txt", "japanese.utf8.txt"},
    {CHARSET_EUCJP, "EUC-JP", "japanese.eucjp.txt", "japanese.utf8.txt"},
    {CHARSET_UTF8, "UTF-8", "chinese.utf8.txt", "chinese.utf8.txt"},
};
// Byte counts for decode and direction rows, unit counts for encode and unit-by-unit rows.
constexpr size_t kSizes[] = {8, 32, 128};

// The longest start of text of at most n bytes that ICU reads whole.
std::string cut(const char *charset, const std::string &text, size_t n) {
    // Tries lengths from min(n, size) downward, with a fresh converter per try. The STOP callback
    // makes any unreadable sequence fail the try. ucnv_toUChars flushes, so a lead byte left at
    // the end also fails. For example, with n = 8 and a two-byte Shift_JIS character at bytes 7
    // and 8 (counting from 1), length 8 fails and 7 is returned. This cost falls at registration
    // only.
    for (size_t len = std::min(n, text.size()); len > 0; --len) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter *cnv = ucnv_open(charset, &status);
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        std::vector<UChar> out(2 * len + 4);
        ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                      static_cast<int32_t>(len), &status);
        ucnv_close(cnv);
        if (U_SUCCESS(status)) return text.substr(0, len);
    }
    return {};
}

// The first n units of UTF-8 text (a pair never cut).
std::u16string units_of(const std::string &utf8, size_t n) {
    // Each UTF-16 unit takes at most three UTF-8 bytes, so 4n bytes hold at least n units unless
    // the text is shorter. For n = 8 that is 32 bytes, then backed off to a character start.
    size_t bytes = std::min(utf8.size(), 4 * n);
    while (bytes > 0 && bytes < utf8.size() && (static_cast<unsigned char>(utf8[bytes]) & 0xC0) == 0x80)
        --bytes;
    std::u16string units(bytes + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                  static_cast<int32_t>(bytes), &status);
    // Keeps at most n units, and none when ICU failed.
    units.resize(U_SUCCESS(status) ? std::min<size_t>(static_cast<size_t>(length), n) : 0);
    // Cutting at n can leave the first half of a pair last; it is dropped so no pair is split.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    return units;
}

// The text is bound by value, so each row owns its copy. The engine reads up to the NUL, and its
// length is in bytes, hence the doubling. No throughput is set, so short rows compare by time per
// call.
void decode_textconv(benchmark::State &state, CharsetId id, std::string text) {
    std::vector<uint16_t> out(text.size() + 8);
    for (auto _ : state) {
        const char *from = text.c_str();
        uint16_t *to = out.data();
        uint32_t length = static_cast<uint32_t>(out.size() * 2);
        if (!StringFromCharsetToUnicode(id, &from, &to, &length)) state.SkipWithError("not converted");
    }
}

void decode_icu(benchmark::State &state, const char *name, std::string text) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(name, &status);
    std::vector<UChar> out(text.size() + 8);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        // The length includes the NUL, so ICU converts the terminator just as the engine reads up
        // to it.
        benchmark::DoNotOptimize(ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                               text.c_str(), static_cast<int32_t>(text.size() + 1), &status));
    }
    ucnv_close(cnv);
}

// Serves both directions: the caller supplies input with its terminator already in it and the
// output room in bytes. The reset call after each conversion returns the converter to its initial
// state. It sits inside the timed loop, so every iconv row pays for it.
void bare_iconv(benchmark::State &state, const char *to, const char *from, std::string text, size_t room) {
    iconv_t cd = iconv_open(to, from);
    std::vector<char> out(room);
    for (auto _ : state) {
        char *in = text.data(), *o = out.data();
        size_t inLeft = text.size(), outLeft = out.size();
        benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
}

void encode_textconv(benchmark::State &state, CharsetId id, std::u16string units) {
    std::vector<char> out(4 * units.size() + 8);
    for (auto _ : state) {
        const auto *from = reinterpret_cast<const uint16_t *>(units.c_str());
        char *to = out.data();
        uint32_t length = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(StringFromUnicodeToCharset(id, &from, &to, &length));
        // The written length is kept alive too, so the byte count the engine reports is part of
        // the measured work.
        benchmark::DoNotOptimize(length);
    }
}

void encode_icu(benchmark::State &state, const char *name, std::u16string units) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(name, &status);
    // "?" as substitute, as the engine writes.
    ucnv_setSubstChars(cnv, "?", 1, &status);
    std::vector<char> out(4 * units.size() + 8);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                                 units.c_str(), static_cast<int32_t>(units.size() + 1),
                                                 &status));
    }
    ucnv_close(cnv);
}

void register_decode(const Charset &c, size_t n) {
    // The text is cut once here, at registration.
    const std::string text = cut(c.name, benchsupport::corpus(c.corpus), n);
    const std::string row = std::string("Short/ToUnicode/") + c.name + "/" + std::to_string(n) + "B/";
    benchmark::RegisterBenchmark((row + "textconv").c_str(), decode_textconv, c.id, text);
    benchmark::RegisterBenchmark((row + "icu").c_str(), decode_icu, c.name, text);
    // iconv decodes to UTF-16LE, with the terminator appended and room of two bytes per input byte
    // plus 8.
    benchmark::RegisterBenchmark((row + "iconv").c_str(), bare_iconv, "UTF-16LE", c.name, text + '\0',
                                 2 * text.size() + 8);
}

void register_encode(const Charset &c, size_t n) {
    const std::u16string units = units_of(benchsupport::corpus(c.utf8Corpus), n);
    // The suffix is "u" because n counts units here.
    const std::string row = std::string("Short/FromUnicode/") + c.name + "/" + std::to_string(n) + "u/";
    benchmark::RegisterBenchmark((row + "textconv").c_str(), encode_textconv, c.id, units);
    benchmark::RegisterBenchmark((row + "icu").c_str(), encode_icu, c.name, units);
    // The units with their terminator as raw bytes (two per unit) for iconv reading UTF-16LE.
    const std::string bytes(reinterpret_cast<const char *>(units.c_str()), 2 * (units.size() + 1));
    benchmark::RegisterBenchmark((row + "iconv").c_str(), bare_iconv, c.name, "UTF-16LE", bytes,
                                 4 * units.size() + 8);
}

// A server's code page 932 text to UTF-8, beside ICU's Shift_JIS to UTF-8
// (both converters opened once) and the same through glibc.
void server_textconv(benchmark::State &state, std::string text) {
    // Three output bytes per input byte plus 8; the length is set again every pass because the
    // call overwrites it.
    std::vector<char> out(3 * text.size() + 8);
    for (auto _ : state) {
        uint32_t length = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(
            StringFromServerCPToCharset(CHARSET_UTF8, 932, text.c_str(), out.data(), &length));
    }
}

void server_icu(benchmark::State &state, std::string text) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter *from = ucnv_open("Shift_JIS", &status), *to = ucnv_open("UTF-8", &status);
    std::vector<char> out(3 * text.size() + 8);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        char *target = out.data();
        const char *source = text.c_str();
        // Null pivot arguments make ICU use its internal pivot buffer. The source end includes the
        // NUL, like the engine's NUL-terminated input.
        ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, source + text.size() + 1, nullptr,
                       nullptr, nullptr, nullptr, true, true, &status);
        benchmark::DoNotOptimize(target);
    }
    ucnv_close(from);
    ucnv_close(to);
}

// The UTF core's string wrapper beside ICU's u_strFromUTF8.
void utf8_wrapper(benchmark::State &state, std::string text) {
    std::vector<uint16_t> out(text.size() + 8);
    for (auto _ : state) {
        uint32_t length = static_cast<uint32_t>(out.size() * 2);
        benchmark::DoNotOptimize(StringFromUTF8ToUnicode(text.c_str(), out.data(), &length));
    }
}

void utf8_icu(benchmark::State &state, std::string text) {
    std::vector<UChar> out(text.size() + 8);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // The length includes the NUL, matching the wrapper's NUL-terminated read.
        u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.c_str(),
                      static_cast<int32_t>(text.size() + 1), &status);
        benchmark::DoNotOptimize(length);
    }
}

// Single characters: the units of the text one call each, beside ICU's
// ucnv_fromUChars of one unit (converter opened once).
void units_one_by_one(benchmark::State &state, CharsetId id, std::u16string units) {
    // One iteration converts every unit of the string, each by its own call, and the cursor
    // restarts at `out` for every unit.
    char out[8];
    for (auto _ : state)
        for (const char16_t u : units) {
            char *cursor = out;
            benchmark::DoNotOptimize(FromUnicodeToCharset(id, u, &cursor));
        }
}

void units_one_by_one_icu(benchmark::State &state, const char *name, std::u16string units) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(name, &status);
    ucnv_setSubstChars(cnv, "?", 1, &status);
    char out[8];
    for (auto _ : state)
        for (const char16_t u : units) {
            status = U_ZERO_ERROR;
            // Each unit is passed as a one-unit string.
            benchmark::DoNotOptimize(ucnv_fromUChars(cnv, out, sizeof out, &u, 1, &status));
        }
    ucnv_close(cnv);
}

// Single characters the other way: the text's characters one call each,
// beside ICU's ucnv_getNextUChar over the same bytes.
void chars_one_by_one(benchmark::State &state, CharsetId id, std::string text) {
    for (auto _ : state) {
        const char *cursor = text.c_str();
        // Stops at the terminator, or early when the engine reports a character it cannot read.
        while (*cursor != '\0') {
            uint16_t unit = 0;
            uint32_t length = 0;
            if (!FromCharsetToUnicode(id, &cursor, &unit, &length)) break;
            benchmark::DoNotOptimize(unit);
        }
    }
}

void chars_one_by_one_icu(benchmark::State &state, const char *name, std::string text) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(name, &status);
    for (auto _ : state) {
        const char *cursor = text.c_str(), *end = cursor + text.size();
        // Clears any state left from the previous pass before reading the text again. The loop
        // ends by the end pointer, so the NUL is not read.
        ucnv_resetToUnicode(cnv);
        while (cursor < end) {
            status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(ucnv_getNextUChar(cnv, &cursor, end, &status));
        }
    }
    ucnv_close(cnv);
}

// Direction escaping of UTF-8 text, beside ICU doing the same work: the
// text to UTF-16, each unit's direction by u_charDirection, "%l" / "%r"
// before each run (neutral units between runs join a left-to-right run that
// follows them, else the run before), "%" doubled, back to UTF-8.
void escape_textconv(benchmark::State &state, std::string text) {
    std::vector<char> out(4 * text.size() + 16);
    for (auto _ : state) {
        uint32_t length = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(
            StringFromCharsetToDirectionEscapedString(CHARSET_UTF8, out.data(), text.c_str(), &length));
    }
}

// 0 for left-to-right, 1 for either right-to-left class, 2 for every other direction, which is
// treated as neutral.
int icu_class(UChar unit) {
    switch (u_charDirection(unit)) {
        case U_LEFT_TO_RIGHT:
            return 0;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            return 1;
        default:
            return 2;
    }
}

// The escaped units of `units` (n of them) into `escaped`; returns how many.
int32_t icu_escape_walk(const UChar *units, int32_t n, UChar *escaped) {
    // `current` starts at 2, so the first strong unit always writes a marker. `pendingStart` marks
    // neutral units seen but not yet written.
    int32_t w = 0, pendingStart = 0;
    int current = 2;
    auto flush = [&](int32_t end) {
        for (int32_t q = pendingStart; q < end; ++q) {
            escaped[w++] = units[q];
            if (units[q] == u'%') escaped[w++] = u'%';
        }
    };
    // Trace of "ab א" (Hebrew letter last): 'a' writes "%l" then 'a'; 'b' is the same class and is
    // written as is; the space waits; א flushes the space, then writes "%r" and א. The result is
    // "%lab %rא".
    for (int32_t k = 0; k < n; ++k) {
        const int cls = icu_class(units[k]);
        if (cls == 2) continue;
        // A new left-to-right run: the marker goes before the waiting neutrals, so they join this
        // run.
        if (cls != current && cls == 0) {
            escaped[w++] = u'%', escaped[w++] = u'l';
            flush(k);
        } else if (cls != current) {
            flush(k);
            escaped[w++] = u'%', escaped[w++] = u'r';
        } else {
            flush(k);
        }
        escaped[w++] = units[k];
        pendingStart = k + 1;
        current = cls;
    }
    // Neutrals after the last strong unit stay in the last run.
    flush(n);
    return w;
}

// Decoding, the walk and encoding back all sit in the timed loop, and one UTF-8 converter serves
// both directions.
void escape_icu(benchmark::State &state, std::string text) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open("UTF-8", &status);
    std::vector<UChar> units(text.size() + 8), escaped(3 * text.size() + 8);
    std::vector<char> out(4 * text.size() + 16);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(cnv, units.data(), static_cast<int32_t>(units.size()), text.c_str(),
                                        static_cast<int32_t>(text.size()), &status);
        const int32_t w = icu_escape_walk(units.data(), n, escaped.data());
        benchmark::DoNotOptimize(
            ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), escaped.data(), w, &status));
    }
    ucnv_close(cnv);
}

void register_direction(size_t n) {
    for (const char *corpus : {"hebrew.utf8.txt", "arabic.utf8.txt"}) {
        // Cutting with ICU's UTF-8 converter keeps the text on a character boundary.
        const std::string text = cut("UTF-8", benchsupport::corpus(corpus), n);
        const std::string row =
            "Short/DirectionEscape/" + benchsupport::short_name(corpus) + "/" + std::to_string(n) + "B/";
        benchmark::RegisterBenchmark((row + "textconv").c_str(), escape_textconv, text);
        benchmark::RegisterBenchmark((row + "icu").c_str(), escape_icu, text);
    }
}

// CP1251 has no corpus of its own, so it gets unit-by-unit rows only. UTF-8 is left out of both
// one-by-one row sets.
void register_others(size_t n) {
    const std::string size = "/" + std::to_string(n);
    const std::string sjis = cut("SHIFT_JIS", benchsupport::corpus("japanese.sjis.txt"), n);
    benchmark::RegisterBenchmark(("Short/ServerCP932ToUTF8" + size + "B/textconv").c_str(), server_textconv,
                                 sjis);
    benchmark::RegisterBenchmark(("Short/ServerCP932ToUTF8" + size + "B/icu").c_str(), server_icu, sjis);
    const std::string utf8 = cut("UTF-8", benchsupport::corpus("chinese.utf8.txt"), n);
    benchmark::RegisterBenchmark(("Short/UTF8Wrapper" + size + "B/textconv").c_str(), utf8_wrapper, utf8);
    benchmark::RegisterBenchmark(("Short/UTF8Wrapper" + size + "B/icu").c_str(), utf8_icu, utf8);
    for (const Charset &c : kCharsets) {
        if (c.id == CHARSET_UTF8) continue;
        const std::u16string units = units_of(benchsupport::corpus(c.utf8Corpus), n);
        const std::string row = std::string("Short/UnitByUnit/") + c.name + size + "u/";
        benchmark::RegisterBenchmark((row + "textconv").c_str(), units_one_by_one, c.id, units);
        benchmark::RegisterBenchmark((row + "icu").c_str(), units_one_by_one_icu, c.name, units);
        if (c.corpus == nullptr) continue;
        const std::string text = cut(c.name, benchsupport::corpus(c.corpus), n);
        const std::string chars = std::string("Short/CharByChar/") + c.name + size + "B/";
        benchmark::RegisterBenchmark((chars + "textconv").c_str(), chars_one_by_one, c.id, text);
        benchmark::RegisterBenchmark((chars + "icu").c_str(), chars_one_by_one_icu, c.name, text);
    }
}

// Registers nothing when no corpora directory is set. At each size, decode rows need a corpus in
// the charset, while encode rows only need the UTF-8 one.
const bool registered = [] {
    if (benchsupport::corpora_dir().empty()) return false;
    for (const size_t n : kSizes) {
        for (const Charset &c : kCharsets) {
            if (c.corpus) register_decode(c, n);
            register_encode(c, n);
        }
        register_others(n);
        register_direction(n);
    }
    return true;
}();

}  // namespace
