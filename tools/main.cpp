// textconv: the library's conversions from a shell.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "tool.h"

#ifndef TEXTCONV_TOOL_VERSION
// Shown by --version when the build gives no version.
#define TEXTCONV_TOOL_VERSION "unknown"
#endif

namespace {

const char *const kExitCodes =
    "Exit status: 0 done (equal: equivalent); 1 input not converted (invalid, a character the\n"
    "target lacks, a NUL, an input that does not open, or input left out by -c), or not equivalent;\n"
    "2 bad command line or unknown charset; 3 a converter this system lacks (see --continue);\n"
    "4 a file that cannot be read or written, or an invalid code or text argument.\n"
    "Run without a command for the demo. See textconv(1).";

using namespace tool;

// The commands, their options and what the command line chose.
struct Commands {
    // Set by the top-level --continue flag.
    bool keepGoing = false;
    ConvertOptions convert;
    bool listCharsets = false;
    bool rewrite = false;
    EscapeOptions escape;
    EqualOptions equal;
    std::string code;
    std::string samples;
    // Filled in by the add_ functions; demo and run_chosen dereference them, so every add_ call
    // must come before either.
    CLI::App *convertCmd = nullptr, *listCmd = nullptr, *localeCmd = nullptr, *escapeCmd = nullptr,
             *equalCmd = nullptr, *jisCmd = nullptr, *demoCmd = nullptr;

    // A parsed subcommand converts to true, so this holds both for "demo" and for no command at
    // all.
    bool demo() const {
        return !*convertCmd && !*listCmd && !*localeCmd && !*escapeCmd && !*equalCmd && !*jisCmd;
    }
};

void add_convert(CLI::App &app, Commands &c) {
    c.convertCmd = app.add_subcommand("convert", "Convert text from one charset to another");
    c.convertCmd->footer(
        "FROM and TO: an iconv name, id or alias from 'textconv list' (case does not matter), or 'local'\n"
        "(the default, the charset of the locale); FROM may also be cpN, text in server code page N\n"
        "(874 932 936 949 950 1250 1251 1252 1255 1256). TO may end in //IGNORE (as -c) or //TRANSLIT\n"
        "(as --substitute: the library writes ?, U+FFFD, spaces or U+FFFF; it has no transliteration).\n"
        "Input that cannot be converted stops the conversion (status 1) after the text before it is\n"
        "written, with the file, byte offset and bytes; a UTF-16 input's own mark gives its byte order.");
    c.convertCmd->add_option("-f,--from,--from-code", c.convert.from, "Charset of the input (default: local)")
        ->type_name("CHARSET");
    c.convertCmd->add_option("-t,--to,--to-code", c.convert.to, "Charset of the output (default: local)")
        ->type_name("CHARSET");
    c.convertCmd->add_option("-o,--output", c.convert.output, "Write here instead of standard output")
        ->type_name("FILE");
    // -c, --substitute and --strict each set the same onError field; --strict restates the default
    // Stop.
    c.convertCmd->add_flag_function(
        "-c", [&](int64_t) { c.convert.onError = OnError::Skip; },
        "Leave out what cannot be converted (exit status 1 when anything was left out)");
    c.convertCmd->add_flag_function(
        "--substitute", [&](int64_t) { c.convert.onError = OnError::Substitute; },
        "Write the library's substitutes for what cannot be converted, and count them");
    c.convertCmd->add_flag_function(
        "--strict", [&](int64_t) { c.convert.onError = OnError::Stop; },
        "Stop at the first thing that cannot be converted (the default)");
    c.convertCmd->add_flag("-q,--quiet,-s,--silent", c.convert.quiet,
                           "Do not report substitutes or what was left out");
    c.convertCmd->add_flag_function(
        "--add-signature", [&](int64_t) { c.convert.signature = Signature::Add; },
        "Begin a UTF-16 output with a byte-order mark (utf16 has one by default, UTF-16LE/BE none)");
    c.convertCmd->add_flag_function(
        "--remove-signature", [&](int64_t) { c.convert.signature = Signature::Remove; },
        "Write a UTF-16 output without a byte-order mark");
    // Under convert, -l sends the run to run_list instead of converting (see run_chosen).
    c.convertCmd->add_flag("-l,--list", c.listCharsets, "List the charsets (as 'textconv list') and exit");
    c.convertCmd->add_flag_function(
        "--progress", [&](int64_t) { c.convert.progress = 1; },
        "Show a progress bar on stderr (by default shown for files of 8 MiB or more when stderr is a "
        "terminal)");
    c.convertCmd->add_flag_function(
        "--no-progress", [&](int64_t) { c.convert.progress = 0; }, "Never show the progress bar");
    // Accepted range is 16 bytes to 1 GiB.
    c.convertCmd->add_option("--chunk-size", c.convert.chunkSize, "Bytes converted at a time (default 65536)")
        ->check(CLI::Range(size_t{16}, size_t{1} << 30));
    c.convertCmd->add_option("FILE", c.convert.inputs, "Input files (default: standard input)")
        ->type_name("FILE");
}

void add_list_and_locale(CLI::App &app, Commands &c) {
    c.listCmd = app.add_subcommand("list", "List the registered charsets and this system's converters");

    c.localeCmd = app.add_subcommand("locale", "Show the local encoding and how it was decided");
    c.localeCmd->add_flag("--utf8-rewrite", c.rewrite,
                          "Switch on the library's \".UTF8\" locale rewrite before the detection");
}

void add_escape(CLI::App &app, Commands &c) {
    c.escapeCmd = app.add_subcommand("escape", "Mark right-to-left and left-to-right runs with %r and %l");
    c.escapeCmd->footer(
        "The output is in the same charset as the input; a literal % is doubled. Each line is\n"
        "escaped on its own.");
    c.escapeCmd->add_option("-f,--from", c.escape.charset, "Charset of the text (default utf8)")
        ->type_name("CHARSET");
    c.escapeCmd
        ->add_option("-i,--input", c.escape.inputFile, "Read the text from this file ('-': standard input)")
        ->type_name("FILE");
    c.escapeCmd->add_option("TEXT", c.escape.text, "The text")->type_name("TEXT");
}

void add_equal(CLI::App &app, Commands &c) {
    c.equalCmd = app.add_subcommand("equal", "Tell whether two strings hold the same text (exit 0 or 1)");
    c.equalCmd->footer("ENC: utf8, local, or another charset (read into UTF-8 through the library first).");
    c.equalCmd->add_flag("-i,--ignore-case", c.equal.ignoreCase,
                         "Ignore the case of letters up to U+00FF, as the current locale folds them");
    c.equalCmd->add_option("--first", c.equal.first, "Encoding of A (default utf8)")->type_name("ENC");
    c.equalCmd->add_option("--second", c.equal.second, "Encoding of B (default utf8)")->type_name("ENC");
    c.equalCmd->add_option("A", c.equal.a, "First string")->required()->type_name("STRING");
    c.equalCmd->add_option("B", c.equal.b, "Second string")->required()->type_name("STRING");
}

void add_jis_and_demo(CLI::App &app, Commands &c) {
    c.jisCmd = app.add_subcommand("jis", "Show one Japanese character in every form");
    c.jisCmd->footer(
        std::string(jis_syntax()) +
        "\nExamples: textconv jis 0x8740; textconv jis 13-1; textconv jis U+2460; textconv jis eucjp:ADA1");
    c.jisCmd->add_option("CODE", c.code, "The character")->required()->type_name("CODE");

    c.demoCmd =
        app.add_subcommand("demo", "A short tour of the library over the bundled samples (the default)");
    // Left empty, find_samples searches its usual places.
    c.demoCmd->add_option("--samples", c.samples, "Folder of the sample texts")->type_name("DIR");
}

// Parses the command line; returns the exit status when there is nothing
// more to do (help, version, or a usage error), else -1.
int parse(CLI::App &app, int argc, char **argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError &e) {
        // A first word that is no command is an unknown command.
        const bool command = argc > 1 && argv[1][0] != '-' && !app.get_subcommands().size();
        std::fprintf(stderr, "textconv: %s\nTry 'textconv --help'.\n",
                     command ? (std::string("unknown command '") + argv[1] + "'").c_str() : e.what());
        return kExitUsage;
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "textconv: %s\nTry 'textconv --help'.\n", e.what());
        return kExitUsage;
    }
    // -1 means parsing succeeded and main goes on to run the chosen command.
    return -1;
}

int run_chosen(Commands &c, const MissingConverterPolicy &policy) {
    // convert with -l lists the charsets instead of converting.
    if (*c.convertCmd) return c.listCharsets ? run_list() : run_convert(c.convert);
    if (*c.listCmd) return run_list();
    if (*c.localeCmd) return run_locale(c.rewrite);
    if (*c.escapeCmd) {
        // Tells an empty TEXT argument apart from none given.
        c.escape.haveText = c.escapeCmd->count("TEXT") > 0;
        return run_escape(c.escape);
    }
    if (*c.equalCmd) return run_equal(c.equal);
    if (*c.jisCmd) return run_jis(c.code, policy);
    return run_demo(c.samples, policy);
}

// Runs the chosen command; a failure is told on stderr with the tool's prefix.
int run_guarded(Commands &c, const MissingConverterPolicy &policy) {
    // A Failure carries its own exit status; any other std::exception maps to kExitBadInput.
    // stdout is flushed first so output already written appears before the message.
    try {
        return run_chosen(c, policy);
    } catch (const Failure &failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "textconv: %s\n", failure.what());
        return failure.code;
    } catch (const std::exception &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "textconv: %s\n", e.what());
        return kExitBadInput;
    }
}

}  // namespace

int main(int argc, char **argv) {
    using namespace tool;
    CLI::App app{"textconv: convert text between encodings with the textconv library."};
    app.set_version_flag("--version", std::string("textconv " TEXTCONV_TOOL_VERSION),
                         "Print the tool's version");
    app.footer(kExitCodes);
    // At most one subcommand; none means the demo.
    app.require_subcommand(0, 1);
    // Lets a top-level option such as --continue be given after the subcommand.
    app.fallthrough();
    Commands c;
    app.add_flag(
        "--continue", c.keepGoing,
        "When this system lacks a converter and there is no terminal to ask on, go on with substitutes "
        "instead of stopping with exit status 3");
    add_convert(app, c);
    add_list_and_locale(app, c);
    add_escape(app, c);
    add_equal(app, c);
    add_jis_and_demo(app, c);
    if (const int rc = parse(app, argc, argv); rc >= 0) return rc;

    MissingConverterPolicy policy;
    policy.keepGoing = c.keepGoing;
    // Interactive only when standard input is a terminal.
    policy.interactive = isatty(STDIN_FILENO);
    // The reference host answers its question from this variable when there
    // is no terminal; the tool has already decided by then.
    // The demo goes on past a missing converter and shows the step as failed.
    const bool demo = c.demo();
    // Overwrites any existing value; the demo also answers yes, so it goes on past a missing
    // converter.
    setenv("TEXTCONV_HOST_ANSWER", c.keepGoing || demo ? "yes" : "no", 1);
    // The option structs get copies made before keepGoing is forced for the demo, so that forcing
    // reaches only the policy given to run_chosen.
    c.convert.policy = c.escape.policy = c.equal.policy = policy;
    if (demo) policy.keepGoing = true;

    // Turned on only for the command's run and off again before the final flush.
    watch_library_exit(true);
    int rc = run_guarded(c, policy);
    watch_library_exit(false);
    // A failed flush of standard output turns an otherwise successful run into kExitBadInput.
    if (std::fflush(stdout) != 0 && rc == kExitDone) rc = kExitBadInput;
    return rc;
}
