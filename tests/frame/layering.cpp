// Checks the library's include graph against its layering: each subsystem
// includes only the subsystems below it, and another subsystem only through
// its face header. Prints every include that breaks it and fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// What each subsystem may include, besides itself.
const std::map<std::string, std::set<std::string>> kBelow = {
    {"frame", {}},
    {"unicode", {"frame"}},
    {"locale", {"frame"}},
    {"japanese", {"frame", "unicode", "locale"}},
    {"engine", {"frame", "unicode", "locale", "japanese"}},
    {"local", {"frame", "unicode", "locale", "japanese", "engine"}},
    {"direction", {"frame", "unicode", "locale", "japanese", "engine"}},
    {"abi", {"frame", "unicode", "locale", "japanese", "engine", "local", "direction"}},
};

// The headers another subsystem may include: its face (the ground, frame,
// has two).
bool is_face(const std::string &subsystem, const std::string &header) {
    if (subsystem == "frame") return header == "registry.h" || header == "units.h";
    return header == subsystem + ".h";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layering SRC_DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::regex include(R"(^\s*#\s*include\s+"([a-z_]+)/([a-z0-9_]+\.h)\")");
    int broken = 0, seen = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string from = entry.path().lexically_relative(root).begin()->string();
        const auto rules = kBelow.find(from);
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include) || m[1] == from) continue;
            ++seen;
            const bool allowed = rules != kBelow.end() && rules->second.count(m[1]) && is_face(m[1], m[2]);
            if (allowed) continue;
            std::printf("%s:%d: includes %s/%s\n", entry.path().c_str(), number, m[1].str().c_str(),
                        m[2].str().c_str());
            ++broken;
        }
    }
    std::printf("%d includes across subsystems, %d against the layering\n", seen, broken);
    return broken == 0 && seen > 0 ? 0 : 1;
}
