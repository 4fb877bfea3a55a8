// Paths as the program holds them and as the system takes them. Inside the
// program every path is UTF-8 in a std::string; where one meets
// std::filesystem it goes through these two functions, never through the
// system's own narrow code page (on Windows that would lose every character
// outside it: a user folder named 山田 included).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelvo::platform {

// The system's path for the UTF-8 path `utf8`. Where the system limits the
// length of a plain path (Windows: 260 characters), a longer one is made
// absolute and given the system's form that lifts the limit.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The UTF-8 form of a path that the system gave (that form's mark of a long
// path removed).
std::string Utf8FromPath(const std::filesystem::path& path);

// Whether `c` separates the parts of a path ("/"; on Windows "\" too).
bool IsPathSeparator(char c);

// Where the last part of `path` (its file name) starts: after the last
// separator (on Windows also after a drive's ":"), or 0 when it has none.
std::size_t FileNameStart(std::string_view path);

}  // namespace zelvo::platform
