// The ways convert takes text from one charset to another besides the
// general one through UTF-16: the library's direct transcoders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tool.h"

namespace tool {

// Thrown through when a library call fails on text it should take; the
// pipeline names the request in the message.
struct LibraryFailure {
    const char *function;
};

// One direct path. `convert` converts a piece of text made of whole
// characters, appending to out, and returns the substitutions it made; it
// throws LibraryFailure. `require` makes sure of the converters it needs.
struct DirectPath {
    CharsetId from, to;
    uint64_t (*convert)(std::string_view in, std::string &out);
    void (*require)(const MissingConverterPolicy &policy);
};

// The direct path from one registered charset to another, or null.
const DirectPath *find_direct_path(CharsetId from, CharsetId to);

// What each side writes for U+FFFD and U+FFFF, in UTF-8.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
inline constexpr std::string_view kNoCharacterUtf8 = "\xEF\xBF\xBF";

}  // namespace tool
