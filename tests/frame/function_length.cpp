// Lists the functions longer than a limit in the C++ sources under the given
// directories, and fails when there is one. A function is a brace block
// opened outside any other function whose head (the text since the last
// statement or block) holds a parameter list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Kinds of open brace on the stack: a function body, a brace nested anywhere inside one, or any
// other scope (namespace, class, initializer).
enum class Block { scope, function, inner };

// The line without comments and literals, and whether a block comment runs on.
std::string code_of(const std::string &line, bool &inComment) {
    // String and character literals become a single "0", so braces and semicolons inside them are
    // not counted; for example, f("{") becomes f(0). A backslash skips the next character, and an
    // unclosed literal runs to the end of the line.
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (inComment) {
            if (line.compare(i, 2, "*/") == 0) inComment = false, ++i;
            continue;
        }
        if (line.compare(i, 2, "/*") == 0) {
            inComment = true;
            ++i;
            continue;
        }
        if (line.compare(i, 2, "//") == 0) break;
        const char c = line[i];
        if (c == '"' || c == '\'') {
            for (++i; i < line.size() && line[i] != c; ++i)
                if (line[i] == '\\') ++i;
            out += "0";
            continue;
        }
        out += c;
    }
    return out;
}

bool opens_function(const std::string &head) {
    // "extern 0" matches extern "C" after the literal has been replaced by "0".
    static const std::regex scope(R"(\b(namespace|struct|class|enum|union)\b|extern 0)");
    if (std::regex_search(head, scope)) return false;
    const size_t paren = head.find(')');
    const size_t equals = head.find('=');
    // An '=' before the first '(' (or with no ')' at all) marks an initializer or an assigned
    // lambda, not a function head.
    if (equals != std::string::npos && (paren == std::string::npos || equals < head.find('('))) return false;
    return paren != std::string::npos;
}

int check_file(const std::filesystem::path &path, int limit) {
    std::ifstream in(path);
    std::vector<Block> stack;
    std::string line, head;
    bool inComment = false;
    int number = 0, start = 0, found = 0;
    while (std::getline(in, line)) {
        ++number;
        // Preprocessor lines are skipped so that braces in macros do not count; a '#' inside a
        // running block comment is still scanned as comment.
        if (!inComment && line.find_first_not_of(" \t") != std::string::npos &&
            line[line.find_first_not_of(" \t")] == '#')
            continue;
        for (const char c : code_of(line, inComment)) {
            // The whole stack is searched, so a brace in a local class or lambda inside a function
            // is always inner.
            const bool inFunction = std::find(stack.begin(), stack.end(), Block::function) != stack.end();
            if (c == '{') {
                const Block kind = inFunction             ? Block::inner
                                   : opens_function(head) ? Block::function
                                                          : Block::scope;
                if (kind == Block::function) start = number;
                stack.push_back(kind);
                head.clear();
            } else if (c == '}') {
                // A stray '}' on an empty stack is ignored rather than underflowing.
                if (!stack.empty() && stack.back() == Block::function && number - start + 1 > limit) {
                    std::printf("%s:%d: a function of %d lines\n", path.c_str(), start, number - start + 1);
                    ++found;
                }
                if (!stack.empty()) stack.pop_back();
                head.clear();
            } else if (c == ';') {
                head.clear();
            } else {
                head += c;
            }
        }
        // The space keeps words from separate lines apart in the head.
        head += ' ';
    }
    return found;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: function_length LIMIT DIR...\n");
        return 2;
    }
    // A non-numeric limit reads as 0, which reports every function.
    const int limit = std::atoi(argv[1]);
    int found = 0;
    for (int i = 2; i < argc; ++i)
        for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[i])) {
            const auto ext = entry.path().extension();
            // Only .cpp and .h files are read; the exit status is 1 when any function is too long
            // and 2 on bad usage.
            if (ext == ".cpp" || ext == ".h") found += check_file(entry.path(), limit);
        }
    if (found != 0) std::printf("%d functions longer than %d lines\n", found, limit);
    return found == 0 ? 0 : 1;
}
