// textconv demo: a short tour of the library over the bundled samples.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool.h"

#ifndef TEXTCONV_SAMPLES_DIR
// Left empty when the build does not define it; has_samples turns down an empty folder, so this
// candidate is then skipped instead of being searched as the current folder.
#define TEXTCONV_SAMPLES_DIR ""
#endif
#ifndef TEXTCONV_INSTALLED_SAMPLES
// Taken relative to the executable's parent folder: find_samples joins it after "/../", so an
// executable in /usr/bin looks in /usr/bin/../share/textconv/samples.
#define TEXTCONV_INSTALLED_SAMPLES "share/textconv/samples"
#endif

namespace tool {

namespace {

// A folder counts as holding the samples when japanese.sjis.txt can be stat'ed in it; the other
// sample files the tour reads are not checked here.
bool has_samples(const std::string &dir) {
    struct stat info {};
    return !dir.empty() && stat((dir + "/japanese.sjis.txt").c_str(), &info) == 0;
}

// Yields the folder of the running executable from the /proc/self/exe link, or an empty string
// when the link cannot be read, which makes find_samples skip both executable-relative candidates.
std::string executable_dir() {
    char path[4096];
    // readlink writes no terminating NUL, so one byte is kept back for the one added below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = 0;
    std::string dir(path);
    return dir.substr(0, dir.rfind('/'));
}

// The samples: the given folder, $TEXTCONV_SAMPLES, the source tree the tool
// was built from, then beside the executable or in the installed share folder.
std::string find_samples(const std::string &given) {
    // A folder named on the command line is final: if it lacks the samples this is an error, not a
    // fall-back to the search.
    if (!given.empty()) {
        if (!has_samples(given)) throw Failure(kExitBadInput, "no samples in " + given);
        return given;
    }
    std::vector<std::string> candidates;
    // The environment variable is tried first, so it wins over the folder fixed at build time.
    if (const char *env = std::getenv("TEXTCONV_SAMPLES")) candidates.emplace_back(env);
    candidates.emplace_back(TEXTCONV_SAMPLES_DIR);
    const std::string exe = executable_dir();
    if (!exe.empty()) {
        candidates.push_back(exe + "/samples");
        candidates.push_back(exe + "/../" TEXTCONV_INSTALLED_SAMPLES);
    }
    // The first candidate holding the samples wins, so the order of the pushes above is the search
    // order.
    for (const std::string &dir : candidates)
        if (has_samples(dir)) return dir;
    throw Failure(kExitBadInput, "the sample texts are missing (looked in $TEXTCONV_SAMPLES, " +
                                     std::string(TEXTCONV_SAMPLES_DIR) + " and beside the executable)");
}

// Carries the samples folder and one pass/fail flag through the tour: each demo step prints with
// section and show and calls failed on a wrong result, and run_demo reads ok at the end to choose
// the exit status.
class Tour {
  public:
    explicit Tour(std::string dir) : dir_(std::move(dir)) {}

    std::string sample(const char *name) { return read_file(dir_ + "/" + name); }

    void section(const char *title, const char *how) { std::printf("\n== %s\n   (%s)\n", title, how); }
    // Trailing newlines are dropped so each shown block ends with exactly one; an inner newline is
    // followed by padding as wide as three spaces plus the label, e.g. label "text:  " and text
    // "a\nb\n" print "   text:  a", then "b" after ten spaces.
    void show(const std::string &label, const std::string &text) {
        size_t end = text.size();
        while (end > 0 && text[end - 1] == '\n') --end;
        // Continuation lines line up under the first one.
        std::string shown;
        for (size_t i = 0; i < end; ++i) {
            shown += text[i];
            if (text[i] == '\n') shown += pad(label);
        }
        std::printf("   %s%s\n", label.c_str(), shown.c_str());
    }
    // Marks the tour failed without stopping it; the later steps still run and print.
    void failed(const char *what) {
        std::printf("   FAILED: %s\n", what);
        ok_ = false;
    }
    bool ok() const { return ok_; }

  private:
    // The width counts bytes of the label, which match columns only for single-byte labels such as
    // the ones used here.
    static std::string pad(const std::string &label) { return "   " + std::string(label.size(), ' '); }
    std::string dir_;
    bool ok_ = true;
};

// Shift-JIS lines to UTF-8 with the transcoder, which takes no line ends.
std::optional<std::string> sjis_lines_to_utf8(const std::string &sjis) {
    std::string out;
    size_t at = 0;
    while (at < sjis.size()) {
        size_t end = sjis.find('\n', at);
        if (end == std::string::npos) end = sjis.size();
        const std::string line = sjis.substr(at, end - at);
        // Sized at three output bytes per input byte plus one for the terminator.
        std::string buffer(3 * line.size() + 1, '\0');
        uint32_t length = 0;
        // The returned length counts the terminator, hence length - 1 below; a length of 0 is
        // taken as a refusal of the whole text.
        if (!StringFromSJISToUTF8(line.c_str(), buffer.data(), &length) || length == 0) return std::nullopt;
        out.append(buffer.data(), length - 1);
        // Every line, the last one too, gets a newline back; a final newline in the input adds no
        // empty line, since the loop ends once at reaches the end.
        out += '\n';
        at = end + 1;
    }
    return out;
}

}  // namespace

namespace {

// Returns the raw Shift-JIS sample so the EUC-JP step can compare its output against it; run_demo
// therefore runs this step first.
std::string demo_sjis_to_utf8(Tour &tour) {
    tour.section("Shift-JIS to UTF-8",
                 "StringFromSJISToUTF8, line by line: Japanese transcoders take no controls");
    const std::string sjis = tour.sample("japanese.sjis.txt");
    tour.show("bytes: ", hex_bytes(sjis.substr(0, 12)) + " ...");
    if (auto utf8 = sjis_lines_to_utf8(sjis))
        tour.show("text:  ", *utf8);
    else
        tour.failed("StringFromSJISToUTF8 returned 0");
    return sjis;
}

void demo_eucjp_to_sjis(Tour &tour, const std::string &sjis) {
    tour.section("EUC-JP to Shift-JIS", "StringFromEUCJPToSJIS");
    const std::string euc = tour.sample("japanese.eucjp.txt");
    std::string buffer(euc.size() + 1, '\0');
    // Passed in as the input size; on return it holds the output length including the terminator,
    // hence length - 1 below.
    int32_t length = static_cast<int32_t>(euc.size());
    // A nonzero return is read as a conversion with no substitutes.
    const int clean = StringFromEUCJPToSJIS(euc.c_str(), buffer.data(), &length);
    const bool same = length > 0 && std::string(buffer.data(), length - 1) == sjis;
    tour.show("", std::to_string(euc.size()) + " EUC-JP bytes became " + std::to_string(length - 1) +
                      " Shift-JIS bytes, " + (same ? "identical to" : "DIFFERENT from") +
                      " the Shift-JIS sample" + (clean ? "" : " (with substitutes)"));
    if (!same) tour.failed("the result differs from the Shift-JIS sample");
}

void demo_koi8r_to_utf8(Tour &tour) {
    tour.section("KOI8-R to UTF-8", "FromKOI8RtoUTF8, byte by byte, from the library's own table");
    const std::string koi8r = tour.sample("russian.koi8r.txt");
    std::string out;
    char bytes[4];
    // Each byte goes through the library separately; a count above 3 appends nothing, since only
    // three bytes are taken per character.
    for (char c : koi8r) {
        uint8_t count = 0;
        FromKOI8RtoUTF8(&c, bytes, &count);
        out.append(bytes, count <= 3 ? count : 0);
    }
    tour.show("text:  ", out);
    // Cyrillic letters take two bytes in UTF-8, so output no longer than the input means the bytes
    // were not converted.
    if (out.size() <= koi8r.size()) tour.failed("FromKOI8RtoUTF8 wrote nothing");
}

void demo_direction_escapes(Tour &tour) {
    tour.section("Direction escapes", "StringFromCharsetToDirectionEscapedString on ISO-8859-8 Hebrew");
    const std::string hebrew = tour.sample("hebrew.iso8859-8.txt");
    // Only the first line is escaped.
    const std::string line = hebrew.substr(0, hebrew.find('\n'));
    // Generous room for the escapes: a 20-byte line gets 16 * 24 = 384 bytes, plus one in target
    // for the terminator.
    const uint32_t room = static_cast<uint32_t>(16 * (line.size() + 4));
    std::string target(room + 1, '\0');
    uint32_t length = room;
    StringFromCharsetToDirectionEscapedString(CHARSET_ISO8859_8, target.data(), line.c_str(), &length);
    auto shownIn = display_utf8(CHARSET_ISO8859_8, line);
    // A length of 0, or one still equal to the room passed in, is treated as no escaped output.
    auto shownOut = length != room && length ? display_utf8(CHARSET_ISO8859_8, target.substr(0, length - 1))
                                             : std::nullopt;
    if (shownIn) tour.show("text:    ", *shownIn);
    if (shownOut)
        tour.show("escaped: ", *shownOut);
    else
        tour.failed("the text came back unescaped");
}

void demo_server_code_page(Tour &tour) {
    tour.section("A server string in code page 1256", "StringFromServerCPToCharset to UTF-8");
    const std::string server = tour.sample("server.cp1256.txt");
    // Four output bytes per input byte plus 16 spare; length passes that capacity in and brings
    // the output length, terminator included, back.
    std::string target(4 * server.size() + 16, '\0');
    uint32_t length = static_cast<uint32_t>(target.size());
    StringFromServerCPToCharset(CHARSET_UTF8, 1256, server.c_str(), target.data(), &length);
    tour.show("bytes: ", hex_bytes(server.substr(0, 10)) + " ...");
    // Success needs output longer than the input, as Arabic letters take two bytes in UTF-8, and
    // shorter than the buffer.
    if (length > server.size() + 1 && length < target.size())
        tour.show("text:  ", target.substr(0, length - 1));
    else
        tour.failed("the server string was not converted");
}

void demo_row13(Tour &tour) {
    tour.section("Row 13, the NEC special characters", "StringFromSJISToUTF8 and ConvertFromJISToUnicode");
    const std::string row13 = tour.sample("row13.sjis.txt");
    tour.show("bytes: ", hex_bytes(row13.substr(0, row13.find('\n'))));
    if (auto utf8 = sjis_lines_to_utf8(row13))
        tour.show("text:  ", *utf8);
    else
        tour.failed("StringFromSJISToUTF8 returned 0");
    // Row 13, cell 1 in JIS X 0208 row-cell form.
    const uint8_t given[2] = {13, 1};
    uint16_t unit = 0;
    uint8_t sjisCode[2] = {}, kind = 0, length = 0;
    char euc[4] = {};
    // FromUnicodeToEUCJP moves cursor past the bytes it writes, so cursor - euc below is their
    // count.
    char *cursor = euc;
    // Short-circuits: the Shift-JIS and EUC-JP forms are asked for only when the JIS code gave a
    // Unicode unit.
    if (ConvertFromJISToUnicode(given, &unit, JIS_FORM_X0208) &&
        FromUnicodeToMultiByte(unit, MB_KIND_SJIS, &kind, sjisCode, &length) &&
        FromUnicodeToEUCJP(unit, &cursor)) {
        char line[128];
        std::snprintf(line, sizeof line, "row 13 cell 1 = U+%04X = Shift-JIS %02X %02X = EUC-JP %s", unit,
                      sjisCode[0], sjisCode[1], hex_bytes(std::string(euc, cursor - euc)).c_str());
        tour.show("", line);
    } else {
        tour.failed("row 13 cell 1 did not convert");
    }
}

// Returns the local charset id, which the comparison step needs.
CharsetId demo_local_encoding(Tour &tour) {
    tour.section("The local encoding", "LocalEncoding, from the process locale and the library's tables");
    const CharsetId local = LocalEncoding();
    tour.show("", std::to_string(local) + " " + charset_name(local) + " (run 'textconv locale' for how)");
    return local;
}

void demo_comparison(Tour &tour, CharsetId local, const MissingConverterPolicy &policy) {
    tour.section("Comparing across encodings", "StringsEquivalent");
    const std::string cafeUtf8 = "Caf\xC3\xA9";
    // The local form of the word exists only for a registered id outside the UTF-16 family;
    // otherwise the cross-encoding comparison is skipped.
    const auto cafeLocal = local > CHARSET_NONE && local < CHARSET_COUNT && !is_utf16_family(local)
                               ? from_utf8(local, cafeUtf8)
                               : std::nullopt;
    // The last argument chooses case folding: "abc" and "ABC" are expected to differ without it
    // and match with it.
    const int plain = StringsEquivalent("abc", CHARSET_UTF8, "ABC", CHARSET_UTF8, 0);
    const int folded = StringsEquivalent("abc", CHARSET_UTF8, "ABC", CHARSET_UTF8, 1);
    tour.show("", std::string("\"abc\" and \"ABC\" in UTF-8: ") + (plain ? "equal" : "different") +
                      "; ignoring case: " + (folded ? "equal" : "different"));
    if (plain || !folded) tour.failed("unexpected comparison result");
    // A result of "Caf?" is read as é having no form in the local encoding, and the cross
    // comparison is then skipped.
    if (cafeLocal && *cafeLocal != "Caf?") {
        // Makes sure the local encoding's decoder to UTF-16 is there before comparing; run_demo's
        // policy always has keepGoing set for the demo.
        require_converter(charset_name(local), "UTF-16", platform_decodes(local), policy, open_decoder,
                          local);
        const int cross = StringsEquivalent(cafeUtf8.c_str(), CHARSET_UTF8, cafeLocal->c_str(),
                                            local == CHARSET_UTF8 ? CHARSET_NONE : local, 0);
        tour.show("", "\"Caf\xC3\xA9\" in UTF-8 (" + hex_bytes(cafeUtf8) + ") and in the local encoding (" +
                          hex_bytes(*cafeLocal) + "): " + (cross ? "equal" : "different"));
        if (!cross) tour.failed("the same word in two encodings compared different");
    }
}

void demo_utf8_and_utf16(Tour &tour) {
    tour.section("UTF-8 and UTF-16", "StringFromUTF8ToUnicode and StringFromUnicodeToUTF8");
    // 17 UTF-8 bytes: "Tokyo " is 6, the two ideographs 3 each, the space 1 and the last character
    // 4; in UTF-16 that is 6 + 2 + 1 + 2 = 11 units.
    const std::string text = "Tokyo \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x97\xBC";
    const std::u16string units = utf8_to_utf16(text);
    const std::string back = utf16_to_utf8(units);
    tour.show("", "\"" + text + "\": " + std::to_string(text.size()) + " UTF-8 bytes, " +
                      std::to_string(units.size()) + " UTF-16 units (a surrogate pair for the last), " +
                      (back == text ? "back unchanged" : "NOT back unchanged"));
    if (back != text) tour.failed("the round trip changed the text");
}
}  // namespace

// find_samples throws Failure before anything is printed when no samples are found; the caller
// turns it into a message and exit status.
int run_demo(const std::string &samplesDir, const MissingConverterPolicy &policy) {
    Tour tour(find_samples(samplesDir));
    std::printf("textconv: a tour of the library over its sample texts (output in UTF-8)\n");
    // The Shift-JIS step runs first as the argument expression, and its sample is reused by the
    // EUC-JP step.
    demo_eucjp_to_sjis(tour, demo_sjis_to_utf8(tour));
    demo_koi8r_to_utf8(tour);
    demo_direction_escapes(tour);
    demo_server_code_page(tour);
    demo_row13(tour);
    const CharsetId local = demo_local_encoding(tour);
    demo_comparison(tour, local, policy);
    demo_utf8_and_utf16(tour);
    std::printf(
        "\nMore: textconv --help, textconv list, textconv jis 13-1,\n"
        "      textconv convert -f sjis -t utf8 FILE\n");
    // One failed step anywhere makes the whole demo exit with kExitFailed.
    return tour.ok() ? kExitDone : kExitFailed;
}

}  // namespace tool
