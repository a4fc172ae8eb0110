// One piece of work done a given number of times on the first 30 KB of a
// file, for counting instructions under an emulator: the count of a run with
// 3N repeats less that of a run with N, divided by 2N times the bytes, is the
// work's instructions per input byte, free of start-up and set-up.
//
// Usage: textconv_work WORK FILE REPEATS
// WORK is one of the library's (utf8_to_utf16, utf16_to_utf8, latin1_to_utf8,
// utf8_to_local, local_to_utf8, equivalent_utf8, equivalent_local) or, when
// built with ICU, the same name with "icu_" before it: ICU doing that work
// with its converters opened once. The local works use the process locale
// (LC_ALL, LOCPATH); the local comparisons compare the local text with its
// own UTF-8, so that they walk it all. Prints the input bytes of one repeat.
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "textconv.h"

#if TEXTCONV_WORK_ICU
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#endif

namespace {

constexpr size_t kSampleBytes = 30000;

// The file's first 30 KB, cut back to a character boundary of UTF-8 (a
// single-byte file loses nothing it needs).
std::string sample(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(kSampleBytes + 1, '\0');  // one more, to see where a character ends
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kSampleBytes) {
        size_t n = kSampleBytes;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
    }
    return text;
}

std::vector<uint16_t> utf16_of(const std::string &text) {
    std::vector<uint16_t> units(text.size() + 1);
    uint32_t written = 0;
    ConvertUTF8toUTF16(text.data(), static_cast<uint32_t>(text.size()), units.data(),
                       static_cast<uint32_t>(2 * units.size()), &written);
    units.resize(written / 2);
    return units;
}

std::string local_of(const std::string &text) {
    std::string out(4 * text.size() + 1, '\0');
    uint32_t length = 0;
    StringFromUTF8ToLocal(text.c_str(), out.data(), &length);
    out.resize(length > 0 ? length - 1 : 0);
    return out;
}

// The text as the local encoding holds it, back in UTF-8: what the local
// comparisons compare with the local text, so that they walk it all.
std::string held_utf8(const std::string &local) {
    std::string out(4 * local.size() + 1, '\0');
    uint32_t length = static_cast<uint32_t>(out.size());
    StringFromLocalToUTF8(local.c_str(), out.data(), &length);
    out.resize(length > 0 ? length - 1 : 0);
    return out;
}

volatile uint32_t sink;  // keeps every result alive

using Work = std::function<void()>;

// The library's works on text (UTF-8 unless the name says otherwise).
std::map<std::string, Work> library_works(const std::string &text) {
    auto units = std::make_shared<std::vector<uint16_t>>(utf16_of(text));
    auto local = std::make_shared<std::string>(local_of(text));
    auto copy = std::make_shared<std::string>(text);
    auto held = std::make_shared<std::string>(held_utf8(*local));
    auto out = std::make_shared<std::vector<char>>(4 * text.size() + 8);
    auto out16 = std::make_shared<std::vector<uint16_t>>(text.size() + 8);
    const auto bytes = static_cast<uint32_t>(text.size());
    return {
        {"utf8_to_utf16",
         [=] {
             uint32_t w = 0;
             sink = ConvertUTF8toUTF16(text.data(), bytes, out16->data(),
                                       static_cast<uint32_t>(2 * out16->size()), &w) +
                    w;
         }},
        {"utf16_to_utf8",
         [=] {
             uint32_t w = 0;
             sink = ConvertUTF16toUTF8(units->data(), static_cast<uint32_t>(2 * units->size()), out->data(),
                                       static_cast<uint32_t>(out->size()), &w) +
                    w;
         }},
        {"latin1_to_utf8",
         [=] {
             uint32_t n = 0;
             sink = static_cast<uint32_t>(StringFromLatin1ToUTF8(text.c_str(), out->data(), &n)) + n;
         }},
        {"utf8_to_local",
         [=] {
             uint32_t n = 0;
             sink = static_cast<uint32_t>(StringFromUTF8ToLocal(text.c_str(), out->data(), &n)) + n;
         }},
        {"local_to_utf8",
         [=] {
             uint32_t n = static_cast<uint32_t>(out->size());
             sink = static_cast<uint32_t>(StringFromLocalToUTF8(local->c_str(), out->data(), &n)) + n;
         }},
        {"equivalent_utf8",
         [=] {
             sink = static_cast<uint32_t>(
                 StringsEquivalent(text.c_str(), CHARSET_UTF8, copy->c_str(), CHARSET_UTF8, 0));
         }},
        {"equivalent_local",
         [=] {
             sink = static_cast<uint32_t>(
                 StringsEquivalent(held->c_str(), CHARSET_UTF8, local->c_str(), CHARSET_NONE, 0));
         }},
    };
}

#if TEXTCONV_WORK_ICU
// ICU converting between the charsets of two converters opened once.
struct IcuPair {
    UConverter *to;
    UConverter *from;
    std::vector<UChar> pivot = std::vector<UChar>(1024);
    IcuPair(const char *toName, const char *fromName) {
        UErrorCode err = U_ZERO_ERROR;
        to = ucnv_open(toName, &err);
        from = ucnv_open(fromName, &err);
    }
    uint32_t convert(const std::string &in, std::vector<char> &out) {
        UErrorCode err = U_ZERO_ERROR;
        char *target = out.data();
        const char *source = in.data();
        UChar *ps = pivot.data(), *pt = pivot.data();
        ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, in.data() + in.size(),
                       pivot.data(), &ps, &pt, pivot.data() + pivot.size(), true, true, &err);
        return static_cast<uint32_t>(target - out.data());
    }
};

std::map<std::string, Work> icu_works(const std::string &text, const char *localName) {
    auto units = std::make_shared<std::vector<uint16_t>>(utf16_of(text));
    auto local = std::make_shared<std::string>(local_of(text));
    auto out = std::make_shared<std::vector<char>>(4 * text.size() + 8);
    auto out16 = std::make_shared<std::vector<UChar>>(text.size() + 8);
    auto other16 = std::make_shared<std::vector<UChar>>(text.size() + 8);
    auto latin1 = std::make_shared<IcuPair>("UTF-8", "ISO-8859-1");
    auto toLocal = std::make_shared<IcuPair>(localName, "UTF-8");
    auto fromLocal = std::make_shared<IcuPair>("UTF-8", localName);
    auto held = std::make_shared<std::string>(held_utf8(*local));
    auto from_utf8 = [](const std::string &s, std::vector<UChar> &into) {
        int32_t n = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strFromUTF8(into.data(), static_cast<int32_t>(into.size()), &n, s.data(),
                      static_cast<int32_t>(s.size()), &err);
        return n;
    };
    return {
        {"icu_utf8_to_utf16", [=] { sink = static_cast<uint32_t>(from_utf8(text, *out16)); }},
        {"icu_utf16_to_utf8",
         [=] {
             int32_t n = 0;
             UErrorCode err = U_ZERO_ERROR;
             u_strToUTF8(out->data(), static_cast<int32_t>(out->size()), &n,
                         reinterpret_cast<const UChar *>(units->data()), static_cast<int32_t>(units->size()),
                         &err);
             sink = static_cast<uint32_t>(n);
         }},
        {"icu_latin1_to_utf8", [=] { sink = latin1->convert(text, *out); }},
        {"icu_utf8_to_local", [=] { sink = toLocal->convert(text, *out); }},
        {"icu_local_to_utf8", [=] { sink = fromLocal->convert(*local, *out); }},
        {"icu_equivalent_utf8",
         [=] {
             const int32_t a = from_utf8(text, *out16), b = from_utf8(text, *other16);
             sink = static_cast<uint32_t>(a == b && u_strncmp(out16->data(), other16->data(), a) == 0);
         }},
        {"icu_equivalent_local",
         [=] {
             const int32_t a = from_utf8(*held, *out16);
             UErrorCode err = U_ZERO_ERROR;
             const int32_t b =
                 ucnv_toUChars(fromLocal->from, other16->data(), static_cast<int32_t>(other16->size()),
                               local->data(), static_cast<int32_t>(local->size()), &err);
             sink = static_cast<uint32_t>(a == b && u_strncmp(out16->data(), other16->data(), a) == 0);
         }},
    };
}
#endif

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WORK FILE REPEATS\n", argv[0]);
        return 2;
    }
    setlocale(LC_ALL, "");
    const std::string text = sample(argv[2]);
    std::map<std::string, Work> works = library_works(text);
#if TEXTCONV_WORK_ICU
    works.merge(icu_works(text, nl_langinfo(CODESET)));
#endif
    const auto found = works.find(argv[1]);
    if (found == works.end()) {
        std::fprintf(stderr, "%s: no work named %s here\n", argv[0], argv[1]);
        return 2;
    }
    for (long n = std::strtol(argv[3], nullptr, 10); n > 0; --n) found->second();
    std::printf("%zu\n", text.size());
    return 0;
}
