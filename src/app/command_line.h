// What the terminal programs' command lines share: help in the current
// language, --version, and CLI11's parse errors in the program's own words.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// The program's arguments in UTF-8, whatever the system handed to main(), in
// the form that CLI11 parses; valid while this object lives.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(pointers_.size()); }
    const char* const* argv() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
};

// "<program> <version>", the version from the build.
std::string VersionLine(const std::string& program);

// The help flag, the help's headings and a --version flag (bound to `version`)
// in the current language. Options added later go under the heading of
// options unless given a group (CLI::Option::group) of their own.
void PrepareCommandLine(CLI::App& app, bool& version);

// A parse error other than a call for help, as one line that names the
// option or argument.
std::string DescribeParseError(const CLI::ParseError& error);

// The arguments CLI11 left over (unknown options, stray values) as a message;
// empty when there are none.
std::string DescribeLeftOver(const std::vector<std::string>& left_over);

// A number written in ASCII digits only (blanks around it allowed), at most
// 18 of them: positions, codes, counts. nullopt for anything else.
std::optional<long long> ReadDigits(std::string_view text);

}  // namespace zelvo
