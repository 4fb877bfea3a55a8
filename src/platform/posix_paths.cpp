/*
 * Converts between UTF-8 strings and paths on POSIX, where a path is its bytes unchanged, and
 * splits names at '/' only.
 */
#include "platform/paths.h"

namespace zelvo::platform {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(utf8);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

bool IsPathSeparator(char c) {
    return c == '/';
}

std::size_t FileNameStart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // For example "a/b.txt" gives 2, and a path without '/' gives 0.
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace zelvo::platform
