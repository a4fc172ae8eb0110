// Japanese test helpers: strings ending at an unreadable page, corpus
// pieces.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace jptest {

// A copy of text whose terminator is the last byte before a PROT_NONE page.
class Guarded {
  public:
    explicit Guarded(const std::string &text) {
        const size_t page = sysconf(_SC_PAGESIZE);
        size_ = (text.size() + page) / page * page + page;
        base_ = static_cast<char *>(
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + size_ - page, page, PROT_NONE);
        str_ = base_ + size_ - page - text.size() - 1;
        std::memcpy(str_, text.c_str(), text.size() + 1);
    }
    ~Guarded() { munmap(base_, size_); }
    const char *c_str() const { return str_; }

  private:
    char *base_, *str_;
    size_t size_;
};

// The pieces of text between control characters (invalid in Shift-JIS here).
inline std::vector<std::string> split_on_controls(const std::string &text) {
    std::vector<std::string> pieces(1);
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F)
            pieces.back() += static_cast<char>(c);
        else if (!pieces.back().empty())
            pieces.emplace_back();
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

}  // namespace jptest
