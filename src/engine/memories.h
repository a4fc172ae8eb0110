// What the engine remembers per charset: the shapes its tables share.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "frame/units.h"

namespace textconv::engine {

// A memory that belongs to one charset at a time: claiming it for another
// forgets everything (Derived is plain data, all zero when empty).
template <class Derived>
class CharsetOwned {
  public:
    CharsetId owner() const { return owner_; }
    void claim(CharsetId charset) {
        if (owner_ == charset) return;
        std::memset(static_cast<Derived *>(this), 0, sizeof(Derived));
        owner_ = charset;
    }

  private:
    CharsetId owner_;
};

// Two of a memory, for two charsets used in turn (the device's and a
// server's, say); a third takes the one used less lately, which starts
// again for it. Memory has owner() and claim(charset).
template <class Memory>
class LastTwo {
  public:
    Memory &of(CharsetId charset) {
        if (memories_[last_].owner() != charset) {
            last_ ^= 1;
            memories_[last_].claim(charset);
        }
        return memories_[last_];
    }
    // The charset's memory if it has one, taking nothing from another.
    const Memory *find(CharsetId charset) const {
        for (const Memory &m : memories_)
            if (m.owner() == charset) return &m;
        return nullptr;
    }

  private:
    Memory memories_[2];
    unsigned last_ = 0;
};

// Tables kept for the charsets that `has` picks, one each, none for the
// others: how many there are, and the place of one of them.
template <bool (*has)(CharsetId)>
inline constexpr int kPicked = [] {
    int n = 0;
    for (CharsetId c = 0; c < CHARSET_COUNT; ++c) n += has(c);
    return n;
}();

// The places, counted once at compile time: a lookup on every call.
template <bool (*has)(CharsetId)>
inline constexpr auto kPlaces = [] {
    std::array<uint8_t, CHARSET_COUNT> places{};
    for (CharsetId c = 0, place = 0; c < CHARSET_COUNT; place += has(c), ++c) places[c] = place;
    return places;
}();

template <bool (*has)(CharsetId)>
constexpr int place_among(CharsetId charset) {
    return kPlaces<has>[charset];
}

}  // namespace textconv::engine
