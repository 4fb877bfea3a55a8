/*
 * Splits a body into lines by storing offset and length pairs into one owned buffer, so operator[]
 * returns views without copying. LoadPageLines reads a whole file and hands it to Assign.
 */
#include "web/page_lines.h"

#include <fstream>
#include <iterator>

namespace zelvo {

void PageLines::Assign(std::string body) {
    body_ = std::move(body);
    lines_.clear();
    const std::string_view all(body_);
    size_t start = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        const char c = all[pos];
        if (c == '\r' || c == '\n') {
            lines_.emplace_back(start, pos - start);
            // CR LF is one line end, so "a\r\nb" gives "a" and "b" with no empty line between.
            pos += (c == '\r' && pos + 1 < all.size() && all[pos + 1] == '\n') ? 2 : 1;
            start = pos;
        } else {
            ++pos;
        }
    }
    if (start < all.size()) lines_.emplace_back(start, all.size() - start);
}

void PageLines::Clear() {
    lines_.clear();
    body_.clear();
}

bool LoadPageLines(const std::string& path, PageLines& lines) {
    lines.Clear();
    // Binary mode keeps CR bytes, so Assign sees the line ends as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    lines.Assign(std::move(body));
    return true;
}

}  // namespace zelvo
