// textconv convert: streams text from one charset to another through the
// library, in bounded chunks cut at line ends.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "paths.h"
#include "tool.h"

namespace tool {

namespace {

// Bytes of the character that starts at p (at most avail are there), judged
// by its lead byte. Only used to find a safe place to cut an over-long line.
size_t char_length(CharsetId id, const unsigned char *p, size_t avail) {
    const unsigned b = p[0];
    switch (id) {
        case CHARSET_UTF8:
            return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
        case CHARSET_UTF16:
        case CHARSET_UTF16LE:
        case CHARSET_UTF16BE: {
            if (avail < 2) return 2;
            const unsigned high = id == CHARSET_UTF16BE ? p[0] : p[1];
            return high >= 0xD8 && high <= 0xDB ? 4 : 2;
        }
        case CHARSET_SJIS:
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        case CHARSET_EUCJP:
            return b == 0x8F ? 3 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2 : 1;
        case CHARSET_EUCKR:
        case CHARSET_GB2312:
            return b >= 0xA1 && b <= 0xFE ? 2 : 1;
        case CHARSET_GBK:
        case CHARSET_BIG5:
        case CHARSET_BIG5HKSCS:
            return b >= 0x81 && b <= 0xFE ? 2 : 1;
        case CHARSET_GB18030:
            if (b < 0x81 || b > 0xFE) return 1;
            return avail >= 2 && p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
        default:
            return 1;
    }
}

}  // namespace

size_t cut_point(CharsetId id, std::string_view data) {
    if (is_utf16_family(id)) {
        for (size_t at = data.size() & ~size_t{1}; at >= 2; at -= 2) {
            const unsigned char a = data[at - 2], b = data[at - 1];
            if ((a == 0x0A && b == 0) || (a == 0 && b == 0x0A)) return at;
        }
    } else {
        size_t newline = data.rfind('\n');
        if (newline != std::string_view::npos) return newline + 1;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    size_t at = 0, last = 0;
    while (at < data.size()) {
        at += char_length(id, p + at, data.size() - at);
        if (at <= data.size()) last = at;
    }
    return last ? last : data.size();
}

namespace {

std::string count_text(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The conversion of one request, chunk by chunk.
class Pipeline {
  public:
    Pipeline(const CharsetChoice &from, const CharsetChoice &to, const MissingConverterPolicy &policy,
             Signature signature = Signature::AsCharset)
        : from_(from), to_(to) {
        const CharsetId f = from.id, t = to.id;
        // UTF-16 in every byte order is the library's own unit form: the tool
        // reads and writes it itself, whatever names this system's iconv has.
        ownUtf16In_ = is_utf16_family(f) && !from.codePage;
        ownUtf16Out_ = is_utf16_family(t);
        bigEndianOut_ = t == CHARSET_UTF16BE;
        signaturePending_ =
            signature == Signature::Add || (signature == Signature::AsCharset && t == CHARSET_UTF16);
        serverCodePage_ = from.codePage != 0;
        direct_ = serverCodePage_ ? nullptr : find_direct_path(f, t);
        // Shift-JIS and EUC-JP are read by the library's own transcoders
        // whatever the target (into UTF-8, then on), so that a byte sequence
        // has one reading: the one 'textconv jis' shows.
        toUtf8_ = serverCodePage_ || direct_ || (f != CHARSET_SJIS && f != CHARSET_EUCJP)
                      ? nullptr
                      : find_direct_path(f, CHARSET_UTF8);
        if (direct_) direct_->require(policy);
        if (toUtf8_) toUtf8_->require(policy);
        if (!direct_) require_engine_converters(policy);
        // U+FFFD as each side writes it, to tell the text's own U+FFFD from
        // the substitutes the conversion puts in.
        if (decodes_ && f != CHARSET_UTF8 && !ownUtf16In_ && platform_encodes(f))
            replacementIn_ = encoded_replacement(f);
        // (Not for the UTF-16 targets: their converter writes a byte-order mark
        // in front of its first output only, which belongs to the text.)
        if (encodes_ && t != CHARSET_UTF8 && !is_utf16_family(t)) replacementOut_ = encoded_replacement(t);
        if (f == CHARSET_UTF8) replacementIn_ = kReplacementUtf8;
        if (t == CHARSET_UTF8) replacementOut_ = kReplacementUtf8;
    }

    // A new input begins: a UTF-16 source's byte order is read again from
    // its own mark.
    void start_input() { sourceOrderKnown_ = false; }

    // The substitutions that converting text alone would make, with no
    // effect on the output's state (its mark, the source's byte order).
    uint64_t probe(std::string_view text) {
        const bool signature = signaturePending_, known = sourceOrderKnown_;
        signaturePending_ = false;
        sourceOrderKnown_ = true;
        std::string scratch;
        const uint64_t subs = run(text, true, scratch);
        signaturePending_ = signature;
        sourceOrderKnown_ = known;
        return subs;
    }

    // Converts one piece of text made of whole characters (the last piece of
    // an input may end inside one), appending to out. Returns the number of
    // substitutions made in it.
    uint64_t run(std::string_view in, bool last, std::string &out) {
        if (direct_) return through_direct(*direct_, in, out);
        if (serverCodePage_) return server_code_page(in, out);
        if (toUtf8_) {
            staged_.clear();
            uint64_t subs = through_direct(*toUtf8_, in, staged_);
            subs += decode_utf8(staged_);
            ownReplacements_ = 0;  // Japanese text holds no U+FFFD: the transcoder's are substitutes
            return subs + encode(out);
        }
        const uint64_t decoded = decode(in, last);
        return decoded + encode(out);
    }

  private:
    uint64_t through_direct(const DirectPath &path, std::string_view in, std::string &out) {
        try {
            return path.convert(in, out);
        } catch (const LibraryFailure &failure) {
            fail_library(failure.function);
        }
    }

    // The engine's converters: each side that is neither UTF-8 nor UTF-16 (a
    // Japanese source read into UTF-8 by the library needs none), and both
    // for a server code page, which is read through the engine unless a side
    // lacks its converter or the target is UTF-16 (which the tool writes).
    void require_engine_converters(const MissingConverterPolicy &policy) {
        const CharsetId f = from_.id, t = to_.id;
        if ((f != CHARSET_UTF8 && !ownUtf16In_ && !toUtf8_) || serverCodePage_)
            decodes_ =
                require_converter(charset_name(f), "UTF-16", platform_decodes(f), policy, open_decoder, f);
        if ((t != CHARSET_UTF8 || serverCodePage_) && !ownUtf16Out_)
            encodes_ =
                require_converter("UTF-16", charset_name(t), platform_encodes(t), policy, open_encoder, t);
        if (serverCodePage_ && (!decodes_ || !encodes_ || ownUtf16Out_)) serverCodePage_ = false;
    }

    [[noreturn]] void fail_library(const char *function) const {
        throw Failure(kExitBadInput, std::string("the library's ") + function + " failed converting " +
                                         from_.label + " to " + to_.label);
    }

    static std::string encoded_replacement(CharsetId id) {
        std::u16string unit(1, u'\xFFFD');
        unit.push_back(0);
        std::string out(16, '\0');
        const uint16_t *from = reinterpret_cast<const uint16_t *>(unit.c_str());
        char *to = out.data();
        uint32_t length = static_cast<uint32_t>(out.size());
        if (!StringFromUnicodeToCharset(id, &from, &to, &length) || length < 2) return {};
        out.resize(length - (is_utf16_family(id) ? 2 : 1));
        // A byte-order mark in front belongs to the converter, not the character.
        if (out.size() >= 4 && (out.compare(0, 2, "\xFF\xFE") == 0 || out.compare(0, 2, "\xFE\xFF") == 0))
            out.erase(0, 2);
        return out == "?" ? std::string() : out;
    }

    // ---- X to UTF-16 ----

    uint64_t decode(std::string_view in, bool last) {
        if (from_.id == CHARSET_UTF8) return decode_utf8(in);
        if (ownUtf16In_) return decode_utf16(in);
        if (!decodes_) return decode_without_converter(in);
        const bool utf16 = is_utf16_family(from_.id);
        uint64_t subs = 0;
        std::string_view text = in;
        const bool oddByte = utf16 && text.size() % 2;  // a last odd byte is no unit
        if (oddByte) text.remove_suffix(1);
        // Only the last piece can end inside a character; the engine refuses
        // that, so its tail becomes one substitute.
        const size_t maxTrim = last ? (utf16 ? 2 : 3) : 0;
        for (size_t trim = 0; trim <= maxTrim && trim <= text.size(); trim += utf16 ? 2 : 1) {
            source_.assign(text.data(), text.size() - trim);
            source_.append(2, '\0');
            room(units_, source_.size() + 8);
            const char *from = source_.c_str();
            uint16_t *to = reinterpret_cast<uint16_t *>(units_.data());
            uint32_t length = static_cast<uint32_t>(units_.size() * 2);
            if (StringFromCharsetToUnicode(from_.id, &from, &to, &length) && length >= 2) {
                count_ = length / 2 - 1;
                const size_t made = count_units(u'\xFFFD'), own = count_occurrences(source_, replacementIn_);
                subs += made > own ? made - own : 0;
                ownReplacements_ = own;
                if (trim || oddByte) {
                    units_[count_++] = u'\xFFFD';
                    ++subs;
                }
                return subs;
            }
        }
        throw Failure(kExitBadInput, "the text cannot be read as " + from_.label);
    }

    uint64_t decode_utf8(std::string_view in) {
        room(units_, in.size() + 2);
        const uint32_t capacity = static_cast<uint32_t>(units_.size() * 2);
        // A sequence cut short at the end of the text becomes one U+FFFD.
        for (size_t trim = 0; trim <= 6 && trim <= in.size(); ++trim) {
            uint32_t written = 0;
            uint32_t r = ConvertUTF8toUTF16(in.data(), static_cast<uint32_t>(in.size() - trim),
                                            reinterpret_cast<uint16_t *>(units_.data()), capacity, &written);
            if (r == TEXTCONV_UTF_SOURCE_INCOMPLETE) continue;
            if (r != TEXTCONV_UTF_DONE) fail_library("ConvertUTF8toUTF16");
            count_ = written / 2;
            const size_t made = count_units(u'\xFFFD'), own = count_occurrences(in, kReplacementUtf8);
            uint64_t subs = made > own ? made - own : 0;
            ownReplacements_ = own;
            if (trim) {
                units_[count_++] = u'\xFFFD';
                ++subs;
            }
            return subs;
        }
        fail_library("ConvertUTF8toUTF16");
    }

    // UTF-16 in the source's byte order to host-order units. A UTF-16 source
    // (no order named) takes its order from its own mark, which is dropped,
    // and is little endian without one; UTF-16LE and UTF-16BE have their
    // order, and a leading U+FEFF of theirs is text. A last odd byte is no
    // unit: it becomes U+FFFD.
    uint64_t decode_utf16(std::string_view in) {
        if (!sourceOrderKnown_) {
            sourceOrderKnown_ = true;
            bigEndianIn_ = from_.id == CHARSET_UTF16BE;
            if (from_.id == CHARSET_UTF16 && in.size() >= 2) {
                const bool little = in.compare(0, 2, "\xFF\xFE") == 0,
                           big = in.compare(0, 2, "\xFE\xFF") == 0;
                if (little || big) in.remove_prefix(2);
                bigEndianIn_ = big;
            }
        }
        room(units_, in.size() / 2 + 2);
        count_ = 0;
        const auto *b = reinterpret_cast<const unsigned char *>(in.data());
        for (size_t i = 0; i + 1 < in.size(); i += 2)
            units_[count_++] =
                static_cast<char16_t>(bigEndianIn_ ? b[i] << 8 | b[i + 1] : b[i + 1] << 8 | b[i]);
        ownReplacements_ = count_units(u'\xFFFD');
        if (in.size() % 2 == 0) return 0;
        units_[count_++] = u'\xFFFD';
        return 1;
    }

    // No converter (the user chose to go on): ASCII passes, every other
    // character becomes U+FFFD.
    uint64_t decode_without_converter(std::string_view in) {
        uint64_t subs = 0;
        ownReplacements_ = 0;
        room(units_, in.size() + 2);
        count_ = 0;
        if (is_utf16_family(from_.id)) {
            for (size_t i = 0; i + 1 < in.size(); i += 2) {
                const unsigned a = static_cast<unsigned char>(in[i]),
                               b = static_cast<unsigned char>(in[i + 1]);
                const unsigned unit = from_.id == CHARSET_UTF16BE ? a << 8 | b : b << 8 | a;
                if (unit == 0xFEFF && i == 0) continue;
                units_[count_++] = unit < 0x80 ? static_cast<char16_t>(unit) : u'\xFFFD';
                subs += unit >= 0x80;
            }
            return subs;
        }
        for (unsigned char c : in) {
            units_[count_++] = c < 0x80 ? c : u'\xFFFD';
            subs += c >= 0x80;
        }
        return subs;
    }

    // ---- UTF-16 to Y ----

    uint64_t encode(std::string &out) {
        if (ownUtf16Out_) return encode_utf16(out);
        if (!encodes_ && to_.id != CHARSET_UTF8) return encode_without_converter(out);
        room(units_, count_ + 1);
        units_[count_] = 0;
        const uint16_t *from = reinterpret_cast<const uint16_t *>(units_.data());
        if (to_.id == CHARSET_UTF8) {
            room(bytes_, 3 * count_ + 4);
            uint32_t length = static_cast<uint32_t>(bytes_.size());
            if (!StringFromUnicodeToUTF8(from, bytes_.data(), &length) || length == 0)
                fail_library("StringFromUnicodeToUTF8");
            out.append(bytes_.data(), length - 1);
            return 0;
        }
        room(bytes_, 4 * count_ + 12);
        char *to = bytes_.data();
        uint32_t length = static_cast<uint32_t>(bytes_.size());
        if (!StringFromUnicodeToCharset(to_.id, &from, &to, &length))
            fail_library("StringFromUnicodeToCharset");
        const size_t terminator = is_utf16_family(to_.id) ? 2 : 1;
        if (length < terminator || length > bytes_.size()) fail_library("StringFromUnicodeToCharset");
        std::string_view produced(bytes_.data(), length - terminator);
        out.append(produced);
        if (terminator == 2) return 0;
        // "?" written for a unit the charset cannot hold; a U+FFFD that the
        // decoding put in and that became "?" is counted there already.
        const size_t marks = count_occurrences(produced, "?");
        const size_t replacements = count_units(u'\xFFFD');
        const size_t made = replacements > ownReplacements_ ? replacements - ownReplacements_ : 0;
        const size_t expected = count_units(u'?') + (replacementOut_.empty() ? made : 0);
        return marks > expected ? marks - expected : 0;
    }

    // Host-order units to UTF-16 in the target's order, the mark first when
    // the output is to have one. Every unit passes as it is.
    uint64_t encode_utf16(std::string &out) {
        const size_t at = out.size();
        const size_t mark = signaturePending_ ? 1 : 0;
        out.resize(at + 2 * (mark + count_));
        char *p = out.data() + at;
        auto put = [&](char16_t unit) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            *p++ = bigEndianOut_ ? high : low;
            *p++ = bigEndianOut_ ? low : high;
        };
        if (signaturePending_) put(u'\xFEFF');
        signaturePending_ = false;
        for (size_t i = 0; i < count_; ++i) put(units_[i]);
        return 0;
    }

    uint64_t encode_without_converter(std::string &out) {
        uint64_t subs = 0;
        for (size_t i = 0; i < count_; ++i) {
            const char16_t u = units_[i];
            const char16_t unit = u < 0x80 ? u : u'?';
            subs += u >= 0x80 && u != 0xFFFD;
            if (to_.id == CHARSET_UTF16BE) {
                out.push_back(0);
                out.push_back(static_cast<char>(unit));
            } else if (is_utf16_family(to_.id)) {
                out.push_back(static_cast<char>(unit));
                out.push_back(0);
            } else {
                out.push_back(static_cast<char>(unit));
            }
        }
        return subs;
    }

    // Scratch buffers only grow: no clearing or allocating per piece.
    template <typename Buffer>
    static void room(Buffer &buffer, size_t size) {
        if (buffer.size() < size) buffer.resize(size + size / 2);
    }

    size_t count_units(char16_t unit) const {
        size_t n = 0;
        for (size_t i = 0; i < count_; ++i) n += units_[i] == unit;
        return n;
    }

    // ---- server code pages ----

    uint64_t server_code_page(std::string_view in, std::string &out) {
        std::string source(in);
        std::string buffer(4 * (in.size() + 1) + 16, '\0');
        uint32_t length = static_cast<uint32_t>(buffer.size());
        StringFromServerCPToCharset(to_.id, from_.codePage, source.c_str(), buffer.data(), &length);
        const size_t terminator = is_utf16_family(to_.id) ? 2 : 1;
        if (length == buffer.size() || length < terminator) fail_library("StringFromServerCPToCharset");
        std::string_view produced(buffer.data(), length - terminator);
        out.append(produced);
        if (terminator == 2) return 0;
        size_t subs = 0;
        const size_t marksOut = count_occurrences(produced, "?"), marksIn = count_occurrences(in, "?");
        if (marksOut > marksIn) subs += marksOut - marksIn;
        if (!replacementOut_.empty()) {
            const size_t repOut = count_occurrences(produced, replacementOut_);
            const size_t repIn = count_occurrences(in, replacementIn_);
            if (repOut > repIn) subs += repOut - repIn;
        }
        return subs;
    }

    CharsetChoice from_, to_;
    const DirectPath *direct_ = nullptr;  // or the server code page, or through UTF-16
    const DirectPath *toUtf8_ = nullptr;  // a Japanese source read into UTF-8 first
    std::string staged_;
    size_t ownReplacements_ = 0;  // U+FFFD of the text itself among the units
    bool serverCodePage_ = false;
    bool decodes_ = true, encodes_ = true;
    bool ownUtf16In_ = false, ownUtf16Out_ = false;
    bool sourceOrderKnown_ = false, bigEndianIn_ = false, bigEndianOut_ = false, signaturePending_ = false;
    std::string replacementIn_, replacementOut_;
    std::u16string units_;  // the text as UTF-16: count_ units
    size_t count_ = 0;
    std::string source_, bytes_;
};

// A progress line on stderr for long inputs, only ever on a terminal: the
// bar fits its width and shows the rate and the time left; for standard
// input (no size known) the bytes and the rate.
class Progress {
  public:
    Progress(int setting, const std::string &name, uint64_t total) : name_(name), total_(total) {
        const bool terminal = isatty(STDERR_FILENO);
        enabled_ = terminal && (setting == 1 || (setting == -1 && total >= (8u << 20)));
        start_ = std::chrono::steady_clock::now();
    }
    void update(uint64_t done) {
        if (!enabled_) return;
        auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? done / seconds : 0;
        char figures[96];
        if (total_) {
            const double left = rate > 0 ? (total_ - std::min(done, total_)) / rate : 0;
            std::snprintf(figures, sizeof figures, " %3d%% %.1f MiB/s %ds left",
                          static_cast<int>(done * 100 / total_), rate / 1048576.0,
                          static_cast<int>(left + 0.5));
        } else {
            std::snprintf(figures, sizeof figures, " %.1f MiB %.1f MiB/s", done / 1048576.0,
                          rate / 1048576.0);
        }
        const size_t width = terminal_width();
        std::string label = name_.substr(0, width / 3);
        std::string line = label;
        const size_t used = label.size() + std::strlen(figures) + 4;  // " [", "]" and the last column
        if (total_ && width > used + 4) {
            const size_t bar = width - used,
                         filled = static_cast<size_t>(bar * (static_cast<double>(done) / total_));
            line += " [" + std::string(std::min(filled, bar), '#') +
                    std::string(bar - std::min(filled, bar), ' ') + "]";
        }
        line += figures;
        if (line.size() >= width) line.resize(width - 1);
        std::fprintf(stderr, "\r%s", line.c_str());
        std::fflush(stderr);
    }
    void finish() {
        if (enabled_ && shown_) std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }
    ~Progress() { finish(); }

  private:
    static size_t terminal_width() {
        winsize size{};
        return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20 ? size.ws_col : 80;
    }
    std::string name_;
    uint64_t total_;
    bool enabled_ = false, shown_ = false;
    std::chrono::steady_clock::time_point start_{}, last_{};
};

struct Output {
    std::FILE *file = stdout;
    std::string name = "standard output";
    void write(const std::string &bytes) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            throw Failure(kExitBadInput, "cannot write " + name + ": " + std::strerror(errno));
    }
};

// One input: its name, and where its bytes stand in the conversion.
struct InputState {
    std::string name;
    uint64_t offset = 0;   // the input's byte offset of the pending text
    uint64_t skipped = 0;  // bytes left out (-c)
    uint64_t subs = 0;     // substitutes written (--substitute)
};

// The conversion stops at a bad character: invalid input, or one the target
// lacks (the source read alone into UTF-8 tells them apart). Of an invalid
// sequence the bytes up to the first that no sequence continues with are
// shown (no trail byte is below 0x30).
[[noreturn]] void stop_at(Pipeline &reader, const CharsetChoice &from, const CharsetChoice &to,
                          const InputState &input, std::string_view bad, uint64_t at) {
    const bool invalid = reader.probe(bad) > 0 || (from.id == CHARSET_UTF8 && to.id == CHARSET_UTF8);
    if (invalid)
        while (bad.size() > 1 && static_cast<unsigned char>(bad.back()) < 0x30) bad.remove_suffix(1);
    // Of invalid UTF-8, the lead byte and the continuation bytes after it.
    size_t kept = 1;
    while (invalid && from.id == CHARSET_UTF8 && kept < bad.size() &&
           (static_cast<unsigned char>(bad[kept]) & 0xC0) == 0x80)
        ++kept;
    if (invalid && from.id == CHARSET_UTF8) bad = bad.substr(0, kept);
    const std::string where = " at byte offset " + std::to_string(at) + " (" + hex_bytes(bad) + ")";
    throw Failure(kExitFailed, input.name + ": " +
                                   (invalid ? "invalid " + from.label + " input" + where
                                            : "the character" + where + " has no " + to.label + " form"));
}

// -c on valid UTF-8 into a single-byte charset, in one conversion: each unit
// gives one byte, so the "?" that stands for a unit other than "?" marks a
// character to leave out, with the bytes it had in the input. False, with nothing written, when
// the piece is not valid UTF-8 or the target is another kind of charset.
bool skip_unmappable_in_one_go(std::string_view piece, const CharsetChoice &from, const CharsetChoice &to,
                               InputState &input, std::string &out) {
    if (from.id != CHARSET_UTF8 || !textconv::is_single_byte(to.id) || !platform_encodes(to.id)) return false;
    std::u16string units(piece.size() + 1, u'\0');
    uint32_t written = 0;
    if (ConvertUTF8toUTF16(piece.data(), static_cast<uint32_t>(piece.size()),
                           reinterpret_cast<uint16_t *>(units.data()),
                           static_cast<uint32_t>(2 * piece.size()), &written) != TEXTCONV_UTF_DONE)
        return false;
    const size_t count = written / 2;
    if (std::count(units.begin(), units.begin() + count, u'\xFFFD') !=
        static_cast<std::ptrdiff_t>(count_occurrences(piece, kReplacementUtf8)))
        return false;  // invalid input: the slow road tells it apart
    units[count] = 0;
    std::string bytes(count + 1, '\0');
    const auto *src = reinterpret_cast<const uint16_t *>(units.data());
    char *dst = bytes.data();
    uint32_t length = static_cast<uint32_t>(bytes.size());
    if (!StringFromUnicodeToCharset(to.id, &src, &dst, &length) || length != count + 1) return false;
    for (size_t k = 0; k < count; ++k) {
        const char16_t unit = units[k];
        if (bytes[k] != '?' || unit == u'?') {
            out.push_back(bytes[k]);
            continue;
        }
        // Left out: its UTF-8 bytes (a pair's four go with its first unit).
        input.skipped += unit < 0x80                        ? 1
                         : unit < 0x800                     ? 2
                         : unit >= 0xDC00 && unit <= 0xDFFF ? 0
                         : unit >= 0xD800 && unit <= 0xDBFF ? 4
                                                            : 3;
    }
    return true;
}

// A piece the pipeline made substitutes in, under -c or the default: the
// good text is converted as it is, and the first bad character stops the
// conversion (after the text before it is written) or is left out.
void convert_bad_piece(Pipeline &pipeline, Pipeline &reader, std::string_view piece, bool last,
                       const CharsetChoice &from, const CharsetChoice &to, OnError onError, InputState &input,
                       std::string &out) {
    const size_t step = is_utf16_family(from.id) && !from.codePage ? 2 : 1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(piece.data());
    size_t good = 0;  // the converted text ends here
    for (size_t at = 0; at < piece.size();) {
        // One character, as far as its lead byte tells.
        const size_t length =
            std::min(char_length(from.id, bytes + at, piece.size() - at), piece.size() - at);
        const std::string_view character = piece.substr(at, length);
        if (pipeline.probe(character) == 0) {
            at += length;
            continue;
        }
        // A bad character: what came before it goes out whole.
        if (at > good) pipeline.run(piece.substr(good, at - good), false, out);
        if (onError == OnError::Stop) stop_at(reader, from, to, input, character, input.offset + at);
        // Left out: one byte (one unit) of an invalid sequence, so that a
        // good character it swallowed is read again; the whole character
        // when it is valid but has no place in the target.
        const size_t drop = reader.probe(character) == 0 ? length : step;
        input.skipped += drop;
        at = good = at + drop;
    }
    if (good < piece.size()) pipeline.run(piece.substr(good), last, out);
}
// An input read a chunk at a time. A NUL would end the text for the
// library: the text before it is converted, then the conversion stops there.
struct ChunkReader {
    ChunkReader(std::FILE *input, const std::string &inputName, bool unitText, size_t chunkSize)
        : file(input), name(inputName), units(unitText), chunk(chunkSize), buffer(chunkSize, '\0') {}

    std::FILE *file;
    const std::string &name;
    bool units;  // 16-bit text: a NUL is a 0 unit
    size_t chunk;
    std::string buffer;
    uint64_t offset = 0;  // bytes read so far
    bool eof = false;
    std::optional<uint64_t> nulAt;  // the offset of a NUL: the text ends before it

    // The input offset of the first NUL (a 0 unit at an even offset in 16-bit
    // text) that ends in pending at or after `from`, the first new byte.
    std::optional<uint64_t> find_nul(const std::string &pending, size_t from) const {
        const uint64_t base = offset - from;  // the input offset of pending[0]
        if (!units) {
            const void *nul = std::memchr(pending.data() + from, 0, pending.size() - from);
            if (!nul) return std::nullopt;
            return base + static_cast<size_t>(static_cast<const char *>(nul) - pending.data());
        }
        // Units start at even input offsets; the first to look at is the one
        // whose second byte is the first new byte, or the next.
        size_t u = from > 0 ? from - 1 : 0;
        if ((base + u) % 2 != 0) ++u;
        const auto *p = reinterpret_cast<const unsigned char *>(pending.data());
        for (; u + 8 <= pending.size(); u += 8) {  // four units at a time
            uint64_t x;
            std::memcpy(&x, p + u, 8);
            if (((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) != 0) break;
        }
        for (; u + 1 < pending.size(); u += 2)
            if (p[u] == 0 && p[u + 1] == 0) return base + u;
        return std::nullopt;
    }

    // Tops pending up to a chunk, unless the input has ended.
    void fill(std::string &pending) {
        if (eof || pending.size() >= chunk) return;
        const size_t before = pending.size();
        const size_t got = std::fread(buffer.data(), 1, chunk - before, file);
        pending.append(buffer.data(), got);
        if (got < chunk - before) {
            if (std::ferror(file))
                throw Failure(kExitBadInput, "cannot read " + name + ": " + std::strerror(errno));
            eof = true;
        }
        nulAt = find_nul(pending, before);
        if (nulAt) {
            pending.resize(pending.size() - (offset + got - *nulAt));
            eof = true;
        }
        offset += got;
    }
};

// Converts one piece (the last of the input when `last`) into converted;
// under -c or the default a piece with substitutes goes character by
// character, and what came before a stop is still written.
void convert_piece(Pipeline &pipeline, Pipeline &reader, std::string_view piece, bool last,
                   const CharsetChoice &from, const CharsetChoice &to, const ConvertOptions &options,
                   InputState &input, Output &out) {
    static std::string converted;  // grows to a piece's output once, then is reused
    converted.clear();
    const uint64_t pieceSubs = pipeline.run(piece, last, converted);
    if (pieceSubs && options.onError != OnError::Substitute) {
        converted.clear();
        try {
            if (options.onError != OnError::Skip ||
                !skip_unmappable_in_one_go(piece, from, to, input, converted))
                convert_bad_piece(pipeline, reader, piece, last, from, to, options.onError, input, converted);
        } catch (const Failure &) {
            out.write(converted);
            throw;
        }
    }
    out.write(converted);
    input.subs += options.onError == OnError::Substitute ? pieceSubs : 0;
}

// Converts one input into out.
void convert_stream(Pipeline &pipeline, Pipeline &reader, std::FILE *file, const CharsetChoice &from,
                    const CharsetChoice &to, const ConvertOptions &options, InputState &input, Output &out) {
    struct stat info {};
    uint64_t total = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
    Progress progress(options.progress, input.name, total);
    pipeline.start_input();
    const bool units = is_utf16_family(from.id) && !from.codePage;
    ChunkReader chunks(file, input.name, units, options.chunkSize);
    std::string pending;
    pending.reserve(options.chunkSize);
    for (;;) {
        chunks.fill(pending);
        if (pending.empty()) break;
        const size_t cut = chunks.eof ? pending.size() : cut_point(from.id, pending);
        try {
            convert_piece(pipeline, reader, std::string_view(pending.data(), cut),
                          chunks.eof && cut == pending.size(), from, to, options, input, out);
        } catch (const Failure &) {
            progress.finish();
            throw;
        }
        input.offset += cut;
        pending.erase(0, cut);
        progress.update(input.offset);
        if (chunks.eof && pending.empty()) break;
    }
    progress.finish();
    if (chunks.nulAt)
        throw Failure(kExitFailed, input.name + ": " + (units ? "a 0 unit" : "a NUL byte") +
                                       " at byte offset " + std::to_string(*chunks.nulAt) +
                                       " (the text before it was converted)");
}

}  // namespace

namespace {

// The output: standard output, or a new file beside the named one that
// takes its place only once the conversion has run (an output is never
// emptied before its inputs are known to open).
class OutputFile {
  public:
    explicit OutputFile(const std::string &path) : path_(path) {
        if (path.empty() || path == "-") return;
        temp_ = path + ".textconv-XXXXXX";
        const int fd = mkstemp(temp_.data());
        if (fd < 0) throw Failure(kExitBadInput, "cannot write " + path + ": " + std::strerror(errno));
        struct stat existing {};
        const mode_t umaskNow = umask(0);
        umask(umaskNow);
        fchmod(fd, stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~umaskNow);
        out_.file = fdopen(fd, "wb");
        out_.name = path;
    }
    ~OutputFile() {
        if (temp_.empty()) return;
        if (out_.file) std::fclose(out_.file);
        std::remove(temp_.c_str());
    }
    Output &output() { return out_; }
    // Puts the converted text in place.
    void commit() {
        if (std::fflush(out_.file) != 0)
            throw Failure(kExitBadInput, "cannot write " + out_.name + ": " + std::strerror(errno));
        if (temp_.empty()) return;
        const int rc = std::fclose(out_.file);
        out_.file = nullptr;
        if (rc != 0 || std::rename(temp_.c_str(), path_.c_str()) != 0)
            throw Failure(kExitBadInput, "cannot write " + path_ + ": " + std::strerror(errno));
        temp_.clear();
    }

  private:
    std::string path_, temp_;
    Output out_;
};

void refuse_output_among_inputs(const ConvertOptions &options) {
    struct stat target {};
    if (options.output.empty() || options.output == "-" || stat(options.output.c_str(), &target) != 0) return;
    for (const std::string &path : options.inputs) {
        struct stat source {};
        if (stat(path.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino)
            throw Failure(kExitUsage, "the output " + options.output + " is also an input");
    }
}

// iconv's suffixes on the target's name: //IGNORE leaves out what cannot be
// converted (as -c), //TRANSLIT writes the library's substitutes (it has no
// transliteration of its own), both together the substitutes.
ConvertOptions with_iconv_suffixes(ConvertOptions options) {
    const size_t slash = options.to.find("//");
    if (slash == std::string::npos) return options;
    bool ignore = false, translit = false;
    for (size_t at = slash; at != std::string::npos;) {
        const size_t next = options.to.find("//", at + 2);
        const std::string word =
            to_lower(options.to.substr(at + 2, next == std::string::npos ? next : next - at - 2));
        if (word == "ignore")
            ignore = true;
        else if (word == "translit")
            translit = true;
        else if (!word.empty())
            throw Failure(kExitUsage, "unknown suffix '//" + word + "' on '" + options.to +
                                          "' (//IGNORE and //TRANSLIT are known)");
        at = next;
    }
    options.to.resize(slash);
    if (options.to.empty()) options.to = "local";
    if (translit)
        options.onError = OnError::Substitute;
    else if (ignore)
        options.onError = OnError::Skip;
    return options;
}

}  // namespace

int run_convert(const ConvertOptions &requested) {
    const ConvertOptions options = with_iconv_suffixes(requested);
    const CharsetChoice from = resolve_charset(options.from, true);
    const CharsetChoice to = resolve_charset(options.to, false);
    if (options.chunkSize < 16) throw Failure(kExitUsage, "--chunk-size must be at least 16 bytes");
    refuse_output_among_inputs(options);

    // Every input opens first; one that does not is reported and left out.
    std::vector<std::pair<std::string, std::FILE *>> inputs;
    int rc = kExitDone;
    for (const std::string &path : options.inputs.empty() ? std::vector<std::string>{"-"} : options.inputs) {
        std::FILE *file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
        if (file) {
            inputs.emplace_back(path == "-" ? "standard input" : path, file);
            continue;
        }
        std::fprintf(stderr, "textconv: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        rc = kExitFailed;
    }
    struct Closer {
        std::vector<std::pair<std::string, std::FILE *>> &files;
        ~Closer() {
            for (auto &[name, file] : files)
                if (file != stdin) std::fclose(file);
        }
    } closer{inputs};
    if (inputs.empty()) return rc;

    Pipeline pipeline(from, to, options.policy, options.signature);
    Pipeline reader(from, CharsetChoice{CHARSET_UTF8, 0, "utf8"}, options.policy);
    OutputFile output(options.output);
    uint64_t subs = 0, skipped = 0;
    try {
        for (auto &[name, file] : inputs) {
            InputState input{name};
            convert_stream(pipeline, reader, file, from, to, options, input, output.output());
            subs += input.subs;
            skipped += input.skipped;
        }
    } catch (const Failure &) {
        output.commit();  // what came before the error stays written
        throw;
    }
    output.commit();
    if (subs && !options.quiet)
        std::fprintf(stderr, "textconv: %s (%s to %s)\n",
                     count_text(subs, "substitute written", "substitutes written").c_str(),
                     from.label.c_str(), to.label.c_str());
    if (skipped) {
        if (!options.quiet)
            std::fprintf(stderr, "textconv: %s of input left out (%s to %s)\n",
                         count_text(skipped, "byte", "bytes").c_str(), from.label.c_str(), to.label.c_str());
        rc = kExitFailed;
    }
    return rc;
}

}  // namespace tool
