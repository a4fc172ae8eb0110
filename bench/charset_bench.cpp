// Every charset of the registry on large clean text, both ways through the
// engine's string functions, beside ICU (converter opened once, "?" as its
// substitute) and one glibc iconv call on a converter opened once. The text
// is a corpus in the script the charset is for, converted by glibc with the
// characters the charset lacks left out; charsets without a corpus of their
// own script say which they read in the name. And random bytes read as
// each charset.
#include <iconv.h>
#include <unicode/ucnv.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "textconv.h"

namespace {

// One row per charset of the registry: the engine's id, the name handed to ucnv_open, and the
// UTF-8 corpus file that benchsupport::corpus reads for its text.
struct Charset {
    CharsetId id;
    const char *icu;     // ICU's name
    const char *corpus;  // UTF-8 corpus the text comes from
};
// Each row yields two Soup rows and six Charset rows. Rows sharing a corpus reuse it, and the
// corpus short name goes into every benchmark name, so a charset read from another script's corpus
// (ISO-8859-11 from English, EUC-KR from Chinese) shows it.
constexpr Charset kCharsets[] = {
    {CHARSET_LATIN1, "ISO-8859-1", "french.utf8.txt"},
    {CHARSET_ISO8859_15, "ISO-8859-15", "french.utf8.txt"},
    {CHARSET_ISO8859_2, "ISO-8859-2", "french.utf8.txt"},
    {CHARSET_CP1250, "windows-1250", "french.utf8.txt"},
    {CHARSET_KOI8R, "KOI8-R", "russian.utf8.txt"},
    {CHARSET_CP1251, "windows-1251", "russian.utf8.txt"},
    {CHARSET_ISO8859_6, "ISO-8859-6", "arabic.utf8.txt"},
    {CHARSET_CP1256, "windows-1256", "arabic.utf8.txt"},
    {CHARSET_ISO8859_8, "ISO-8859-8", "hebrew.utf8.txt"},
    {CHARSET_ISO8859_11, "ISO-8859-11", "english.utf8.txt"},
    {CHARSET_UTF8, "UTF-8", "chinese.utf8.txt"},
    {CHARSET_SJIS, "Shift_JIS", "japanese.utf8.txt"},
    {CHARSET_EUCJP, "EUC-JP", "japanese.utf8.txt"},
    {CHARSET_EUCKR, "EUC-KR", "chinese.utf8.txt"},
    {CHARSET_GBK, "GBK", "chinese.utf8.txt"},
    {CHARSET_GB2312, "GB2312", "chinese.utf8.txt"},
    {CHARSET_BIG5, "Big5", "chinese.utf8.txt"},
    {CHARSET_GB18030, "GB18030", "chinese.utf8.txt"},
    {CHARSET_BIG5HKSCS, "Big5-HKSCS", "chinese.utf8.txt"},
};

// Converts the whole input into one buffer. It allows 4 output bytes per input byte plus 16, so 10
// input bytes get 56. The loop's `before` starts at il + 1 so the first call always runs. It
// repeats while input is left and the last call consumed some, and it stops as soon as a call
// makes no progress.
std::string iconv_all(const char *to, const char *from, const std::string &in) {
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(in.data()), *op = out.data();
    size_t il = in.size(), ol = out.size();
    // glibc's //IGNORE gives up after a buffer's worth: call again while the
    // input moves on.
    for (size_t before = il + 1; il > 0 && il < before;) {
        before = il;
        iconv(cd, &ip, &il, &op, &ol);
    }
    iconv_close(cd);
    // ol is the room left unused, so out.size() - ol is the count of bytes written.
    out.resize(out.size() - ol);
    return out;
}

// The corpus in the charset (what it lacks left out) and in UTF-16, each
// without its terminator.
struct Text {
    std::string bytes;
    std::u16string units;
};

// Round trip through glibc. The UTF-8 corpus goes into the charset with //IGNORE, so what the
// charset lacks is dropped. Those bytes then go back to UTF-16LE. `bytes` and `units` thus hold
// the same characters, and every row converts text that maps both ways.
Text text_for(const Charset &c) {
    const char *name = charsetConversion[c.id].iconvName;
    Text t;
    t.bytes = iconv_all((std::string(name) + "//IGNORE").c_str(), "UTF-8", benchsupport::corpus(c.corpus));
    const std::string wide = iconv_all("UTF-16LE", name, t.bytes);
    // The UTF-16LE byte count halved gives the unit count; `wide` holds no terminator, so neither
    // does `units`.
    t.units.assign(reinterpret_cast<const char16_t *>(wide.data()), wide.size() / 2);
    return t;
}

// who picks the side: 0 is the engine, 1 is ICU, 2 is iconv, in the order of `who` in the
// registration. Text and converters are made before the timed loop, so only the conversion is
// measured. Every side reads the terminating NUL as well: the engine through c_str, ICU and iconv
// through a length of size + 1.
void to_unicode(benchmark::State &state, const Charset &c, int who) {
    const Text t = text_for(c);
    std::vector<uint16_t> out(t.units.size() + 8);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(c.icu, &status);
    iconv_t cd = iconv_open("UTF-16", charsetConversion[c.id].iconvName);
    for (auto _ : state) {
        if (who == 0) {
            const char *in = t.bytes.c_str();
            uint16_t *dst = out.data();
            // The engine's length is in bytes, so the unit count of `out` is doubled.
            uint32_t length = static_cast<uint32_t>(out.size() * 2);
            benchmark::DoNotOptimize(StringFromCharsetToUnicode(c.id, &in, &dst, &length));
        } else if (who == 1) {
            // ICU functions return at once when the status already holds a failure, so each pass
            // starts from U_ZERO_ERROR.
            status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(ucnv_toUChars(cnv, reinterpret_cast<UChar *>(out.data()),
                                                   static_cast<int32_t>(out.size()), t.bytes.c_str(),
                                                   static_cast<int32_t>(t.bytes.size() + 1), &status));
        } else {
            char *in = const_cast<char *>(t.bytes.c_str()), *op = reinterpret_cast<char *>(out.data());
            size_t il = t.bytes.size() + 1, ol = out.size() * 2;
            benchmark::DoNotOptimize(iconv(cd, &in, &il, &op, &ol));
        }
    }
    ucnv_close(cnv);
    iconv_close(cd);
    // Throughput counts the charset bytes (no terminator) in both directions, so a charset's
    // ToUnicode and FromUnicode rows share one scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes.size()));
}

void from_unicode(benchmark::State &state, const Charset &c, int who) {
    const Text t = text_for(c);
    // The encoded result is t.bytes again, so its length plus 16 bytes of room suffices for clean
    // text.
    std::vector<char> out(t.bytes.size() + 16);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(c.icu, &status);
    ucnv_setSubstChars(cnv, "?", 1, &status);
    iconv_t cd = iconv_open(charsetConversion[c.id].iconvName, "UTF-16LE");
    for (auto _ : state) {
        if (who == 0) {
            const auto *in = reinterpret_cast<const uint16_t *>(t.units.c_str());
            char *dst = out.data();
            uint32_t length = static_cast<uint32_t>(out.size());
            benchmark::DoNotOptimize(StringFromUnicodeToCharset(c.id, &in, &dst, &length));
        } else if (who == 1) {
            status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                                     t.units.c_str(),
                                                     static_cast<int32_t>(t.units.size() + 1), &status));
        } else {
            char *in = reinterpret_cast<char *>(const_cast<char16_t *>(t.units.c_str())), *op = out.data();
            // iconv counts its input in bytes: two per unit plus the terminating unit, so 100
            // units give 202 bytes.
            size_t il = 2 * (t.units.size() + 1), ol = out.size();
            benchmark::DoNotOptimize(iconv(cd, &in, &il, &op, &ol));
        }
    }
    ucnv_close(cnv);
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes.size()));
}

// Byte soup: 64 KiB of random bytes (no NUL) read as the charset, beside
// ICU with its substitute for each sequence it cannot read.
std::string soup() {
    // The same fixed seed on every call gives every charset and both sides identical bytes.
    std::string bytes(65536, '\0');
    uint32_t x = 2463534242u;
    for (char &c : bytes) {
        // One xorshift32 step with shifts 13, 17 and 5.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        // x % 255 is 0 to 254, so each byte is 1 to 255 and never NUL. The NUL-terminated engine
        // call and ICU's length of size + 1 therefore both see all 65536 bytes.
        c = static_cast<char>(1 + x % 255);
    }
    return bytes;
}

void soup_to_unicode(benchmark::State &state, const Charset &c, bool icu) {
    const std::string bytes = soup();
    // Two units per input byte plus 8 leaves room even when a byte yields more than one unit.
    std::vector<uint16_t> out(2 * bytes.size() + 8);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(c.icu, &status);
    for (auto _ : state) {
        if (!icu) {
            const char *in = bytes.c_str();
            uint16_t *dst = out.data();
            uint32_t length = static_cast<uint32_t>(out.size() * 2);
            benchmark::DoNotOptimize(StringFromCharsetToUnicode(c.id, &in, &dst, &length));
        } else {
            status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(ucnv_toUChars(cnv, reinterpret_cast<UChar *>(out.data()),
                                                   static_cast<int32_t>(out.size()), bytes.c_str(),
                                                   static_cast<int32_t>(bytes.size() + 1), &status));
        }
    }
    ucnv_close(cnv);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Runs during static initialisation and registers nothing when no corpora directory is set. The
// lambdas hold a reference to a row of kCharsets, which lives as long as the program. Names take
// the form Soup/<iconv name>/<corpus>/<side> and Charset/<direction>/<iconv name>/<corpus>/<side>.
[[maybe_unused]] const bool registered = [] {
    if (benchsupport::corpora_dir().empty()) return false;
    const char *who[] = {"textconv", "icu", "iconv"};
    for (const Charset &c : kCharsets) {
        const std::string base =
            std::string(charsetConversion[c.id].iconvName) + "/" + benchsupport::short_name(c.corpus) + "/";
        for (bool icu : {false, true})
            benchmark::RegisterBenchmark(("Soup/" + base + (icu ? "icu" : "textconv")).c_str(),
                                         [&c, icu](benchmark::State &s) { soup_to_unicode(s, c, icu); });
        // w is both the index into `who` for the name and the side selector passed on, so a name
        // always matches the side it runs.
        for (int w = 0; w < 3; ++w) {
            benchmark::RegisterBenchmark(("Charset/ToUnicode/" + base + who[w]).c_str(),
                                         [&c, w](benchmark::State &s) { to_unicode(s, c, w); });
            benchmark::RegisterBenchmark(("Charset/FromUnicode/" + base + who[w]).c_str(),
                                         [&c, w](benchmark::State &s) { from_unicode(s, c, w); });
        }
    }
    return true;
}();

}  // namespace
