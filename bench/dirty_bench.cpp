// UTF-16 text of which 0, 1, 10 or 50 % of the units a charset cannot hold,
// through StringFromUnicodeToCharset and through ICU with "?" as substitute
// (converter opened once). A substitute should cost about what a clean
// character costs, whatever text follows it.
#include <unicode/ucnv.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "textconv.h"

namespace {

// A charset under test. `name` goes to ucnv_open and into the row name; `letter` and `missing`
// fill the text.
struct Target {
    CharsetId charset;
    const char *name;
    char16_t letter, missing;  // a unit the charset holds, one it lacks
};
constexpr Target kTargets[] = {{CHARSET_LATIN1, "ISO-8859-1", u'\u00E9', u'\u4E00'},
                               {CHARSET_KOI8R, "KOI8-R", u'\u0436', u'\u4E00'},
                               {CHARSET_CP1251, "CP1251", u'\u0436', u'\u20B4' + 1},
                               {CHARSET_SJIS, "SJIS", u'\u3042', u'\u0436' + 0x100},
                               {CHARSET_EUCJP, "EUC-JP", u'\u3042', u'\u0E01'}};
constexpr int kPercents[] = {0, 1, 10, 50};
constexpr size_t kUnits = 65536;

// Unit i is 'a', or `letter` when i is a multiple of 3. `missing` overrides either where i * 7919
// % 100 < percent. Since 7919 % 100 is 19, and 19 shares no factor with 100, every hundred
// consecutive i hit each remainder once. Exactly `percent` units per hundred are missing, spread
// out, and 0 gives clean text. For 1 % they are i = 0, 100, 200 and so on.
std::u16string dirty_text(const Target &t, int percent) {
    std::u16string text(kUnits, u'a');
    for (size_t i = 0; i < kUnits; ++i) {
        if (i % 3 == 0) text[i] = t.letter;
        if (i * 7919 % 100 < static_cast<size_t>(percent)) text[i] = t.missing;
    }
    // The NUL unit makes the length kUnits + 1, and both rows convert it.
    return text + u'\0';
}

// Items are units including the terminator, the same count icu_row reports, so the two rows
// compare directly.
void textconv_row(benchmark::State &state, const Target &t, int percent) {
    const std::u16string text = dirty_text(t, percent);
    std::vector<char> out(4 * text.size() + 8);
    for (auto _ : state) {
        const auto *from = reinterpret_cast<const uint16_t *>(text.data());
        char *to = out.data();
        uint32_t length = static_cast<uint32_t>(out.size());
        benchmark::DoNotOptimize(StringFromUnicodeToCharset(t.charset, &from, &to, &length));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// ICU gets text.size(), which includes the NUL unit, matching the engine reading up to its
// terminator.
void icu_row(benchmark::State &state, const Target &t, int percent) {
    const std::u16string text = dirty_text(t, percent);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(t.name, &status);
    ucnv_setSubstChars(cnv, "?", 1, &status);
    std::vector<char> out(4 * text.size() + 8);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                                 text.data(), static_cast<int32_t>(text.size()), &status));
    }
    ucnv_close(cnv);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Five targets times four percentages times two sides: 40 rows named Dirty/<name>/<pct>pct/<side>.
// The target and percentage are bound into each row by value.
const bool registered = [] {
    for (const Target &t : kTargets)
        for (int percent : kPercents) {
            const std::string name = std::string("Dirty/") + t.name + "/" + std::to_string(percent) + "pct/";
            benchmark::RegisterBenchmark((name + "textconv").c_str(), textconv_row, t, percent);
            benchmark::RegisterBenchmark((name + "icu").c_str(), icu_row, t, percent);
        }
    return true;
}();

}  // namespace
