// Charset names as users type them, and the platform's converters.
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "engine/code_page_table.h"
#include "tool.h"

namespace tool {

namespace {

// Pairs each charset's enum symbol with extra names users may type; `kNames` holds one per
// `CharsetId`, and aliases are compared only after `normalise`.
struct CharsetNames {
    const char *symbol;
    std::vector<const char *> aliases;  // besides the registry name and the table names
};

// Indexed by CharsetId. Aliases are matched after normalising (see below).
const std::array<CharsetNames, CHARSET_COUNT> kNames = {{
    {"CHARSET_NONE", {}},
    {"CHARSET_LATIN1", {"latin1", "iso8859-1", "l1"}},
    {"CHARSET_EUCJP", {"eucjp", "ujis"}},
    {"CHARSET_SJIS", {"sjis", "shift_jis"}},
    {"CHARSET_UTF8", {"utf8"}},
    {"CHARSET_UTF16", {"utf16"}},
    {"CHARSET_UTF16LE", {"utf-16le"}},
    {"CHARSET_UTF16BE", {"utf-16be"}},
    {"CHARSET_KOI8R", {"koi8r"}},
    {"CHARSET_GB18030", {}},
    {"CHARSET_GB2312", {"euc-cn"}},
    {"CHARSET_GBK", {"cp936"}},
    {"CHARSET_BIG5", {}},
    {"CHARSET_BIG5HKSCS", {"big5-hkscs"}},
    {"CHARSET_ISO8859_11", {"iso8859-11", "tis620", "thai"}},
    {"CHARSET_ISO8859_6", {"iso8859-6", "arabic"}},
    {"CHARSET_ISO8859_8", {"iso8859-8", "hebrew"}},
    {"CHARSET_ISO8859_2", {"iso8859-2", "latin2"}},
    {"CHARSET_ISO8859_15", {"iso8859-15", "latin9"}},
    {"CHARSET_EUCKR", {"euckr"}},
    {"CHARSET_CP1250", {"windows-1250"}},
    {"CHARSET_CP1251", {"windows-1251"}},
    {"CHARSET_CP1256", {"windows-1256"}},
}};

// Case, '-', '_' and '.' do not matter: "UTF-16LE", "utf16le" and "UTF16-LE"
// name the same charset.
std::string normalise(std::string_view name) {
    // Drops '-', '_' and '.' and lowers ASCII capitals only, leaving other bytes as they are. For
    // example, "ISO8859-1" and "iso_8859.1" both become "iso88591".
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_' || c == '.') continue;
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return out;
}

// Opens an iconv descriptor and closes it again at once, only to learn whether the platform has
// this conversion; `iconv_open` signals failure with `(iconv_t)-1`.
bool probe(const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// The library's UTF-16 as the source of a converter: host-order units.
constexpr const char *kHostOrderUnicode =
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    "UTF-16BE";
#else
    "UTF-16LE";
#endif

// Set while the library may end the process because the user declined to go
// on without a converter; the exit handler then reports exit status 3.
std::string g_declineMessage;
// The exit handler stays registered for the whole process, so this flag alone decides whether an
// exit is reported as a declined prompt.
bool g_declineWatch = false;

// Runs on every normal exit once installed. Flushing stdout first keeps earlier output ahead of
// the error. `_exit` then ends the process at once with `kExitMissingConverter`, replacing
// whatever status the library exited with.
void on_exit_during_prompt() {
    if (!g_declineWatch) return;
    std::fflush(stdout);
    std::fprintf(stderr, "textconv: error: %s\n",
                 g_declineMessage.empty() ? "stopped: a converter is missing and the user declined to go on"
                                          : g_declineMessage.c_str());
    _exit(kExitMissingConverter);
}

}  // namespace

// Tries ids in ascending order, checking each id's registry name and then its `kNames` aliases, so
// the lowest id that matches wins. Only after that does it consult the platform table, which ends
// at a row with a null name; rows whose id is out of range are skipped. An input that normalises
// to nothing, such as "-_", yields `nullopt`.
std::optional<CharsetId> lookup_charset(std::string_view name) {
    const std::string key = normalise(name);
    if (key.empty()) return std::nullopt;
    for (CharsetId id = 1; id < CHARSET_COUNT; ++id) {
        if (normalise(charsetConversion[id].iconvName ? charsetConversion[id].iconvName : "") == key)
            return id;
        for (const char *alias : kNames[id].aliases)
            if (normalise(alias) == key) return id;
    }
    // The platform's codeset names that the library's locale table knows.
    for (const StringIDEntry *row = charsets; row->name; ++row)
        if (normalise(row->name) == key && row->id > 0 && row->id < CHARSET_COUNT) return row->id;
    return std::nullopt;
}

CharsetChoice resolve_charset(std::string_view name, bool allowCodePage) {
    CharsetChoice choice;
    choice.label = std::string(name);
    // Checked before the name lookup, so "Local" or "LO-CAL" always mean the locale's encoding.
    if (normalise(name) == "local") {
        choice.id = LocalEncoding();
        choice.label = "local (" + std::string(charset_name(choice.id)) + ")";
        // The label is built before this check; `charset_name` returns "(none)" for an id without
        // a registry name.
        if (choice.id <= CHARSET_NONE || choice.id >= CHARSET_COUNT)
            throw Failure(kExitUsage, "the local encoding is not a registered charset");
        return choice;
    }
    // Names come before the number forms, so the alias "cp936" resolves to `CHARSET_GBK` and never
    // reaches the code-page branch.
    if (auto id = lookup_charset(name)) {
        choice.id = *id;
        return choice;
    }
    const std::string key = normalise(name);
    // Only one to three digits count as an id. "07" gives id 7, while "1234" skips both number
    // branches and ends in the final "unknown charset" error.
    bool digits = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
    if (digits && key.size() <= 3) {
        int id = std::atoi(key.c_str());
        if (id > CHARSET_NONE && id < CHARSET_COUNT) {
            choice.id = id;
            return choice;
        }
        throw Failure(kExitUsage, "no charset has the id " + key + " (ids are 1 to 22; see 'textconv list')");
    }
    // Requires "cp" followed by one to six digits, which keeps `atoi` within `int32_t`. For
    // example, "CP-1252" normalises to "cp1252" and yields 1252.
    if (key.size() > 2 && key.compare(0, 2, "cp") == 0 &&
        key.find_first_not_of("0123456789", 2) == std::string::npos && key.size() <= 8) {
        int32_t number = std::atoi(key.c_str() + 2);
        auto id = server_code_page_charset(number);
        // An unknown page is reported before the `allowCodePage` check, so a known page gets the
        // more specific message.
        if (!id)
            throw Failure(kExitUsage, "unknown charset '" + std::string(name) +
                                          "' (server code pages the library reads: see 'textconv list')");
        if (!allowCodePage)
            throw Failure(kExitUsage, "'" + std::string(name) +
                                          "' is a server code page, which only 'textconv convert -f' reads");
        choice.id = *id;
        choice.codePage = number;
        return choice;
    }
    throw Failure(kExitUsage, "unknown charset '" + std::string(name) + "' (see 'textconv list')");
}

// Returns "?" rather than failing for any id outside the table.
const char *charset_symbol(CharsetId id) { return id >= 0 && id < CHARSET_COUNT ? kNames[id].symbol : "?"; }

const char *charset_name(CharsetId id) {
    if (id < 0 || id >= CHARSET_COUNT || !charsetConversion[id].iconvName) return "(none)";
    return charsetConversion[id].iconvName;
}

// Lists every `kNames` alias as it stands, then adds table names that differ after normalising
// from the registry name, from those aliases and from each other. `CHARSET_NONE` and out-of-range
// ids give an empty list.
std::vector<std::string> charset_aliases(CharsetId id) {
    std::vector<std::string> out;
    if (id <= CHARSET_NONE || id >= CHARSET_COUNT) return out;
    std::vector<std::string> seen{normalise(charset_name(id))};
    // The platform codeset names the library's table knows, unless they only
    // differ from a name above in case or punctuation.
    auto add = [&](const char *alias) {
        const std::string key = normalise(alias);
        for (const std::string &s : seen)
            if (s == key) return;
        seen.push_back(key);
        out.emplace_back(alias);
    };
    for (const char *alias : kNames[id].aliases) {
        seen.push_back(normalise(alias));
        out.emplace_back(alias);
    }
    for (const StringIDEntry *row = charsets; row->name; ++row)
        if (row->id == id) add(row->name);
    return out;
}

// Linear search: if a page number appears twice, the first entry wins.
std::optional<CharsetId> server_code_page_charset(int32_t codePage) {
    // The library's own table: the tool reads the code pages as it does.
    for (const textconv::engine::CodePageEntry &cp : textconv::engine::kServerCodePages)
        if (cp.codePage == codePage) return cp.charset;
    return std::nullopt;
}

// Built once, on the first call, in table order.
const std::vector<int32_t> &server_code_pages() {
    static const std::vector<int32_t> numbers = [] {
        std::vector<int32_t> v;
        for (const textconv::engine::CodePageEntry &cp : textconv::engine::kServerCodePages)
            v.push_back(cp.codePage);
        return v;
    }();
    return numbers;
}

// Decoding is probed into "UTF-16", and encoding from host-order UTF-16, the form the library
// hands over.
bool platform_decodes_name(const char *name) { return name && probe("UTF-16", name); }
bool platform_encodes_name(const char *name) { return name && probe(name, kHostOrderUnicode); }
// Ids at or below `CHARSET_NONE` are never reported as available.
bool platform_decodes(CharsetId id) { return id > CHARSET_NONE && platform_decodes_name(charset_name(id)); }
bool platform_encodes(CharsetId id) { return id > CHARSET_NONE && platform_encodes_name(charset_name(id)); }

// Converts an empty input and ignores the result; the call only makes the library take up this
// charset, which is how `require_converter` triggers its prompt.
void open_decoder(CharsetId id) {
    // Four zero bytes, so the source is empty whether the charset reads bytes or 16-bit units.
    static const uint16_t empty[2] = {0, 0};
    const char *source = reinterpret_cast<const char *>(empty);
    uint16_t buffer[8];
    uint16_t *target = buffer;
    uint32_t length = sizeof buffer;
    StringFromCharsetToUnicode(id, &source, &target, &length);
}

void open_encoder(CharsetId id) {
    static const uint16_t empty[1] = {0};
    const uint16_t *source = empty;
    char buffer[16];
    char *target = buffer;
    uint32_t length = sizeof buffer;
    StringFromUnicodeToCharset(id, &source, &target, &length);
}

// The id is unused; the parameter is there only to match `require_converter`'s `open` signature.
void open_eucjp_decoder(CharsetId) {
    const uint8_t given[2] = {1, 0};
    uint16_t unit = 0;
    ConvertFromJISToUnicode(given, &unit, JIS_FORM_ASCII);
}

void open_eucjp_encoder(CharsetId) {
    char euc[4] = {};
    ConvertFromUnicodeToEUCJP(0x41, euc);
}

// The handler is registered on the first call even when `on` is false, and never removed; later
// calls only toggle the flag.
void watch_library_exit(bool on) {
    static bool installed = false;
    if (!installed) std::atexit(on_exit_during_prompt);
    installed = true;
    g_declineWatch = on;
}

// Returns true only when a converter exists; false means the caller goes on with substitutes. In
// the interactive case, a "no" reports the stored message only if `watch_library_exit(true)` was
// called beforehand.
bool require_converter(const std::string &from, const std::string &to, bool available,
                       const MissingConverterPolicy &policy, void (*open)(CharsetId), CharsetId id) {
    if (available) return true;
    const std::string what = "this system has no converter from " + from + " to " + to;
    if (policy.interactive) {
        // The reference host asks on the terminal; a "no" ends the process
        // inside the library, which the exit handler reports.
        g_declineMessage = what + "; stopped as asked";
        open(id);
        // Cleared once the user agreed, so a later exit under the watch shows the generic text
        // instead of this converter's.
        g_declineMessage.clear();
        std::fprintf(stderr, "textconv: warning: %s; going on with substitutes\n", what.c_str());
        return false;
    }
    // Without `--continue`, the missing converter ends the run with the same exit status as a
    // declined prompt.
    if (!policy.keepGoing)
        throw Failure(kExitMissingConverter, what + " (use --continue to go on with substitutes)");
    std::fprintf(stderr, "textconv: warning: %s; going on with substitutes (--continue)\n", what.c_str());
    return false;
}

}  // namespace tool
