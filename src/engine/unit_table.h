// What the open converter of a single-byte charset made of each UTF-16 unit
// seen so far: its byte, or no byte. Units below 0x800 (Latin, Greek,
// Cyrillic, Hebrew, Arabic) have a slot each; the others share a small
// direct-mapped cache, where a unit with a byte that finds its slot taken is
// asked again (a bitmap keeps every unit without a byte).
// For the vector kernels, the bytes of the ASCII units and of one page of
// 128 units where the charset's letters lie are also kept as a flat table,
// and the units without a byte as a bitmap. Static storage, 14.3 KiB;
// nothing is allocated.
#pragma once

#include <cstdint>
#include <cstring>

#include "frame/units.h"
#include "textconv.h"
#include "unicode/unicode.h"

namespace textconv {

class UnitByteTable {
  public:
    static constexpr int kUnknown = -1;
    static constexpr int kNoByte = 256;

    // Forgets everything unless the table already holds `charset`'s units.
    void claim(CharsetId charset) {
        if (owner_ == charset) return;
        std::memset(this, 0, sizeof *this);
        owner_ = charset;
        pageBase_ = kCharsetTraits[charset].letterPage;
    }

    // The byte for `unit`, kNoByte, or kUnknown.
    int find(uint16_t unit) const {
        if (unit < kDirect) return decode(direct_[unit]);
        const auto inPage = static_cast<uint16_t>(unit - pageBase_);
        if (inPage < 0x80 && flat_[0x80 + inPage] != 0) return flat_[0x80 + inPage];  // a page beyond 0x800
        const Slot &s = cached_[slot_of(unit)];
        if (s.unit == unit) return decode(s.entry);
        return noByte_[unit / 32] >> (unit % 32) & 1 ? kNoByte : kUnknown;  // evicted, or never cached
    }

    void record(uint16_t unit, int byteOrNone) {
        const uint8_t flat = byteOrNone == kNoByte ? 0 : static_cast<uint8_t>(byteOrNone);
        const auto inPage = static_cast<uint16_t>(unit - pageBase_);
        if (inPage < 0x80) flat_[0x80 + inPage] = flat;
        if (unit < 0x80) {
            flat_[unit] = flat;
            const auto bit = static_cast<uint8_t>(1u << (unit >> 4));
            asciiRows_[unit & 0x0F] = static_cast<uint8_t>(
                byteOrNone == unit ? asciiRows_[unit & 0x0F] | bit : asciiRows_[unit & 0x0F] & ~bit);
        }
        const uint32_t bit = 1u << (unit % 32);
        noByte_[unit / 32] = byteOrNone == kNoByte ? noByte_[unit / 32] | bit : noByte_[unit / 32] & ~bit;
        const uint16_t entry = byteOrNone == kNoByte ? kNone : static_cast<uint16_t>(kByte | byteOrNone);
        if (unit < kDirect)
            direct_[unit] = entry;
        else
            cached_[slot_of(unit)] = {unit, entry};
    }

    // The byte of a unit below 0x800 known to have one, else -1: the short
    // road for running text.
    int known_direct_byte(uint16_t unit) const {
        const uint16_t entry = direct_[unit & (kDirect - 1)];
        return unit < kDirect && (entry & kByte) ? (entry & 0xFF) : -1;
    }

    uint16_t page_base() const { return pageBase_; }
    // All of it for known_units; with the units without a byte when those
    // are to become "?".
    KnownUnitTable for_kernels(bool withNoByte) const {
        return {flat_, asciiRows_, pageBase_, withNoByte ? noByte_ : nullptr};
    }
    CharsetId owner() const { return owner_; }
    // Whether the converter was found to give the units of the direct road
    // their bytes: not asked yet, yes or no; kept until the table starts
    // again.
    enum class DirectRoad : uint8_t { unasked, holds, fails };
    DirectRoad direct_road() const { return directRoad_; }
    void set_direct_road(DirectRoad answer) { directRoad_ = answer; }

  private:
    static constexpr unsigned kDirect = 0x800;
    static constexpr unsigned kSlots = 512;
    static constexpr uint16_t kByte = 0x100;
    static constexpr uint16_t kNone = 0x200;
    struct Slot {
        uint16_t unit;
        uint16_t entry;  // 0 while empty
    };

    static int decode(uint16_t entry) {
        if (entry & kByte) return entry & 0xFF;
        return entry == kNone ? kNoByte : kUnknown;
    }
    static unsigned slot_of(uint16_t unit) { return ((unit * 40503u) >> 7) & (kSlots - 1); }

    CharsetId owner_;
    uint16_t pageBase_;
    DirectRoad directRoad_;
    uint8_t asciiRows_[16];
    uint8_t flat_[256];
    uint16_t direct_[kDirect];
    Slot cached_[kSlots];
    uint32_t noByte_[0x10000 / 32];
};

}  // namespace textconv
