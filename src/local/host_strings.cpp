// The host's string and list helpers over the local encoding.
#include <cstring>

#include "engine/engine.h"
#include "local/local.h"
#include "locale/locale.h"
#include "textconv.h"

namespace textconv::local {

namespace {

// The local list being written. A unit takes at most 4 bytes; the list's
// sizing leaves room for one and the two NULs that may follow, and the test
// keeps it so whatever the engine wrote before.
struct ListOutput {
    char *out;
    char *const end;

    // One unit, "?" for what the local charset cannot hold. Used when the
    // engine cannot convert a string, and for a last string without its 0.
    bool unit(uint16_t unit) {
        if (end - out < 6) return false;
        if (!unit_to_local(unit, &out)) *out++ = '?';
        return true;
    }

    // The string at source (its 0 unit before sourceEnd) through the
    // engine; returns where the source goes on, or null when the list ends.
    const uint16_t *string(CharsetId local, const uint16_t *source) {
        const uint16_t *from = source;
        char *into = out;
        uint32_t room = static_cast<uint32_t>(end - out - 1);  // keep the closing NUL's byte
        if (engine::string_from_unicode_to_charset(local, &from, &into, &room) && from > source) {
            out = into;
            return from;
        }
        // The next unit is tried as the start of a string again.
        return unit(*source) ? source + 1 : nullptr;
    }
};

// Every write leaves the closing NUL its byte, whatever the engine made of
// the strings before.
void write_list(CharsetId local, const uint16_t *source, const uint16_t *sourceEnd, ListOutput &list) {
    while (source != nullptr && source < sourceEnd) {
        if (*source == 0) {  // an empty string
            if (list.end - list.out < 2) return;
            *list.out++ = '\0';
            ++source;
            continue;
        }
        const uint16_t *stringEnd = source;
        while (stringEnd < sourceEnd && *stringEnd != 0) ++stringEnd;
        if (stringEnd == sourceEnd) {
            // No 0 unit before the list's end: convert what is there and end
            // the string here rather than read past the list.
            while (source < sourceEnd && list.unit(*source)) ++source;
            *list.out++ = '\0';
            return;
        }
        source = list.string(local, source);
    }
}

}  // namespace

void unicode_list_to_local(uint16_t **list, uint32_t *length) {
    const uint32_t units = *length / 2;  // an odd byte is ignored
    // Up to 4 bytes per unit, plus the closing NUL, plus the NUL that ends a
    // last string which has no 0 unit of its own within the length.
    const uint64_t size = 4 * static_cast<uint64_t>(units) + 2;
    char *fresh =
        size <= UINT32_MAX ? static_cast<char *>(HostMalloc(static_cast<uint32_t>(size), 1)) : nullptr;
    if (!fresh) return;  // the caller keeps the old list and its length
    ListOutput output{fresh, fresh + size};
    write_list(locale::local_encoding(), *list, *list + units, output);
    *output.out++ = '\0';
    HostFree(*list);
    *list = reinterpret_cast<uint16_t *>(fresh);
    *length = static_cast<uint32_t>(output.out - fresh);
}

void host_string_from_windows_unicode(const char *source, char *target, int32_t *length) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(source);
    const int32_t available = *length;
    char *out = target;
    for (int32_t k = 0; available - k >= 2; k += 2) {
        const uint32_t unit = bytes[k] | (static_cast<uint32_t>(bytes[k + 1]) << 8);
        if (unit == 0) break;
        // The first unit the local charset cannot hold ends the string.
        if (!unit_to_local(unit, &out)) break;
    }
    *out++ = '\0';
    *length = static_cast<int32_t>(out - target);
}

void host_string_to_windows_unicode(const char *source, uint16_t *target, uint32_t *length) {
    const char *cursor = source;
    uint16_t *out = target;
    while (*cursor != '\0') {
        const char *start = cursor;
        uint32_t count = 0;
        if (!local_char_to_unit(&cursor, out, &count)) break;
        ++out;  // one unit, whatever the count says
        // Never read on past a terminator that a decoder took into a character.
        if (std::memchr(start, 0, static_cast<size_t>(cursor - start))) break;
    }
    *out++ = 0;
    *length = static_cast<uint32_t>(reinterpret_cast<char *>(out) - reinterpret_cast<char *>(target));
}

}  // namespace textconv::local
