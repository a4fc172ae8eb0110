/*
 * Finds the corpus folder, reads its files and lists them by suffix, and makes seeded random UTF-8
 * text and hex dumps for failure messages. Both corpus readers go through corpora_dir, so a
 * missing folder gives nullopt or an empty list rather than an error.
 */
#include "test_support.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

std::string corpora_dir() {
    const char *env = std::getenv("TEXTCONV_CORPORA");
    // The environment variable, when set, overrides the built-in folder.
    std::string dir = env ? env : TEXTCONV_CORPORA_DIR;
    struct stat st {};
    // A path that is missing or not a folder yields "", which callers take as no corpora.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return dir;
}

std::optional<std::string> read_corpus(const std::string &name) {
    std::string dir = corpora_dir();
    if (dir.empty()) return std::nullopt;
    std::ifstream in(dir + "/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> corpus_files(const std::string &suffix) {
    std::vector<std::string> names;
    std::string dir = corpora_dir();
    if (dir.empty()) return names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // The name must be strictly longer than suffix, so a file named just the suffix is
            // skipped.
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    // readdir order is unspecified; sorting keeps the file order the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string random_utf8(uint32_t seed, size_t characters) {
    std::mt19937 rng(seed);
    std::string out;
    for (size_t i = 0; i < characters; ++i) {
        uint32_t cp;
        // Each of the four UTF-8 lengths is equally likely, whatever its share of code points.
        switch (rng() % 4) {
            case 0:
                // 1 to 0x7F, so NUL never appears.
                cp = 1 + rng() % 0x7F;
                break;
            case 1:
                cp = 0x80 + rng() % (0x800 - 0x80);
                break;
            case 2:
                // Redraws until the value falls outside the surrogates D800 to DFFF.
                do cp = 0x800 + rng() % (0x10000 - 0x800);
                while (cp >= 0xD800 && cp <= 0xDFFF);
                break;
            default:
                cp = 0x10000 + rng() % (0x110000 - 0x10000);
                break;
        }
        append_utf8(out, cp);
    }
    return out;
}

std::string hex(const std::string &bytes) {
    std::string s;
    // Two digits, a space and the terminator.
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    return s;
}

std::string hex(const std::u16string &units) {
    std::string s;
    char buf[6];
    for (char16_t u : units) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
        s += buf;
    }
    return s;
}

}  // namespace testsupport
