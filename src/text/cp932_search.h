// Search, replace, split and trim on CP932 (Shift-JIS) byte strings, and
// numbers read from them.
//
// Positions are byte offsets from 0. Every search is aware of double-byte
// characters: a match never starts on the trail byte of one, so a trail byte
// 0x5C or a trail byte that looks like a letter never matches. All functions
// are pure and may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Removes the bytes <= 0x20 at both ends. An ideographic space is not trimmed.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// Offset of the first occurrence of `needle` in CP932 `text` that starts on a
// character boundary at or after `from` (which must itself be a boundary) and
// covers whole characters, or std::string_view::npos. An empty needle matches
// at `from`.
size_t FindText(std::string_view text, std::string_view needle, size_t from = 0);
inline bool ContainsText(std::string_view text, std::string_view needle) {
    return FindText(text, needle) != std::string_view::npos;
}

// Replaces every occurrence of `from` by `to`, left to right, without
// re-scanning replaced text; ASCII letters match regardless of case, every
// other byte exactly. Matches start on character boundaries only and cover
// whole characters (a needle ending in a lead byte alone never takes half of
// a double-byte character).
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);
inline std::string RemoveAllNoCase(std::string_view text, std::string_view what) {
    return ReplaceAllNoCase(text, what, {});
}

// True iff `a` and `b` are equal when ASCII letters are compared without case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Removes every markup tag: a run from "<" to the first ">" after it.
// A "<" without a later ">" stays, with everything after it.
std::string StripTags(std::string_view text);

// Appends the non-empty pieces of `text` between occurrences of `separator`
// to `pieces`, after what it already holds. Pieces are not trimmed.
void SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& pieces);

// Parses a plain decimal integer (optional leading "-", digits only, no
// spaces). Returns `fallback` for anything else, or on overflow.
int ToIntOr(std::string_view text, int fallback);

// As ToIntOr, but a number beyond the range of int gives INT_MAX (INT_MIN when
// negative) instead of `fallback`: for counts, where a huge number read from a
// page must not read as none.
int ToIntClampedOr(std::string_view text, int fallback);

}  // namespace zelvo
