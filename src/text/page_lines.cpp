#include "text/page_lines.h"

#include <cstring>
#include <limits>

#include "platform/files.h"
#include "text/cp932_search.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

constexpr size_t kMaxIndexed = std::numeric_limits<uint32_t>::max();

// Counts in blocks small enough for byte-sized counters, so that the compiler
// can keep a whole vector of them per step.
constexpr size_t kCountBlock = 240;

// The number of line ends in `text`: every LF, and every CR not followed by an
// LF (a CR LF counts once, at its LF).
size_t CountLineEnds(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t ends = 0;
    size_t i = 0;
    // Each step looks at p[i + 1] too, so the last byte is left for the tail.
    while (n - i > kCountBlock) {
        unsigned char block = 0;
        for (size_t k = 0; k < kCountBlock; ++k) {
            const unsigned char c = p[i + k];
            block += (c == '\n') | ((c == '\r') & (p[i + k + 1] != '\n'));
        }
        ends += block;
        i += kCountBlock;
    }
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        ends += c == '\n' || (c == '\r' && (i + 1 == n || p[i + 1] != '\n'));
    }
    return ends;
}

const char* FindByte(const char* from, const char* end, char byte) {
    const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace

void PageLines::Assign(std::string body) {
    body_ = std::move(body);
    starts_.clear();
    const std::string_view all = std::string_view(body_).substr(0, kMaxIndexed);
    if (all.empty()) return;
    const size_t ends = CountLineEnds(all);
    const bool open_last = all.back() != '\r' && all.back() != '\n';
    const size_t lines = ends + (open_last ? 1 : 0);
    starts_.resize(lines + 1);
    uint32_t* out = starts_.data();

    const char* const first = all.data();
    const char* const last = first + all.size();
    const char* pos = first;
    // The next CR is looked for again only once it is passed: most pages have
    // none, or one before every LF.
    const char* next_cr = FindByte(first, last, '\r');
    *out++ = 0;
    while (pos < last) {
        if (next_cr < pos) next_cr = FindByte(pos, last, '\r');
        const char* lf = FindByte(pos, last, '\n');
        const char* end = lf < next_cr ? lf : next_cr;
        if (end == last) break;
        pos = end + ((*end == '\r' && end + 1 < last && end[1] == '\n') ? 2 : 1);
        *out++ = static_cast<uint32_t>(pos - first);
    }
    if (open_last) *out++ = static_cast<uint32_t>(all.size());
}

void PageLines::Clear() {
    starts_.clear();
    body_.clear();
}

bool LoadPageLines(const std::string& path, PageLines& lines) {
    lines.Clear();
    int error = 0;
    std::string body;
    if (!platform::ReadFile(path, body, error)) return false;
    lines.Assign(std::move(body));
    return true;
}

std::string ConvertedLine(std::string_view raw_line) {
    return Utf8ToCp932(TrimView(raw_line));
}

std::string CleanLineText(std::string_view raw_line) {
    return Trim(StripTags(ConvertedLine(raw_line)));
}

bool LineHeadIs(std::string_view line, std::string_view head) {
    const std::string_view trimmed = TrimView(line);
    return trimmed.size() >= head.size() && trimmed.substr(0, head.size()) == head;
}

}  // namespace zelvo
