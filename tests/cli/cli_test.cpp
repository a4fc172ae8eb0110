// The textconv tool run as a user runs it, with the iconv program as oracle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "textconv.h"

extern char **environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string scratch_dir() {
    static std::string dir = [] {
        std::string pattern = testing::TempDir() + "textconv-cli-XXXXXX";
        char *made = mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::string write_temp(const std::string &name, const std::string &bytes) {
    const std::string path = scratch_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Runs the tool with args, stdin from `input`, extra environment entries
// (NAME=value, or NAME alone to remove it), in directory cwd.
Outcome tool(const std::vector<std::string> &args, const std::string &input = "",
             const std::vector<std::string> &env = {}, const std::string &cwd = "") {
    const std::string in = write_temp("stdin", input), out = scratch_dir() + "/stdout",
                      err = scratch_dir() + "/stderr";
    std::vector<std::string> argStore{TEXTCONV_TOOL};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string &x : env) replaced |= x.substr(0, x.find('=')) == name;
        if (!replaced) envStore.push_back(entry);
    }
    for (const std::string &x : env)
        if (x.find('=') != std::string::npos) envStore.push_back(x);
    std::vector<char *> envp;
    for (std::string &e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char here[4096] = "/";
    if (!getcwd(here, sizeof here)) ADD_FAILURE() << "getcwd";
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) ADD_FAILURE() << "chdir " << cwd;
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    if (!cwd.empty() && chdir(here) != 0) ADD_FAILURE() << "chdir back";
    posix_spawn_file_actions_destroy(&actions);
    Outcome run;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

bool have_iconv() { return std::string(TEXTCONV_ICONV_PROGRAM).find("NOTFOUND") == std::string::npos; }

// The output of a shell pipeline of the iconv program reading `input`.
std::string oracle(const std::string &pipeline, const std::string &input) {
    const std::string path = write_temp("oracle-in", input);
    std::string command = "(" + pipeline + ") < '" + path + "' 2>/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[65536];
    size_t got;
    while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    if (pipe) pclose(pipe);
    return out;
}

std::string sample(const std::string &name) {
    return slurp(std::string(TEXTCONV_SOURCE_DIR) + "/samples/" + name);
}

// Text by lines, for line-by-line comparisons.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// "87 40": bytes as the tool shows them.
std::string hex_of(const std::string &bytes) {
    std::string h = testsupport::hex(bytes);
    if (!h.empty()) h.pop_back();
    return h;
}

#define REQUIRE_ICONV() \
    if (!have_iconv()) GTEST_SKIP() << "no iconv program"

// ---- convert against the iconv program ----

struct Differential {
    const char *name;
    const char *text;     // "samples/NAME" or a corpus file
    const char *prepare;  // iconv pipeline making the input from the text, or ""
    const char *from, *to;
    const char *oracle;  // iconv pipeline the tool's output must equal
};

// Pairs where the library's rules and glibc agree on valid text. glibc's own
// "SJIS" reads 0x5C and 0x7E as yen sign and overline where the library reads
// ASCII, so Shift-JIS goes through glibc's EUC-JP for the oracle.
const Differential kDifferentials[] = {
    {"SampleSjis", "samples/japanese.sjis.txt", "", "sjis", "utf8", "iconv -f SJIS -t UTF-8"},
    {"SampleEucjp", "samples/japanese.eucjp.txt", "", "EUC-JP", "UTF-8", "iconv -f EUC-JP -t UTF-8"},
    {"SampleKoi8r", "samples/russian.koi8r.txt", "", "koi8r", "utf8", "iconv -f KOI8-R -t UTF-8"},
    {"SampleHebrew", "samples/hebrew.iso8859-8.txt", "", "hebrew", "utf8", "iconv -f ISO-8859-8 -t UTF-8"},
    {"SampleServerCp1256", "samples/server.cp1256.txt", "", "cp1256", "utf8", "iconv -f CP1256 -t UTF-8"},
    {"SampleRow13", "samples/row13.sjis.txt", "", "sjis", "utf8", "iconv -f CP932 -t UTF-8"},
    {"SjisToEucjp", "japanese.sjis.txt", "", "sjis", "eucjp", "iconv -f SJIS -t EUC-JP"},
    {"SjisToUtf8", "japanese.sjis.txt", "", "SJIS", "utf8",
     "iconv -f SJIS -t EUC-JP | iconv -f EUC-JP -t UTF-8"},
    {"ServerCp932", "japanese-lipsum.sjis.txt", "", "cp932", "utf8",
     "iconv -f SJIS -t EUC-JP | iconv -f EUC-JP -t UTF-8"},
    {"EucjpToUtf8", "japanese.eucjp.txt", "", "eucjp", "utf8", "iconv -f EUC-JP -t UTF-8"},
    {"EucjpToSjis", "japanese-lipsum.eucjp.txt", "", "eucjp", "sjis", "iconv -f EUC-JP -t SJIS"},
    {"Utf8ToSjis", "japanese.sjis.txt", "iconv -f SJIS -t UTF-8", "utf8", "sjis", "iconv -f UTF-8 -t SJIS"},
    {"Utf8ToEucjp", "japanese.eucjp.txt", "iconv -f EUC-JP -t UTF-8", "utf8", "eucjp",
     "iconv -f UTF-8 -t EUC-JP"},
    {"Koi8rToUtf8", "russian.koi8r.txt", "", "KOI8-R", "utf8", "iconv -f KOI8-R -t UTF-8"},
    {"Utf8ToKoi8r", "russian.koi8r.txt", "iconv -f KOI8-R -t UTF-8", "utf8", "koi8r",
     "iconv -f UTF-8 -t KOI8-R"},
    {"Koi8rToCp1251", "russian-lipsum.koi8r.txt", "", "koi8r", "windows-1251", "iconv -f KOI8-R -t CP1251"},
    {"Latin1ToUtf8", "french.latin1.txt", "", "latin1", "utf8", "iconv -f ISO-8859-1 -t UTF-8"},
    {"ServerCp1252", "french.latin1.txt", "", "cp1252", "utf8", "iconv -f ISO-8859-1 -t UTF-8"},
    {"ServerCp1255", "hebrew-lipsum.utf8.txt", "iconv -c -f UTF-8 -t ISO-8859-8", "cp1255", "utf8",
     "iconv -f ISO-8859-8 -t UTF-8"},
    {"Utf8ToCp1256", "arabic-lipsum.utf8.txt", "iconv -c -f UTF-8 -t CP1256 | iconv -f CP1256 -t UTF-8",
     "utf8", "cp1256", "iconv -f UTF-8 -t CP1256"},
    {"Utf8ToGbk", "chinese-lipsum.utf8.txt", "", "utf8", "gbk", "iconv -f UTF-8 -t GBK"},
    {"Gb18030ToUtf8", "chinese.utf8.txt", "iconv -f UTF-8 -t GB18030", "gb18030", "utf8",
     "iconv -f GB18030 -t UTF-8"},
    {"Utf8ToUtf8", "japanese-lipsum.utf8.txt", "", "utf8", "utf8", "cat"},
    {"Utf8ToUtf16", "english.utf8.txt", "", "utf8", "utf16", "iconv -f UTF-8 -t UTF-16"},
    {"Utf16ToUtf8", "russian-lipsum.utf8.txt", "iconv -f UTF-8 -t UTF-16", "utf16", "utf8",
     "iconv -f UTF-16 -t UTF-8"},
};

void PrintTo(const Differential &d, std::ostream *os) { *os << d.name; }

class CliConvertMatchesIconv : public testing::TestWithParam<Differential> {};

// Whole files as arguments, and standard input in small chunks that cut long
// lines between characters.
TEST_P(CliConvertMatchesIconv, ByteForByte) {
    REQUIRE_ICONV();
    const Differential &c = GetParam();
    std::string text;
    if (std::strncmp(c.text, "samples/", 8) == 0) {
        text = sample(c.text + 8);
    } else {
        auto corpus = testsupport::read_corpus(c.text);
        if (!corpus) GTEST_SKIP() << "no corpora";
        text = *corpus;
    }
    const std::string input = *c.prepare ? oracle(c.prepare, text) : text;
    ASSERT_FALSE(input.empty());
    const std::string expected = oracle(c.oracle, input);
    ASSERT_FALSE(expected.empty());

    Outcome whole = tool({"convert", "-f", c.from, "-t", c.to, write_temp("input", input)});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    EXPECT_TRUE(whole.out == expected)
        << "differs at byte "
        << std::mismatch(whole.out.begin(), whole.out.end(), expected.begin(), expected.end()).first -
               whole.out.begin();
    Outcome chunked = tool({"convert", "--chunk-size", "61", "-f", c.from, "-t", c.to}, input);
    EXPECT_EQ(chunked.status, 0) << chunked.err;
    EXPECT_TRUE(chunked.out == expected) << "chunked output differs";
}

INSTANTIATE_TEST_SUITE_P(Texts, CliConvertMatchesIconv, testing::ValuesIn(kDifferentials),
                         [](const testing::TestParamInfo<Differential> &info) { return info.param.name; });

// A line far longer than a chunk is cut between characters, whatever their
// length in the charset, both when it is read and when it is written.
TEST(CliConvertChunks, LongLinesCutBetweenCharacters) {
    REQUIRE_ICONV();
    std::string text;
    for (int i = 0; i < 40; ++i)
        text +=
            "\xE6\x9D\xB1\xE4\xBA\xAC"
            "a\xE5\xA4\xA7\xE5\xAD\xB8"
            "1 \xE4\xB8\xAD\xE5\x9C\x8B";
    for (const char *charset :
         {"SJIS", "EUC-JP", "GB18030", "GBK", "BIG5", "BIG5HKSCS", "EUC-KR", "UTF-16", "UTF-8"}) {
        const std::string encoded = oracle(std::string("iconv -f UTF-8 -t ") + charset, text);
        ASSERT_FALSE(encoded.empty()) << charset;
        for (const char *chunk : {"16", "17", "23"}) {
            EXPECT_EQ(tool({"convert", "--chunk-size", chunk, "-f", charset, "-t", "utf8"}, encoded).out,
                      text)
                << charset << " read in chunks of " << chunk;
            EXPECT_EQ(tool({"convert", "--chunk-size", chunk, "-f", "utf8", "-t", charset}, text).out,
                      encoded)
                << charset << " written in chunks of " << chunk;
        }
    }
}

// Every KOI8-R byte, both ways.
TEST(CliConvertExhaustive, EveryKoi8rByte) {
    REQUIRE_ICONV();
    std::string koi8r;
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (b != 0x7F) koi8r.push_back(static_cast<char>(b));
        if (b % 16 == 15) koi8r.push_back('\n');
    }
    Outcome decoded = tool({"convert", "-f", "koi8r", "-t", "utf8"}, koi8r);
    EXPECT_EQ(decoded.out, oracle("iconv -f KOI8-R -t UTF-8", koi8r));
    Outcome encoded = tool({"convert", "-f", "utf8", "-t", "koi8r"}, decoded.out);
    EXPECT_EQ(encoded.out, koi8r);
    EXPECT_EQ(decoded.status + encoded.status, 0);
}

// One character per line; where glibc converts a line (through the chain of
// charsets given, in process: one call per line) the tool must agree, and
// every line glibc rejects must come out as a counted substitute (row 13,
// which glibc lacks and the library's table fills, excepted).
void expect_lines_match(const std::string &input, const std::vector<std::string> &args,
                        const std::vector<const char *> &chain, const std::string &substitute,
                        unsigned char row13Lead) {
    std::vector<std::string> withSubstitutes = args;
    withSubstitutes.push_back("--substitute");
    Outcome run = tool(withSubstitutes, input);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto in = lines(input), got = lines(run.out);
    ASSERT_EQ(got.size(), in.size());
    size_t substituted = 0, agreed = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        std::optional<std::string> want = in[i];
        for (size_t k = 0; want && k + 1 < chain.size(); ++k)
            want = testsupport::iconv_convert(chain[k + 1], chain[k], *want);
        if (want) {
            EXPECT_EQ(got[i], *want) << "input " << testsupport::hex(in[i]);
            ++agreed;
        } else {
            if (static_cast<unsigned char>(in[i][0]) != row13Lead) {
                EXPECT_EQ(got[i], substitute) << "input " << testsupport::hex(in[i]);
            }
            substituted += got[i] == substitute;
        }
    }
    EXPECT_GT(agreed, 6000u);
    const std::string report = substituted ? std::to_string(substituted) + " substitute" : "";
    EXPECT_NE(run.err.find(report), std::string::npos) << run.err;
}

TEST(CliConvertExhaustive, EveryShiftJisDoubleByteCode) {
    std::string input;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            input += {static_cast<char>(lead), static_cast<char>(trail), '\n'};
        }
    }
    expect_lines_match(input, {"convert", "-f", "sjis", "-t", "utf8"}, {"SJIS", "EUC-JP", "UTF-8"},
                       "\xEF\xBF\xBF", 0x87);
}

TEST(CliConvertExhaustive, EveryEucjpDoubleByteCode) {
    std::string input;
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            input += {static_cast<char>(lead), static_cast<char>(trail), '\n'};
    expect_lines_match(input, {"convert", "-f", "eucjp", "-t", "utf8"}, {"EUC-JP", "UTF-8"}, "\xEF\xBF\xBF",
                       0xAD);
    expect_lines_match(input, {"convert", "-f", "eucjp", "-t", "sjis"}, {"EUC-JP", "SJIS"}, " ", 0xAD);
}

// ---- substitutes: counted against what the text already held ----

struct Substitution {
    const char *from, *to, *input, *output;
    int count;
};

const Substitution kSubstitutions[] = {
    // The text's own "?" is no substitute; the euro sign is.
    {"utf8", "latin1", "caf\xC3\xA9 \xE2\x82\xAC?\n", "caf\xE9 ??\n", 1},
    // A U+FFFD already in the text is not counted; a bad byte is, once, though
    // it becomes U+FFFD and then "?".
    {"utf8", "utf8", "ok \xEF\xBF\xBD \xFF\n", "ok \xEF\xBF\xBD \xEF\xBF\xBD\n", 1},
    {"utf8", "latin1", "\xFF?\n", "??\n", 1},
    {"utf8", "utf8", "x\xE3\x81", "x\xEF\xBF\xBD", 1},  // cut short at the end of the input
    // Shift-JIS: line ends and tabs kept; a lead byte before a line end and a
    // byte that starts nothing become U+FFFD; an unassigned code U+FFFF.
    {"sjis", "utf8", "A\x88\nB\x80\tC\x85\x40\n", "A\xEF\xBF\xBD\nB\xEF\xBF\xBD\tC\xEF\xBF\xBF\n", 3},
    {"sjis", "eucjp", "\x88 x\n\x82\xA0", "  x\n\xA4\xA2", 1},
    {"eucjp", "utf8", "\xA4\n\xA4\xA2\x80\n", "\xEF\xBF\xBD\n\xE3\x81\x82\xEF\xBF\xBD\n", 2},
    // JIS X 0212 has no Shift-JIS form: a space; the text's own space is not counted.
    {"eucjp", "sjis", "a b\x8F\xB0\xA1\n", "a b \n", 1},
    {"cp1252", "koi8r", "\xE9t\xE9?\n", "?t??\n", 2},
    {"koi8r", "cp1251", "\xC1\x80\n", "\xE0?\n", 1},
    {"latin1", "utf8", "\xE9\n", "\xC3\xA9\n", 0},
};

// Under --substitute the substitutes are written and counted; by default the
// first stops the conversion after the text before it (status 1, the byte
// offset named); -c leaves it out (status 1); -q says nothing.
TEST(CliConvertSubstitutions, WrittenStoppedOrLeftOut) {
    for (const Substitution &s : kSubstitutions) {
        SCOPED_TRACE(testsupport::hex(std::string(s.input)) + " " + s.from + " to " + s.to);
        Outcome substituted = tool({"convert", "--substitute", "-f", s.from, "-t", s.to}, s.input);
        EXPECT_EQ(substituted.status, 0);
        EXPECT_EQ(substituted.out, s.output) << testsupport::hex(substituted.out);
        if (s.count) {
            EXPECT_NE(substituted.err.find(std::to_string(s.count) + " substitute"), std::string::npos)
                << substituted.err;
        } else {
            EXPECT_EQ(substituted.err, "");
        }
        Outcome stopped = tool({"convert", "-f", s.from, "-t", s.to}, s.input);
        EXPECT_EQ(stopped.status, s.count ? 1 : 0);
        EXPECT_EQ(std::string(s.output).compare(0, stopped.out.size(), stopped.out), 0)
            << testsupport::hex(stopped.out);
        if (s.count) {
            EXPECT_NE(stopped.err.find("at byte offset"), std::string::npos) << stopped.err;
        }
        Outcome left = tool({"convert", "-c", "-f", s.from, "-t", s.to}, s.input);
        EXPECT_EQ(left.status, s.count ? 1 : 0);
        EXPECT_EQ(tool({"convert", "-q", "-c", "-f", s.from, "-t", s.to}, s.input).err, "");
        EXPECT_EQ(tool({"convert", "-s", "--substitute", "-f", s.from, "-t", s.to}, s.input).err, "");
    }
}

// The default and -c beside the iconv program doing the same work.
TEST(CliConvertSubstitutions, StopAndLeaveOutAsIconvDoes) {
    REQUIRE_ICONV();
    // A U+FFFD of the text itself is a character like any other; so are a
    // literal "?" and a character beyond U+FFFF.
    const std::string texts[] = {"a\xFF\n", "caf\xC3\xA9 \xE2\x82\xAC!\n", "x\xE6\x97\xA5y\xE2\x82z\n",
                                 "a?b\xEF\xBF\xBD"
                                 "c\xF0\x9F\x98\x80"
                                 "d\xC3\xA9\n"};
    for (const char *target : {"latin1", "koi8r"}) {
        const std::string iconvName = std::string(target) == "latin1" ? "ISO-8859-1" : "KOI8-R";
        for (const std::string &text : texts) {
            SCOPED_TRACE(testsupport::hex(text) + " to " + target);
            Outcome stopped = tool({"convert", "-f", "utf8", "-t", target}, text);
            EXPECT_EQ(stopped.status, 1);
            EXPECT_EQ(stopped.out, oracle("iconv -f UTF-8 -t " + iconvName, text));
            Outcome left = tool({"convert", "-c", "-f", "utf8", "-t", target}, text);
            EXPECT_EQ(left.status, 1);
            EXPECT_EQ(left.out, oracle("iconv -c -f UTF-8 -t " + iconvName, text));
            EXPECT_EQ(tool({"convert", "-f", "utf8", "-t", std::string(target) + "//IGNORE"}, text).out,
                      left.out);
        }
    }
    Outcome bad = tool({"convert", "-f", "utf8", "-t", "latin1"}, "ab\xFF\xC3\xA9\n");
    EXPECT_NE(bad.err.find("standard input: invalid utf8 input at byte offset 2 (FF)"), std::string::npos)
        << bad.err;
    Outcome replacement = tool({"convert", "-f", "utf8", "-t", "latin1"}, "ab\xEF\xBF\xBD\n");
    EXPECT_NE(replacement.err.find("at byte offset 2 (EF BF BD) has no latin1 form"), std::string::npos)
        << replacement.err;
}

// ---- bad input, usage, missing converters ----

TEST(CliConvertErrors, NulByteIsReportedWithItsOffset) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line\n";  // beyond the first chunk
    Outcome late = tool({"convert", "-f", "utf8", "-t", "latin1"}, text + std::string("ab\0c", 4));
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("NUL byte at byte offset 100002"), std::string::npos) << late.err;
    EXPECT_EQ(late.out, text + "ab");  // what came before was converted
    Outcome units = tool({"convert", "-f", "utf16", "-t", "utf8"}, std::string("a\0\0\x4e\0\0", 6));
    EXPECT_EQ(units.status, 1);
    EXPECT_EQ(units.out, "a\xE4\xB8\x80");
    EXPECT_NE(units.err.find("0 unit at byte offset 4"), std::string::npos) << units.err;
}

TEST(CliConvertErrors, FilesNamesAndUsage) {
    Outcome missing = tool({"convert", "-f", "utf8", "-t", "utf8", "/nonexistent/in.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("textconv: cannot open /nonexistent/in.txt"), std::string::npos);
    Outcome unknown = tool({"convert", "-f", "utf8", "-t", "klingon"}, "a");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("klingon"), std::string::npos);
    EXPECT_EQ(tool({"convert", "-f", "cp1253", "-t", "utf8"}, "a").status, 2);  // unknown code page
    EXPECT_EQ(tool({"convert", "-f", "utf8", "-t", "cp932"}, "a").status, 2);  // a code page is a source only
    EXPECT_EQ(tool({"convert", "-t"}, "a").status, 2);
    Outcome unknownCommand = tool({"frobnicate"});
    EXPECT_EQ(unknownCommand.status, 2);
    EXPECT_NE(unknownCommand.err.find("textconv: unknown command 'frobnicate'"), std::string::npos);
    EXPECT_NE(tool({"convert", "-t", "cp437"}, "a").err.find("unknown charset 'cp437'"), std::string::npos);
    // iconv's spellings; both names default to the locale's charset.
    EXPECT_EQ(tool({"convert", "--from-code=ISO-8859-1", "--to-code=UTF-8"}, "\xE9").out, "\xC3\xA9");
    EXPECT_EQ(tool({"convert"}, "x\xC3\xA9", {"LC_ALL=C.UTF-8"}).out, "x\xC3\xA9");
    EXPECT_EQ(tool({"convert", "-l"}).out, tool({"list"}).out);
    // Ids, case and "local" name charsets too.
    Outcome ids = tool({"convert", "-f", "1", "-t", "Utf-8"}, "\xE9");
    EXPECT_EQ(ids.out, "\xC3\xA9");
    EXPECT_EQ(tool({"convert", "-f", "local", "-t", "utf8"}, "x", {"LC_ALL=C.UTF-8"}).out, "x");
    // Several files in a row, and -o.
    const std::string a = write_temp("a.txt", "\xE9\n"), b = write_temp("b.txt", "\xFC\n"),
                      o = scratch_dir() + "/out.txt";
    EXPECT_EQ(tool({"convert", "-f", "latin1", "-t", "utf8", "-o", o, a, b}).status, 0);
    EXPECT_EQ(slurp(o), "\xC3\xA9\n\xC3\xBC\n");
    // A missing input is reported and left out, the others converted (as
    // iconv does); an output whose inputs all fail to open is left alone.
    Outcome partly = tool({"convert", "-f", "latin1", "-t", "utf8", "-o", o, "/nonexistent/x", b});
    EXPECT_EQ(partly.status, 1);
    EXPECT_EQ(slurp(o), "\xC3\xBC\n");
    EXPECT_EQ(tool({"convert", "-f", "latin1", "-t", "utf8", "-o", o, "/nonexistent/x"}).status, 1);
    EXPECT_EQ(slurp(o), "\xC3\xBC\n");
}

// UTF-16 in every byte order: a source's mark is read per file, a "utf16"
// target has one mark, UTF-16LE/BE none unless asked; the same beside iconv.
TEST(CliConvertUtf16, MarksAndByteOrders) {
    const std::string le = write_temp("le.bin", std::string("\xFF\xFE"
                                                            "a\0",
                                                            4)),
                      be = write_temp("be.bin", std::string("\xFE\xFF\0b", 4));
    EXPECT_EQ(tool({"convert", "-f", "utf16", "-t", "utf8", le, be}).out, "ab");
    EXPECT_EQ(tool({"convert", "-f", "utf16", "-t", "utf16"}, std::string("\xFF\xFE"
                                                                          "a\0",
                                                                          4))
                  .out,
              std::string("\xFF\xFE"
                          "a\0",
                          4));
    EXPECT_EQ(tool({"convert", "-f", "utf8", "-t", "utf-16le"}, "h\xC3\xA9").out,
              std::string("h\0\xE9\0", 4));
    EXPECT_EQ(tool({"convert", "-f", "utf8", "-t", "utf-16be"}, "h").out, std::string("\0h", 2));
    EXPECT_EQ(tool({"convert", "--add-signature", "-f", "utf8", "-t", "utf-16be"}, "h").out,
              std::string("\xFE\xFF\0h", 4));
    EXPECT_EQ(tool({"convert", "--remove-signature", "-f", "utf8", "-t", "utf16"}, "h").out,
              std::string("h\0", 2));
    EXPECT_EQ(tool({"convert", "-f", "utf-16be", "-t", "utf8"}, std::string("\0h\0i", 4)).out, "hi");
    if (!have_iconv()) return;
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80\n";
    for (const char *order : {"UTF-16LE", "UTF-16BE", "UTF-16"}) {
        const std::string encoded = oracle(std::string("iconv -f UTF-8 -t ") + order, text);
        EXPECT_EQ(tool({"convert", "-f", "utf8", "-t", order}, text).out, encoded) << order;
        EXPECT_EQ(tool({"convert", "-f", order, "-t", "utf8"}, encoded).out, text) << order;
    }
}

// Identity conversions are the identity on valid text, and the tool's
// Shift-JIS is what 'textconv jis' says, row 13 included.
TEST(CliConvertUtf16, IdentityAndRow13) {
    const std::string sjis =
        "\x87\x40\x82\xA0"
        "abc\n";
    EXPECT_EQ(tool({"convert", "-f", "sjis", "-t", "sjis"}, sjis).out, sjis);
    EXPECT_EQ(tool({"convert", "-f", "utf8", "-t", "sjis"}, "\xE2\x91\xA0").out, "\x87\x40");
    EXPECT_EQ(tool({"convert", "-f", "cp932", "-t", "utf8"}, "\x87\x40").out, "\xE2\x91\xA0");
    EXPECT_EQ(tool({"convert", "-f", "eucjp", "-t", "eucjp"}, "\xAD\xA1\xA4\xA2\n").out,
              "\xAD\xA1\xA4\xA2\n");
}

// A Shift-JIS byte sequence has one reading whatever the target and the
// spelling of the name: the library's, which 'textconv jis' shows (5C is a
// backslash, 7E a tilde). A server code page goes to UTF-16 in every order.
TEST(CliConvertJapanese, OneReadingForEveryTarget) {
    const std::string sjis = "\x5C\x7E\x87\x40\xB1\x82\xA0\n";
    const std::string utf8 = "\\~\xE2\x91\xA0\xEF\xBD\xB1\xE3\x81\x82\n";
    EXPECT_NE(tool({"jis", "0x5c"}).out.find("U+005C"), std::string::npos);
    for (const char *from : {"sjis", "shift_jis", "SJIS"})
        for (const char *to : {"utf8", "utf16", "utf16le", "utf16be", "eucjp", "sjis"}) {
            const Outcome there = tool({"convert", "-f", from, "-t", to}, sjis);
            ASSERT_EQ(there.status, 0) << from << " to " << to << ": " << there.err;
            EXPECT_EQ(tool({"convert", "-f", to, "-t", "utf8"}, there.out).out, utf8) << from << " to " << to;
        }
    EXPECT_EQ(tool({"convert", "-f", "cp932", "-t", "utf16le"}, "\x87\x40").out, std::string("\x60\x24", 2));
    EXPECT_EQ(tool({"convert", "-f", "cp1251", "-t", "utf16be"}, "\xC0").out, std::string("\x04\x10", 2));
}

// The environment of a tool run on a system without a KOI8-R converter.
const std::vector<std::string> kNoKoi8r = {"LD_PRELOAD=" TEXTCONV_MISSING_CONVERTER_SHIM,
                                           "TEXTCONV_TEST_MISSING_CONVERTER=KOI8-R",
                                           "ASAN_OPTIONS=verify_asan_link_order=0"};

TEST(CliConvertErrors, MissingConverterStopsOrContinues) {
    Outcome stopped = tool({"convert", "-f", "utf8", "-t", "koi8r"}, "ab\xC3\xA9\n", kNoKoi8r);
    EXPECT_EQ(stopped.status, 3);
    EXPECT_NE(stopped.err.find("KOI8-R"), std::string::npos) << stopped.err;
    EXPECT_EQ(stopped.out, "");
    Outcome going = tool({"convert", "--continue", "--substitute", "-f", "utf8", "-t", "koi8r"},
                         "ab\xC3\xA9\n", kNoKoi8r);
    EXPECT_EQ(going.status, 0);
    EXPECT_EQ(going.out, "ab?\n");
    EXPECT_NE(going.err.find("1 substitute"), std::string::npos) << going.err;
    Outcome halted = tool({"convert", "--continue", "-f", "utf8", "-t", "koi8r"}, "ab\xC3\xA9\n", kNoKoi8r);
    EXPECT_EQ(halted.status, 1);
    EXPECT_EQ(halted.out, "ab");
}

// On a terminal the reference host asks; "n" stops with status 3, "y" goes on.
TEST(CliConvertErrors, MissingConverterPromptOnATerminal) {
    REQUIRE_ICONV();
    if (oracle("command -v script", "").empty()) GTEST_SKIP() << "no script program to make a terminal";
    const std::string input = write_temp("prompt.txt", "ab\n");
    std::string env;
    for (const std::string &entry : kNoKoi8r) env += entry + " ";
    for (const char *answer : {"n", "y"}) {
        const std::string command = std::string("printf '") + answer + "\\n' | script -qec 'env " + env +
                                    TEXTCONV_TOOL + " convert -f utf8 -t koi8r " + input +
                                    "; echo status=$?' /dev/null";
        const std::string shown = oracle(command, "");
        EXPECT_NE(shown.find("Continue without it?"), std::string::npos) << shown;
        EXPECT_NE(shown.find(*answer == 'n' ? "status=3" : "status=0"), std::string::npos) << shown;
    }
}

// The bar shows on a terminal only: with rate and time left for a file,
// bytes for standard input, and cleared at the end.
TEST(CliConvertProgress, OnlyOnATerminal) {
    const std::string big = write_temp("big.txt", std::string(300000, 'x'));
    Outcome piped = tool({"convert", "--progress", "-f", "latin1", "-t", "utf8", big});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out.size(), 300000u);
    EXPECT_EQ(piped.err, "");
    if (oracle("command -v script", "").empty()) GTEST_SKIP() << "no script program to make a terminal";
    const std::string shown =
        oracle(std::string("script -qec '") + TEXTCONV_TOOL + " convert --progress -f latin1 -t utf8 " + big +
                   " >/dev/null' /dev/null",
               "");
    EXPECT_NE(shown.find("MiB/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\033[K"), std::string::npos);
    const std::string stdinShown = oracle(std::string("script -qec 'cat ") + big + " | " + TEXTCONV_TOOL +
                                              " convert --progress -f latin1 -t utf8 >/dev/null' /dev/null",
                                          "");
    EXPECT_NE(stdinShown.find(" MiB "), std::string::npos) << stdinShown;
}

// ---- the other commands ----

TEST(CliCommands, HelpAndVersion) {
    Outcome help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *command : {"convert", "list", "locale", "escape", "equal", "jis", "demo"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
        Outcome sub = tool({command, "--help"});
        EXPECT_EQ(sub.status, 0) << command;
        EXPECT_NE(sub.out.find("Usage"), std::string::npos) << command;
    }
    Outcome version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("textconv ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.find(version_info), std::string::npos);
}

// Every charset listed, and its converter columns tell what the iconv program
// can do on this system.
TEST(CliCommands, ListAgreesWithThePlatform) {
    REQUIRE_ICONV();
    Outcome run = tool({"list"});
    ASSERT_EQ(run.status, 0);
    const auto rows = lines(run.out);
    for (CharsetId id = 1; id < CHARSET_COUNT; ++id) {
        const std::string name = charsetConversion[id].iconvName;
        std::istringstream row(rows.at(id + 1));
        std::string rid, symbol, iconvName, bits, decodes, encodes;
        row >> rid >> symbol >> iconvName >> bits >> decodes >> encodes;
        EXPECT_EQ(rid, std::to_string(id));
        EXPECT_EQ(iconvName, name);
        const bool platform = !oracle("iconv -f " + name + " -t UTF-16 && echo yes", "").empty();
        EXPECT_EQ(decodes, platform ? "yes" : "no") << name;
        // Every registered charset works from the tool: the UTF-16 byte
        // orders are the tool's own, whatever names this system has.
        const std::string a = id == CHARSET_UTF16BE                          ? std::string("\0a", 2)
                              : id == CHARSET_UTF16 || id == CHARSET_UTF16LE ? std::string("a\0", 2)
                                                                             : "a";
        EXPECT_EQ(tool({"convert", "-f", std::to_string(id), "-t", "utf8"}, a).status, 0) << name;
        EXPECT_EQ(tool({"convert", "-f", "utf8", "-t", std::to_string(id)}, "a").status, 0) << name;
    }
}

TEST(CliCommands, LocaleTellsHowItDecided) {
    Outcome c = tool({"locale"}, "", {"LANG", "LC_ALL=C", "LC_CTYPE"});
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.out.find("local encoding:   1 ISO-8859-1"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("'languages' table"), std::string::npos);
    Outcome utf8 = tool({"locale", "--utf8-rewrite"}, "", {"LANG", "LC_ALL=C.utf8"});
    EXPECT_NE(utf8.out.find("local encoding:   4 UTF-8"), std::string::npos) << utf8.out;
    EXPECT_NE(utf8.out.find("LC_ALL=\"C.UTF-8\""), std::string::npos) << utf8.out;
    EXPECT_EQ(tool({"locale"}, "", {"LANG", "LC_ALL=C.utf8"}).out.find("after rewrite"), std::string::npos);
}

TEST(CliCommands, EscapeMarksRuns) {
    Outcome hebrew = tool({"escape", "-f", "iso8859-8", "-i",
                           std::string(TEXTCONV_SOURCE_DIR) + "/samples/hebrew.iso8859-8.txt"});
    EXPECT_EQ(hebrew.status, 0);
    const std::string text = sample("hebrew.iso8859-8.txt");
    const size_t comma = text.find(',');
    EXPECT_EQ(hebrew.out, "%r" + text.substr(0, comma) + "%l" + text.substr(comma));
    EXPECT_EQ(tool({"escape", "50% off"}).out, "%l50%% off\n");
    EXPECT_EQ(tool({"escape", "-i", "-"}, "?!\nab\n").out, "?!\n%lab\n");
    EXPECT_EQ(tool({"escape", "-i", "-"}, std::string("a\0b", 3)).status, 4);
    EXPECT_EQ(tool({"escape"}).status, 2);
}

TEST(CliCommands, EqualExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"abc", "abc"}, 0},
        {{"abc", "ABC"}, 1},
        {{"-i", "abc", "ABC"}, 0},
        {{"abc", "abcd"}, 1},
        {{"", ""}, 0},
        {{"--first", "latin1", "caf\xE9", "caf\xC3\xA9"}, 0},
        {{"--first", "sjis", "--second", "eucjp", "\x82\xA0", "\xA4\xA2"}, 0},
        {{"--first", "koi8r", "\xC1", "\xD0\xB0"}, 0},
        {{"--first", "koi8r", "\xC1", "a"}, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"equal"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = tool(args, "", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(run.status, c.status) << testsupport::hex(c.args.back()) << run.err;
    }
    EXPECT_EQ(tool({"equal", "a"}).status, 2);
}

// Every way of naming a character shows the same forms, and the forms agree
// with the iconv program.
TEST(CliCommands, JisFormsAgree) {
    REQUIRE_ICONV();
    const std::string utf8 =
        "\xE9\xA7\x85\xE3\x81\xAE\xEF\xBD\xB6\xE2\x91\xA0";  // three JIS kinds and row 13
    for (size_t at = 0; at < utf8.size();) {
        const size_t len = (static_cast<unsigned char>(utf8[at]) >= 0xE0) ? 3 : 2;
        const std::string ch = utf8.substr(at, len);
        at += len;
        Outcome byChar = tool({"jis", ch});
        ASSERT_EQ(byChar.status, 0) << byChar.err;
        const auto field = [&](const std::string &key) {
            for (const std::string &line : lines(byChar.out))
                if (line.rfind(key, 0) == 0) return line.substr(12);
            return std::string();
        };
        const std::string sjis = field("Shift-JIS"), euc = field("EUC-JP"), unit = field("UTF-16");
        const std::string oracleCodePage = ch == "\xE2\x91\xA0" ? "CP932" : "SJIS";
        EXPECT_EQ(sjis, hex_of(oracle("iconv -f UTF-8 -t " + oracleCodePage, ch)));
        if (ch != "\xE2\x91\xA0") {
            EXPECT_EQ(euc, hex_of(oracle("iconv -f UTF-8 -t EUC-JP", ch)));
        }
        std::string sjisHex = sjis, eucHex = euc;
        sjisHex.erase(std::remove(sjisHex.begin(), sjisHex.end(), ' '), sjisHex.end());
        eucHex.erase(std::remove(eucHex.begin(), eucHex.end(), ' '), eucHex.end());
        for (const std::string &form : {unit, "0x" + sjisHex, "eucjp:" + eucHex}) {
            Outcome other = tool({"jis", form});
            EXPECT_EQ(other.out, byChar.out) << form;
        }
    }
    EXPECT_EQ(tool({"jis", "13-1"}).out, tool({"jis", "U+2460"}).out);
    EXPECT_EQ(tool({"jis", "13-93"}).status, 4);  // an empty cell of row 13
    EXPECT_EQ(tool({"jis", "0x8"}).status, 2);
}

TEST(CliCommands, DemoRunsFromAnywhere) {
    REQUIRE_ICONV();
    Outcome demo = tool({}, "", {"TEXTCONV_SAMPLES=/nonexistent"}, "/");
    EXPECT_EQ(demo.status, 0) << demo.out << demo.err;
    const std::string firstLine = lines(oracle("iconv -f SJIS -t UTF-8", sample("japanese.sjis.txt")))[0];
    EXPECT_NE(demo.out.find(firstLine), std::string::npos);
    EXPECT_EQ(demo.out.find("FAILED"), std::string::npos);
    EXPECT_EQ(tool({"demo", "--samples", "/nonexistent"}).status, 4);
}

}  // namespace
