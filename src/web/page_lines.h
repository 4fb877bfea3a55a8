// A fetched page read back from its file as a list of raw lines.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

// The lines of one page, kept as spans of one buffer, line ends removed. Lines end at
// CR LF, a lone CR or a lone LF; text after the last line end is a line when it
// is not empty, so "a\nb\n" and "a\nb" both hold two lines.
class PageLines {
public:
    PageLines() = default;
    explicit PageLines(std::string body) { Assign(std::move(body)); }
    PageLines(const PageLines&) = delete;
    PageLines& operator=(const PageLines&) = delete;
    PageLines(PageLines&&) = default;
    PageLines& operator=(PageLines&&) = default;

    void Assign(std::string body);
    void Clear();

    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](size_t index) const {
        return std::string_view(body_).substr(lines_[index].first, lines_[index].second);
    }
    // True iff line `index` exists (index < size()); negative indices never exist.
    bool Has(long long index) const {
        return index >= 0 && static_cast<unsigned long long>(index) < lines_.size();
    }

private:
    std::string body_;
    std::vector<std::pair<size_t, size_t>> lines_;  // offset and length in body_
};

// Replaces `lines` with the lines of the file at `path`. Returns false, leaving
// `lines` empty, when the file does not exist or cannot be read.
bool LoadPageLines(const std::string& path, PageLines& lines);

}  // namespace zelvo
