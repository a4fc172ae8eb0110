// The library's direct transcoders as convert's paths: Shift-JIS and EUC-JP
// to UTF-8 and to each other, Latin-1 and KOI8-R to UTF-8.
#include <cstring>
#include <iterator>
#include <optional>

#include "paths.h"

namespace tool {
namespace {

void needs_nothing(const MissingConverterPolicy &) {}

// The Japanese transcoders go through the library's EUC-JP converters.
void needs_eucjp_decoder(const MissingConverterPolicy &policy) {
    require_converter("EUC-JP", "UTF-16", platform_decodes_name("EUC-JP"), policy, open_eucjp_decoder,
                      CHARSET_EUCJP);
}
void needs_both_eucjp_converters(const MissingConverterPolicy &policy) {
    needs_eucjp_decoder(policy);
    require_converter("UTF-16", "EUC-JP", platform_encodes_name("EUC-JP"), policy, open_eucjp_encoder,
                      CHARSET_EUCJP);
}

// A run of characters to UTF-8 through a transcoder, appended to out; the
// U+FFFF it writes for a code with no character are its substitutes.
// Nothing is appended when the transcoder refuses the run.
std::optional<uint64_t> try_japanese_run(std::string_view run, std::string &out, size_t room,
                                         int (*transcode)(const char *, char *, uint32_t *)) {
    const std::string text(run);
    const size_t at = out.size();
    out.resize(at + room);
    uint32_t length = 0;
    if (!transcode(text.c_str(), out.data() + at, &length) || length == 0 || length > room) {
        out.resize(at);
        return std::nullopt;
    }
    out.resize(at + length - 1);
    return count_occurrences(std::string_view(out).substr(at), kNoCharacterUtf8);
}

// A run of characters the transcoder accepts.
uint64_t japanese_run_to_utf8(std::string_view run, std::string &out, size_t room,
                              int (*transcode)(const char *, char *, uint32_t *), const char *name) {
    const std::optional<uint64_t> subs = try_japanese_run(run, out, room, transcode);
    if (!subs) throw LibraryFailure{name};
    return *subs;
}

// The Japanese transcoders take no control characters (Shift-JIS) and stop
// at a byte that cannot start a character, so the text is handed over in
// runs of characters they accept; line ends and other controls are copied,
// and every byte that starts no character becomes U+FFFD.
uint64_t sjis_chars_to_utf8(std::string_view in, std::string &out) {
    const std::string text(in);  // NUL-terminated: the decoder may look one byte ahead
    uint64_t subs = 0;
    size_t runStart = 0, i = 0;
    auto flush = [&](size_t end) {
        if (end > runStart)
            subs += japanese_run_to_utf8(in.substr(runStart, end - runStart), out, 3 * (end - runStart) + 1,
                                         StringFromSJISToUTF8, "StringFromSJISToUTF8");
    };
    while (i < text.size()) {
        uint8_t kind = 0, used = 0;
        JisCode jis{};
        if (FromSJisToJis(text.c_str() + i, &kind, &jis, &used) && used >= 1 && used <= 2) {
            i += used;
            continue;
        }
        flush(i);
        const unsigned char b = text[i];
        const bool control = b < 0x20 || b == 0x7F;
        if (control)
            out.push_back(static_cast<char>(b));
        else
            out.append(kReplacementUtf8);
        subs += !control;
        runStart = ++i;
    }
    flush(text.size());
    return subs;
}

// The same, taking each stretch between controls whole when the transcoder
// takes it (a control is never part of a character, so the stretches cut
// nothing), and character by character only when it does not.
uint64_t sjis_to_utf8(std::string_view in, std::string &out) {
    uint64_t subs = 0;
    size_t start = 0;
    while (start < in.size()) {
        size_t end = start;
        while (end < in.size() && static_cast<unsigned char>(in[end]) >= 0x20 && in[end] != 0x7F) ++end;
        const std::string_view run = in.substr(start, end - start);
        if (!run.empty()) {
            const std::optional<uint64_t> whole =
                try_japanese_run(run, out, 3 * run.size() + 1, StringFromSJISToUTF8);
            subs += whole ? *whole : sjis_chars_to_utf8(run, out);
        }
        if (end < in.size()) out.push_back(in[end]);
        start = end + 1;
    }
    return subs;
}

// Bytes of the EUC-JP character at text[i], 0 when none starts there: trail
// bytes are all 0x80 and above.
size_t eucjp_char_bytes(std::string_view text, size_t i) {
    const unsigned char b = text[i];
    size_t n = b < 0x80 ? 1 : b == 0x8F ? 3 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2 : 0;
    for (size_t k = 1; n && k < n; ++k)
        if (i + k >= text.size() || static_cast<unsigned char>(text[i + k]) < 0x80) n = 0;
    return n;
}

uint64_t eucjp_to_utf8(std::string_view in, std::string &out) {
    uint64_t subs = 0;
    size_t runStart = 0, i = 0;
    auto flush = [&](size_t end) {
        if (end > runStart)
            subs +=
                japanese_run_to_utf8(in.substr(runStart, end - runStart), out, 3 * (end - runStart) / 2 + 4,
                                     StringFromEUCJPToUTF8, "StringFromEUCJPToUTF8");
    };
    while (i < in.size()) {
        if (const size_t n = eucjp_char_bytes(in, i)) {
            i += n;
            continue;
        }
        flush(i);
        out.append(kReplacementUtf8);
        ++subs;
        runStart = ++i;
    }
    flush(in.size());
    return subs;
}

// The spaces a Japanese transcoder wrote beyond the text's own: its
// substitutes.
uint64_t added_spaces(std::string_view produced, std::string_view in) {
    const size_t spacesOut = count_occurrences(produced, " "), spacesIn = count_occurrences(in, " ");
    return spacesOut > spacesIn ? spacesOut - spacesIn : 0;
}

uint64_t sjis_to_eucjp(std::string_view in, std::string &out) {
    uint64_t subs = 0;
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        if (end <= runStart) return;
        const std::string run(in.substr(runStart, end - runStart));
        std::string buffer(2 * run.size() + 1, '\0');
        uint32_t length = static_cast<uint32_t>(buffer.size());
        StringFromSJISToEUCJP(run.c_str(), buffer.data(), &length);
        if (length == 0 || length > buffer.size()) throw LibraryFailure{"StringFromSJISToEUCJP"};
        const std::string_view produced(buffer.data(), length - 1);
        subs += added_spaces(produced, run);
        out.append(produced);
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char b = in[i];
        if (b >= 0x20 && b != 0x7F) continue;
        flush(i);
        out.push_back(static_cast<char>(b));
        runStart = i + 1;
    }
    flush(in.size());
    return subs;
}

uint64_t eucjp_to_sjis(std::string_view in, std::string &out) {
    const std::string source(in);
    std::string buffer(in.size() + 17, '\0');
    int32_t length = static_cast<int32_t>(in.size() + 16);
    StringFromEUCJPToSJIS(source.c_str(), buffer.data(), &length);
    if (length <= 0 || static_cast<size_t>(length) > buffer.size())
        throw LibraryFailure{"StringFromEUCJPToSJIS"};
    const std::string_view produced(buffer.data(), static_cast<size_t>(length) - 1);
    out.append(produced);
    return added_spaces(produced, in);
}

// The library's functions take NUL-terminated text: a copy that keeps its
// room from piece to piece.
const char *terminated(std::string_view in) {
    static std::string copy;
    copy.assign(in);
    return copy.c_str();
}

uint64_t latin1_to_utf8(std::string_view in, std::string &out) {
    const size_t at = out.size(), room = 2 * in.size() + 1;
    out.resize(at + room);
    uint32_t length = 0;
    StringFromLatin1ToUTF8(terminated(in), out.data() + at, &length);
    if (length == 0 || length > room) throw LibraryFailure{"StringFromLatin1ToUTF8"};
    out.resize(at + length - 1);
    return 0;
}

// The UTF-8 of every KOI8-R byte, asked of the library once: a byte at a
// time through the library's function would cost a call per byte.
struct Koi8rTable {
    char bytes[256][4];
    uint8_t count[256];

    Koi8rTable() {
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            count[b] = 0;
            FromKOI8RtoUTF8(&c, bytes[b], &count[b]);
        }
    }
};

uint64_t koi8r_to_utf8(std::string_view in, std::string &out) {
    static const Koi8rTable table;
    const size_t at = out.size();
    out.resize(at + 3 * in.size() + 1);  // up to 3 bytes a character, 4 stored
    char *p = out.data() + at;
    for (const char c : in) {
        const auto b = static_cast<unsigned char>(c);
        if (table.count[b] == 0 || table.count[b] > 3) throw LibraryFailure{"FromKOI8RtoUTF8"};
        std::memcpy(p, table.bytes[b], 4);
        p += table.count[b];
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return 0;
}

constexpr DirectPath kDirectPaths[] = {
    {CHARSET_SJIS, CHARSET_UTF8, sjis_to_utf8, needs_eucjp_decoder},
    {CHARSET_EUCJP, CHARSET_UTF8, eucjp_to_utf8, needs_eucjp_decoder},
    {CHARSET_SJIS, CHARSET_EUCJP, sjis_to_eucjp, needs_nothing},
    {CHARSET_EUCJP, CHARSET_SJIS, eucjp_to_sjis, needs_both_eucjp_converters},
    {CHARSET_LATIN1, CHARSET_UTF8, latin1_to_utf8, needs_nothing},
    {CHARSET_KOI8R, CHARSET_UTF8, koi8r_to_utf8, needs_nothing},
};

}  // namespace

const DirectPath *find_direct_path(CharsetId from, CharsetId to) {
    for (const DirectPath &path : kDirectPaths)
        if (path.from == from && path.to == to) return &path;
    return nullptr;
}

}  // namespace tool
