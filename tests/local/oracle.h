// glibc iconv as the oracle for the local charset, with text from the corpora.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace localtest {

// One unit at a time to a charset through one glibc descriptor, answers kept.
// For EUC-JP and Shift-JIS, a NEC row-13 character that glibc lacks is
// expected in its row-13 code from the library's table.
class UnitOracle {
  public:
    explicit UnitOracle(const char *charset)
        : glibc_(charset, "UTF-16LE"), row13Lead_(testsupport::row13_lead(charset)) {}
    bool ok() const { return glibc_.ok(); }
    // The bytes of one unit, or nullopt when the charset has no such character.
    std::optional<std::string> bytes(char16_t unit) {
        auto it = cache_.find(unit);
        if (it != cache_.end()) return it->second;
        std::optional<std::string> r = glibc_(testsupport::bytes_of(std::u16string(1, unit)));
        if (!r && row13Lead_) r = testsupport::row13_code(row13Lead_, unit);
        cache_.emplace(unit, r);
        return r;
    }

  private:
    testsupport::Iconv glibc_;
    uint8_t row13Lead_;
    std::map<char16_t, std::optional<std::string>> cache_;
};

// Lines of every UTF-8 corpus (at most perFile of each, no empty ones).
inline std::vector<std::string> utf8_lines(size_t perFile) {
    std::vector<std::string> lines;
    for (const std::string &name : testsupport::corpus_files(".utf8.txt")) {
        const std::string text = testsupport::read_corpus(name).value_or("");
        for (size_t start = 0, end, taken = 0; start < text.size() && taken < perFile; start = end + 1) {
            end = std::min(text.find('\n', start), text.size());
            if (end > start) lines.push_back(text.substr(start, end - start)), ++taken;
        }
    }
    return lines;
}

}  // namespace localtest
