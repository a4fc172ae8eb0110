// textconv list, locale, escape, equal and jis.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool.h"

namespace tool {

namespace {

const char *yes_no(bool b) { return b ? "yes" : "no"; }

// The value is printed inside quotes, so a variable that is set but empty reads differently from
// one that is not set at all.
std::string env_or_unset(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string("\"") + value + "\"" : "(unset)";
}

std::string describe(CharsetId id) {
    return std::to_string(id) + " " + charset_name(id) + " (" + charset_symbol(id) + ")";
}

}  // namespace

// ---- list ----

int run_list() {
    std::printf("%-3s %-19s %-12s %-5s %-9s %-11s %s\n", "id", "symbol", "iconv name", "bits", "to UTF-16",
                "from UTF-16", "also accepted as");
    // Every id below CHARSET_COUNT gets a row, CHARSET_NONE included; that row shows "-" in both
    // converter columns instead of asking the platform.
    for (CharsetId id = 0; id < CHARSET_COUNT; ++id) {
        std::string aliases;
        // The separator goes in front of every alias but the first, giving "a, b, c".
        for (const std::string &alias : charset_aliases(id)) aliases += (aliases.empty() ? "" : ", ") + alias;
        const bool none = id == CHARSET_NONE;
        std::printf("%-3d %-19s %-12s %-5u %-9s %-11s %s\n", id, charset_symbol(id), charset_name(id),
                    charsetConversion[id].availability, none ? "-" : yes_no(platform_decodes(id)),
                    none ? "-" : yes_no(platform_encodes(id)), aliases.c_str());
    }
    std::printf("\nServer code pages (convert -f cpN), read as:\n ");
    // Each server code page is listed with the name of the charset that server_code_page_charset
    // maps it to.
    for (int32_t cp : server_code_pages())
        std::printf(" %d=%s", cp, charset_name(*server_code_page_charset(cp)));
    std::printf(
        "\n\n\"to UTF-16\" and \"from UTF-16\" tell whether this system's iconv opens the converters the\n"
        "library uses; a charset without them stops 'convert' with exit status 3 (see --continue).\n"
        "\"local\" names the local encoding, here %s. Case, '-', '_' and '.' do not matter in names.\n",
        describe(LocalEncoding()).c_str());
    return kExitDone;
}

// ---- locale ----

namespace {

// The detection's steps from the locale name on, told one by one: the part
// after the last '.', the 'locales' table, the language. Returns the charset
// they give and says how in `how`.
CharsetId predict_from_name(const std::string &lookup, std::string &how) {
    // First step: the text after the last '.' is looked up in 'charsets'. When there is no such
    // part, or it has no row, the lookup falls through to the whole name.
    if (const char *part = get_charset_from_locale(lookup.c_str())) {
        const CharsetId id = GetiStringID(part, charsets);
        std::printf("  'charsets' table, \"%s\" after the last '.' of \"%s\": %s\n", part, lookup.c_str(),
                    id ? describe(id).c_str() : "no row");
        if (id) {
            how = "the charset part \"" + std::string(part) + "\" of the locale name";
            return id;
        }
    }
    // Second step: the whole locale name, as given, in the 'locales' table.
    const CharsetId id = GetiStringID(lookup.c_str(), locales);
    std::printf("  'locales' table, \"%s\": %s\n", lookup.c_str(), id ? describe(id).c_str() : "no row");
    if (id) {
        how = "the locale name \"" + lookup + "\" in the 'locales' table";
        return id;
    }
    // The language string is allocated by get_language_from_locale and freed here with std::free,
    // so it is copied first. A null result becomes an empty name.
    char *language = get_language_from_locale(lookup.c_str());
    const std::string languageName = language ? language : "";
    std::free(language);
    // The language lookup ends the chain: its id is returned whatever it is, with no further
    // fallback.
    const CharsetId byLanguage = GetiStringID(languageName.c_str(), languages);
    std::printf("  'languages' table, \"%s\": %s\n", languageName.c_str(), describe(byLanguage).c_str());
    how = "the language \"" + languageName + "\" (the 'languages' table; its default is Latin-1)";
    return byLanguage;
}

// The same steps as the library's detection, from the codeset on.
CharsetId predict_local_encoding(const char *ctype, const char *codeset, std::string &how) {
    // The codeset from nl_langinfo decides first when it has a row in 'charsets'; the locale name
    // is consulted only otherwise.
    if (codeset) {
        const CharsetId id = GetiStringID(codeset, charsets);
        std::printf("  'charsets' table, codeset \"%s\": %s\n", codeset,
                    id ? describe(id).c_str() : "no row");
        if (id) {
            how = "the codeset \"" + std::string(codeset) + "\" in the 'charsets' table";
            return id;
        }
    }
    // LANG is read only when setlocale reported no LC_CTYPE name; a name, when present, is
    // preferred at the return below.
    const char *lang = std::getenv("LANG");
    if (!ctype && !lang) {
        how = "no locale name and no LANG: the fallback en_US.ISO8859-1";
        return CHARSET_LATIN1;
    }
    return predict_from_name(ctype ? ctype : lang, how);
}

}  // namespace

int run_locale(bool rewriteUtf8) {
    // The detection's steps, told one by one; then the library's own answer.
    const char *all = setlocale(LC_ALL, "");
    // A null locale argument only queries the name. The string may be overwritten by later
    // setlocale calls, such as those SetCurrentLocale may make, so it is copied into `name` at
    // once.
    const char *ctype = setlocale(LC_CTYPE, nullptr);
    const std::string name = ctype ? ctype : "";
    const char *codeset = nl_langinfo(CODESET);
    std::printf("environment:      LANG=%s LC_ALL=%s LC_CTYPE=%s\n", env_or_unset("LANG").c_str(),
                env_or_unset("LC_ALL").c_str(), env_or_unset("LC_CTYPE").c_str());
    std::printf("setlocale:        %s\n", all ? all : "(failed: the C locale stays)");
    std::printf("locale name:      %s (LC_CTYPE)\n", ctype ? ctype : "(none)");
    std::printf("codeset:          %s (nl_langinfo)\n", codeset ? codeset : "(none)");

    std::string how;
    const CharsetId predicted = predict_local_encoding(ctype, codeset, how);
    // The library's find_charset_from answer is shown only when there is a locale name and the
    // codeset did not already settle the charset through 'charsets'.
    if (!how.empty() && ctype && !(codeset && GetiStringID(codeset, charsets)))
        std::printf("  find_charset_from(\"%s\"): %s\n", name.c_str(),
                    describe(find_charset_from(name.c_str())).c_str());
    std::printf("decided by:       %s\n", how.c_str());

    // With rewriteUtf8 the library call can change LANG and LC_ALL; the "after rewrite" line below
    // prints them as they stand afterwards.
    const CharsetId local = rewriteUtf8 ? SetCurrentLocale(1) : LocalEncoding();
    std::printf("local encoding:   %s\n", describe(local).c_str());
    if (local != predicted)
        std::printf("note:             the library decided %d where the steps above give %d\n", local,
                    predicted);
    // This matches only the dashless spelling, ignoring case. "en_US.utf8" qualifies, but
    // "en_US.UTF-8" does not, because its last five characters are "UTF-8".
    const bool utf8Name = name.size() > 5 && strcasecmp(name.c_str() + name.size() - 5, ".UTF8") == 0;
    if (rewriteUtf8)
        std::printf("after rewrite:    LANG=%s LC_ALL=%s\n", env_or_unset("LANG").c_str(),
                    env_or_unset("LC_ALL").c_str());
    else if (local == CHARSET_UTF8 && utf8Name)
        std::printf("note:             --utf8-rewrite would make the locale name end in \".UTF-8\"\n");
    return kExitDone;
}

// ---- escape ----

int run_escape(const EscapeOptions &options) {
    const CharsetChoice charset = resolve_charset(options.charset, false);
    // The library is handed byte strings terminated by a single NUL, which UTF-16 text cannot be.
    if (is_utf16_family(charset.id))
        throw Failure(kExitUsage, "escape reads text in byte charsets; convert UTF-16 text first");
    // The condition is true when both TEXT and a file are given, or neither, so exactly one source
    // is required.
    if (options.haveText == !options.inputFile.empty())
        throw Failure(kExitUsage, "give either TEXT or -i FILE");
    // Without the converters the library copies the text unchanged.
    const bool usable = require_converter(charset_name(charset.id), "UTF-16", platform_decodes(charset.id),
                                          options.policy, open_decoder, charset.id) &&
                        require_converter("UTF-16", charset_name(charset.id), platform_encodes(charset.id),
                                          options.policy, open_encoder, charset.id);

    const std::string text = options.haveText ? options.text : read_file(options.inputFile);
    // Each piece reaches the library through c_str(), so an embedded NUL would silently cut the
    // text short; it is refused instead.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        throw Failure(kExitBadInput, "NUL byte at byte offset " + std::to_string(nul) + " of the input");

    // Each line on its own; a very long line in pieces cut between characters
    // (the library's work area grows with the text).
    constexpr size_t kPiece = 4096;
    std::string out;
    bool failed = false;
    size_t at = 0;
    // The extra condition lets empty text pass through the loop once, so the library still sees an
    // empty string; the break at the loop's end stops it there.
    while (at < text.size() || (at == 0 && text.empty())) {
        // The newline itself is never given to the library; it is appended to the output after its
        // line.
        size_t end = text.find('\n', at);
        const bool newline = end != std::string::npos;
        if (!newline) end = text.size();
        size_t pos = at;
        do {
            size_t len = end - pos;
            // A line longer than kPiece has no newline in its first kPiece bytes, so cut_point
            // cuts at the end of the last whole character, judged by lead bytes.
            if (len > kPiece) len = cut_point(charset.id, std::string_view(text).substr(pos, kPiece));
            const std::string piece = text.substr(pos, len);
            // The room is 16 bytes for each input byte, plus 64. A 10-byte piece gets 224 bytes,
            // and the target has one more byte so a terminator always fits.
            const uint32_t room = static_cast<uint32_t>(16 * (piece.size() + 4));
            std::string target(room + 1, '\0');
            uint32_t length = room;
            StringFromCharsetToDirectionEscapedString(charset.id, target.data(), piece.c_str(), &length);
            // The returned length counts the terminator, which is why one byte is dropped when the
            // result is appended. A length of zero or of the full room is the case noted below.
            if (length == room || length == 0) {
                failed = true;  // the library copied the text unchanged
                out += piece;
            } else {
                out.append(target.data(), length - 1);
            }
            pos += len;
        } while (pos < end);
        if (newline) out += '\n';
        at = end + (newline ? 1 : 0);
        if (text.empty()) break;
    }
    // Text given as an argument gets a final newline; file content keeps exactly the line ends it
    // had.
    if (options.haveText) out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Output is written before this check, so unchanged copies still reach standard output. The
    // error is raised only when both converters exist; without them, copying is the expected
    // result.
    if (failed && usable)
        throw Failure(kExitBadInput,
                      "some text could not be read as " + charset.label + " and was copied unchanged");
    return kExitDone;
}

// ---- equal ----

namespace {

// The selector StringsEquivalent takes (UTF-8, or the local encoding) and the
// string to hand it: a charset other than those two is read into UTF-8
// through the library first.
std::pair<int32_t, std::string> comparable(const std::string &charsetName, const std::string &text,
                                           const MissingConverterPolicy &policy) {
    const CharsetChoice choice = resolve_charset(charsetName, false);
    if (is_utf16_family(choice.id)) throw Failure(kExitUsage, "equal compares byte strings, not UTF-16");
    // UTF-8 text goes to StringsEquivalent as it is, under the UTF-8 selector.
    if (choice.id == CHARSET_UTF8) return {CHARSET_UTF8, text};
    const CharsetId local = LocalEncoding();
    if (choice.id == local) {
        require_converter(charset_name(local), "UTF-16", platform_decodes(local), policy, open_decoder,
                          local);
        return {local == CHARSET_UTF8 ? CHARSET_NONE : local, text};
    }
    require_converter(charset_name(choice.id), "UTF-16", platform_decodes(choice.id), policy, open_decoder,
                      choice.id);
    // Any other byte charset is decoded to UTF-8 first; an empty result means the bytes cannot be
    // read in that charset.
    auto utf8 = display_utf8(choice.id, text);
    if (!utf8) throw Failure(kExitBadInput, "the text cannot be read as " + choice.label);
    return {CHARSET_UTF8, *utf8};
}

}  // namespace

int run_equal(const EqualOptions &options) {
    // The two sides are resolved separately, so strings in two different charsets can be compared
    // once each is UTF-8 or in the local encoding.
    auto [firstEncoding, first] = comparable(options.first, options.a, options.policy);
    auto [secondEncoding, second] = comparable(options.second, options.b, options.policy);
    const int same = StringsEquivalent(first.c_str(), firstEncoding, second.c_str(), secondEncoding,
                                       options.ignoreCase ? 1 : 0);
    std::printf("%s\n", same ? "equivalent" : "not equivalent");
    // "not equivalent" exits with kExitFailed, so the answer can be tested through the exit
    // status.
    return same ? kExitDone : kExitFailed;
}

// ---- jis ----

namespace {

// Two hex digits make one byte, and an empty or odd-length string is refused. Checking pair[0]
// rejects what strtol would otherwise accept, such as "+f" or " f"; *end rejects a bad second
// digit.
bool parse_hex(std::string_view digits, std::string &bytes) {
    if (digits.empty() || digits.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], 0};
        char *end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
        bytes.push_back(static_cast<char>(v));
    }
    return true;
}

// Only the first '-' splits the text, so "1-2-3" fails because "2-3" is not all digits. At most
// three digits each keeps atoi in range; "013-001" gives row 13, cell 1.
bool parse_row_cell(std::string_view text, uint8_t &row, uint8_t &cell) {
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    std::string r(text.substr(0, dash)), c(text.substr(dash + 1));
    if (r.empty() || c.empty() || r.find_first_not_of("0123456789") != std::string::npos ||
        c.find_first_not_of("0123456789") != std::string::npos || r.size() > 3 || c.size() > 3)
        return false;
    int rv = std::atoi(r.c_str()), cv = std::atoi(c.c_str());
    if (rv < 1 || rv > 94 || cv < 1 || cv > 94) return false;
    row = static_cast<uint8_t>(rv);
    cell = static_cast<uint8_t>(cv);
    return true;
}

const char *kind_name(unsigned kind) {
    switch (kind) {
        case MB_KIND_SINGLE:
            return "single byte (half-width katakana or space)";
        case MB_KIND_JISX0208:
            return "JIS X 0208";
        case MB_KIND_JISX0212:
            return "JIS X 0212";
        case MB_KIND_ASCII:
            return "ASCII";
        default:
            return "?";
    }
}

const char *kJisSyntax =
    "CODE is one of:\n"
    "  U+XXXX              a UTF-16 unit\n"
    "  0xHHHH, sjis:HHHH   Shift-JIS bytes\n"
    "  eucjp:HHHH[HH]      EUC-JP bytes\n"
    "  R-C, jis:R-C        JIS X 0208 row and cell, in decimal (13-1)\n"
    "  x0212:R-C           JIS X 0212 row and cell\n"
    "  jis:HHHH            a 7-bit JIS code (2D21)\n"
    "  utf8:HH...          UTF-8 bytes\n"
    "  anything else       the character itself";

}  // namespace

namespace {

// A code as the user gave it, and the unit it names.
struct JisRequest {
    explicit JisRequest(const std::string &text) : code(text), lower(to_lower(text)) {}

    const std::string code, lower;
    // 0xFFFF means no unit has been read yet, and the checks in read_jis_request depend on it. As
    // a consequence, "U+FFFF" ends with the "no character" error.
    uint16_t unit = 0xFFFF;
    std::string given;      // the input bytes, to tell when they do not map back
    std::string givenForm;  // "Shift-JIS" or "EUC-JP" when given as bytes
    std::string bytes;      // UTF-8 bytes still to read into the unit
    // A nonzero row means a JIS row and cell were read, so the remaining bytes must not be read as
    // UTF-8.
    uint8_t row = 0, cell = 0;

    Failure bad(const std::string &why) const { return Failure(kExitBadInput, code + ": " + why); }
    Failure usage() const { return Failure(kExitUsage, "cannot read '" + code + "'.\n" + kJisSyntax); }
    // rfind with position 0 can only match at the start, making this a starts-with test on the
    // lowered text.
    bool prefixed(const char *prefix) const { return lower.rfind(prefix, 0) == 0; }
};

void read_unicode(JisRequest &r) {
    char *end = nullptr;
    const unsigned long v = std::strtoul(r.code.c_str() + 2, &end, 16);
    // The whole remainder after "U+" must be hex, and a bare "U+" is refused by the size check.
    if (*end || r.code.size() < 3) throw r.usage();
    if (v > 0xFFFF) throw r.bad("outside the Basic Multilingual Plane: the Japanese functions take one unit");
    r.unit = static_cast<uint16_t>(v);
}

void read_sjis(JisRequest &r) {
    std::string bytes;
    // The digits start after "0x" (2) or "sjis:" (5), and give one or two bytes. The NUL appended
    // afterwards ends the bytes for FromMultiByteToUnicode, which takes only a pointer.
    if (!parse_hex(r.code.substr(r.prefixed("0x") ? 2 : 5), bytes) || bytes.size() > 2) throw r.usage();
    r.given = bytes, r.givenForm = "Shift-JIS";
    bytes.push_back('\0');
    if (!FromMultiByteToUnicode(MB_KIND_SJIS, reinterpret_cast<const uint8_t *>(bytes.data()), &r.unit))
        throw r.bad("not a Shift-JIS character the library can convert");
}

void read_eucjp(JisRequest &r) {
    std::string bytes;
    // Reading from after the first ':' serves both "eucjp:" and "euc:". Up to three bytes are
    // allowed, for the 0x8F-led form.
    if (!parse_hex(r.code.substr(r.code.find(':') + 1), bytes) || bytes.size() > 3) throw r.usage();
    r.given = bytes, r.givenForm = "EUC-JP";
    const char *cursor = bytes.c_str();
    if (!FromEUCJPToUnicode(&cursor, &r.unit)) throw r.bad("not an EUC-JP character the library can convert");
    // The decoder must have consumed every byte given, so trailing bytes after one character are
    // an error.
    if (cursor != bytes.c_str() + bytes.size()) throw r.bad("more bytes than one EUC-JP character");
}

void read_x0212(JisRequest &r) {
    if (!parse_row_cell(r.code.substr(6), r.row, r.cell)) throw r.usage();
    const uint8_t g[2] = {r.row, r.cell};
    if (!ConvertFromJISToUnicode(g, &r.unit, JIS_FORM_X0212))
        throw r.bad("no character at this JIS X 0212 code");
}

// utf8:HEX, jis:ROW-CELL or jis:HEX (7-bit JIS), or a bare ROW-CELL.
void read_jis_or_utf8(JisRequest &r) {
    if (r.prefixed("utf8:")) {
        if (!parse_hex(r.code.substr(5), r.bytes)) throw r.usage();
    } else if (r.prefixed("jis:") && !parse_row_cell(r.code.substr(4), r.row, r.cell)) {
        if (!parse_hex(r.code.substr(4), r.bytes) || r.bytes.size() != 2) throw r.usage();
        // A 7-bit code is row and cell plus 0x20, so "jis:2D21" gives row 13, cell 1, the same as
        // "13-1". Bytes below 0x21 wrap past 94 and are refused.
        r.row = static_cast<uint8_t>(r.bytes[0] - 0x20), r.cell = static_cast<uint8_t>(r.bytes[1] - 0x20);
        if (r.row < 1 || r.row > 94 || r.cell < 1 || r.cell > 94)
            throw r.bad("not a 7-bit JIS code (21..7E twice)");
        // The hex bytes are cleared so the UTF-8 step in read_jis_request does not read them
        // again.
        r.bytes.clear();
    }
    // A bare "R-C" had its row and cell filled by the parse_row_cell call in read_jis_request's
    // condition.
    if (r.row) {
        const uint8_t g[2] = {r.row, r.cell};
        if (!ConvertFromJISToUnicode(g, &r.unit, JIS_FORM_X0208))
            throw r.bad("no character at this JIS X 0208 code");
    }
}

// The unit a code names, in any of the forms kJisSyntax lists.
JisRequest read_jis_request(const std::string &code) {
    JisRequest r(code);
    if (r.prefixed("u+"))
        read_unicode(r);
    else if (r.prefixed("0x") || r.prefixed("sjis:"))
        read_sjis(r);
    else if (r.prefixed("eucjp:") || r.prefixed("euc:"))
        read_eucjp(r);
    else if (r.prefixed("x0212:"))
        read_x0212(r);
    else if (r.prefixed("utf8:") || r.prefixed("jis:") || parse_row_cell(code, r.row, r.cell))
        read_jis_or_utf8(r);
    else
        r.bytes = code;  // the character itself, as UTF-8
    // `written` counts bytes, so 2 means exactly one unit; a surrogate pair writes 4 and is
    // refused. The cursor must also reach the end, so only one character is accepted.
    if (!r.bytes.empty() && r.unit == 0xFFFF && !r.row) {
        const char *cursor = r.bytes.c_str();
        uint16_t units[2] = {0xFFFF, 0};
        uint32_t written = 0;
        if (!FromUTF8ToUnicode(&cursor, units, &written) || written != 2 ||
            cursor != r.bytes.c_str() + r.bytes.size())
            throw r.bad("give one character of the Basic Multilingual Plane");
        r.unit = units[0];
    }
    if (r.unit == 0xFFFF) throw r.bad("no character");
    return r;
}

void print_jis_kind(uint16_t unit) {
    uint8_t kind = 0, length = 0;
    uint8_t jis[2] = {};
    if (!FromUnicodeToMultiByte(unit, MB_KIND_ANY, &kind, jis, &length)) {
        std::printf("kind        none: no Japanese form\n");
        return;
    }
    std::printf("kind        %u %s\n", kind, kind_name(kind));
    // The 7-bit code shown is row and cell plus 0x20 each: row 13, cell 1 prints 2D21.
    if (kind == MB_KIND_JISX0208 || kind == MB_KIND_JISX0212)
        std::printf("JIS         row %u, cell %u (%s%u-%u), 7-bit JIS %02X%02X%s\n", jis[0], jis[1],
                    kind == MB_KIND_JISX0212 ? "x0212:" : "", jis[0], jis[1], jis[0] + 0x20, jis[1] + 0x20,
                    kind == MB_KIND_JISX0208 && jis[0] == 13 ? ", row 13: NEC special characters" : "");
    else
        std::printf("JIS         single byte %02X\n", jis[0]);
}

// One form of the unit, with a note when the bytes given do not come back.
void print_jis_form(const char *label, bool has, const std::string &bytes, const JisRequest &r) {
    std::printf("%-12s%s\n", label, has ? hex_bytes(bytes).c_str() : "none");
    // givenForm holds the same strings as the labels, so the round-trip note appears only for the
    // form the user typed in.
    if (r.givenForm == label && has && bytes != r.given)
        std::printf("note        the %s bytes given (%s) come back as %s\n", label,
                    hex_bytes(r.given).c_str(), hex_bytes(bytes).c_str());
}

}  // namespace

int run_jis(const std::string &code, const MissingConverterPolicy &policy) {
    // Both EUC-JP converters are checked under the policy before the code is read.
    require_converter("EUC-JP", "UTF-16", platform_decodes_name("EUC-JP"), policy, open_eucjp_decoder, 0);
    require_converter("UTF-16", "EUC-JP", platform_encodes_name("EUC-JP"), policy, open_eucjp_encoder, 0);
    const JisRequest r = read_jis_request(code);
    const uint16_t unit = r.unit;

    // Every form, from the unit.
    char utf8[4];
    char *cursor = utf8;
    FromUnicodeToUTF8(unit, &cursor);
    const std::string utf8Bytes(utf8, cursor - utf8);
    uint8_t kind = 0, length = 0, jis[2] = {};
    const bool hasJis = FromUnicodeToMultiByte(unit, MB_KIND_ANY, &kind, jis, &length);
    uint8_t sjisKind = 0, sjisLength = 0, sjis[2] = {};
    const bool hasSjis = FromUnicodeToMultiByte(unit, MB_KIND_SJIS, &sjisKind, sjis, &sjisLength);
    char euc[4] = {};
    char *eucCursor = euc;
    const bool hasEuc = FromUnicodeToEUCJP(unit, &eucCursor);

    // C0 controls, DEL and the C1 range 0x80 to 0x9F are not printed as characters.
    const bool printable = unit >= 0x20 && unit != 0x7F && !(unit >= 0x80 && unit < 0xA0);
    std::printf("character   %s\n", printable ? utf8Bytes.c_str() : "(a control character)");
    std::printf("UTF-16      U+%04X\n", unit);
    std::printf("UTF-8       %s\n", hex_bytes(utf8Bytes).c_str());
    print_jis_kind(unit);
    print_jis_form("Shift-JIS", hasSjis,
                   std::string(reinterpret_cast<char *>(sjis), hasSjis ? sjisLength : 0), r);
    print_jis_form("EUC-JP", hasEuc, std::string(euc, eucCursor - euc), r);
    // Success needs a form from FromUnicodeToMultiByte under MB_KIND_ANY, or an EUC-JP form; a
    // unit with neither exits with kExitBadInput.
    return hasJis || hasEuc ? kExitDone : kExitBadInput;
}

const char *jis_syntax() { return kJisSyntax; }

}  // namespace tool
