// A fetched page read back from its file as a list of raw lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

// The lines of one page, kept as spans of one buffer, line ends removed. Lines end at
// CR LF, a lone CR or a lone LF; text after the last line end is a line when it
// is not empty, so "a\nb\n" and "a\nb" both hold two lines.
//
// Besides the body, each line costs one 32-bit offset: where it starts. Its
// length is the next line's start less its own line end, which is found again
// from the bytes before that start (a line's text never holds CR or LF).
// Offsets are 32-bit, so only the first 4 GiB - 1 bytes of a body are indexed;
// whatever follows them is not part of any line. Pages are bounded far below
// that by the fetcher.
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

    size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    bool empty() const { return starts_.empty(); }
    // REQUIRES: index < size().
    std::string_view operator[](size_t index) const {
        const uint32_t start = starts_[index];
        uint32_t end = starts_[index + 1];
        if (end > start && body_[end - 1] == '\n') {
            --end;
            if (end > start && body_[end - 1] == '\r') --end;
        } else if (end > start && body_[end - 1] == '\r') {
            --end;
        }
        return std::string_view(body_.data() + start, end - start);
    }
    // True iff line `index` exists (index < size()); negative indices never exist.
    bool Has(long long index) const {
        return index >= 0 && static_cast<unsigned long long>(index) < size();
    }

private:
    std::string body_;
    // Where each line starts in body_, then where the last one's span ends;
    // empty when there are no lines.
    std::vector<uint32_t> starts_;
};

// Replaces `lines` with the lines of the file at `path`. Returns false, leaving
// `lines` empty, when the file does not exist or cannot be read.
bool LoadPageLines(const std::string& path, PageLines& lines);

// The visible text of one raw UTF-8 page line, in CP932: trim, convert,
// StripTags, trim.
std::string CleanLineText(std::string_view raw_line);

// The raw line trimmed and converted to CP932, markup kept.
std::string ConvertedLine(std::string_view raw_line);

// True iff the first three bytes of the trimmed line equal `head` exactly.
bool LineHeadIs(std::string_view line, std::string_view head);

// True iff the raw line contains `marker` (plain, case-sensitive search).
inline bool LineHasMarker(std::string_view line, std::string_view marker) {
    return line.find(marker) != std::string_view::npos;
}

}  // namespace zelvo
