/*
 * Gathers what the terminal programs' command lines share, with every text taken from Say in the
 * current language. Utf8Arguments keeps UTF-8 copies of the arguments and a pointer array into
 * them for CLI11. PrepareCommandLine sets the help flag, the help headings and --version.
 * DescribeParseError and DescribeLeftOver turn CLI11's results into the program's own messages.
 */
#include "app/command_line.h"

#include <regex>

#include "app/terminal_texts.h"
#include "platform/console.h"
#include "text/cp932_search.h"

#ifndef ZELVO_VERSION
#error "ZELVO_VERSION must be given by the build"
#endif

namespace zelvo {

Utf8Arguments::Utf8Arguments(int argc, char** argv)
    : texts_(platform::CommandLineArguments(argc, argv)) {
    pointers_.reserve(texts_.size());
    // Each pointer points into a string owned by texts_, which is never changed after this loop,
    // so the pointers stay valid as long as the object lives.
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
}

std::string VersionLine(const std::string& program) {
    return program + " " + ZELVO_VERSION;
}

void PrepareCommandLine(CLI::App& app, bool& version) {
    app.option_defaults()->group(Say(Msg::kHelpOptions));
    app.set_help_flag("-h,--help", Say(Msg::kHelpHelp));
    app.add_flag("--version", version, Say(Msg::kVersionHelp));
    auto formatter = app.get_formatter();
    formatter->label("Usage", Say(Msg::kHelpUsage));
    formatter->label("OPTIONS", Say(Msg::kHelpOptions));
    formatter->label("REQUIRED", Say(Msg::kHelpRequired));
    formatter->label("SUBCOMMANDS", Say(Msg::kHelpSubcommands));
    formatter->label("SUBCOMMAND", Say(Msg::kHelpSubcommands));
}

std::string DescribeParseError(const CLI::ParseError& error) {
    // CLI11 names the option in its own (English) words; only the name is kept.
    const std::string what = error.what();
    std::smatch option;
    // Takes the first long option name in CLI11's text, such as "--max-pages", and ignores the
    // English around it.
    const bool named = std::regex_search(what, option, std::regex("--[A-Za-z][A-Za-z-]*"));
    const std::string name = error.get_name();
    // A value mismatch that names an option is reported as that option missing its value; anything
    // else is a bad command line, naming the option or else quoting CLI11's whole text.
    if (named && name == "ArgumentMismatch") return Say(Msg::kMissingValue, {option.str()});
    return Say(Msg::kBadCommandLine, {named ? option.str() : what});
}

std::string DescribeLeftOver(const std::vector<std::string>& left_over) {
    if (left_over.empty()) return {};
    std::string list;
    // Joins the leftovers with single spaces, so {"-x", "foo"} becomes "-x foo".
    for (const std::string& argument : left_over) list += (list.empty() ? "" : " ") + argument;
    return Say(Msg::kUnknownArguments, {list});
}

std::optional<long long> ReadDigits(std::string_view text) {
    const std::string_view digits = TrimView(text);
    // At most 18 digits keeps the value below 10^18, under the long long maximum, so the loop
    // cannot overflow; " 042 " reads as 42.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace zelvo
