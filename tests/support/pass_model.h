// The converter's passes with glibc, the reference for the engine's roads:
// one call over the rest of the text, then a stand-in for a rejected
// character and a step past it while the room holds the stand-in (a row-13
// character's own code or unit, else "?" or U+FFFD); any other failure ends
// the text with the pointers on the pass's start and the length at what that
// pass wrote. UTF-16 is in host order; the source holds its terminator.
#pragma once

#include <cerrno>
#include <utility>

#include "test_support.h"

namespace testsupport {

struct Passes {
    int ok;
    std::string output;  // every byte written, the failing pass's too
    uint32_t length;     // on failure what the failing pass wrote, else all
    size_t sourceMoved, destinationMoved;
};

// What stands for the character rejected at source[at]: its bytes and the
// step past it.
inline std::pair<std::string, size_t> stand_in(const char *charset, bool decode, const std::string &source,
                                               size_t at) {
    const uint8_t lead = row13_lead(charset);
    if (decode) {
        const char16_t unit = lead ? row13_unit(lead, source.substr(at, 2)) : 0;
        if (unit) return {bytes_of(std::u16string(1, unit)), 2};
        return {"\xFD\xFF", 1};
    }
    const char16_t unit = at + 1 < source.size() ? units_of(source.substr(at, 2))[0] : 0;
    const auto code = lead && unit ? row13_code(lead, unit) : std::nullopt;
    return {code.value_or("?"), 2};
}

// The passes from charset to UTF-16 (decode) or back, into room bytes.
inline Passes converter_passes(const char *charset, bool decode, const std::string &source, uint32_t room) {
    iconv_t cd = decode ? kept_iconv("UTF-16LE", charset) : kept_iconv(charset, "UTF-16LE");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string output;
    for (size_t at = 0;;) {
        std::string out(room - output.size(), '\0');
        char *in = const_cast<char *>(source.data() + at), *o = out.data();
        size_t inLeft = source.size() - at, outLeft = out.size();
        const bool failed = iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1);
        const int error = errno;
        const size_t written = out.size() - outLeft, stop = source.size() - inLeft;
        const auto [substitute, step] = stand_in(charset, decode, source, stop);
        if (failed && !(error == EILSEQ && outLeft >= substitute.size()))
            return {0, output + out.substr(0, written), uint32_t(written), at, output.size()};
        output.append(out.data(), written);
        if (!failed) return {1, output, uint32_t(output.size()), source.size(), output.size()};
        output += substitute;
        at = stop + step;
    }
}

}  // namespace testsupport
