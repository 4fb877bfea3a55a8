// Text operations on CP932 (Shift-JIS) byte strings and on raw page lines.
//
// Positions are byte offsets from 0. Every search in CP932 text is aware of
// double-byte characters: a match never starts on the trail byte of one, so a
// trail byte 0x5C or a trail byte that looks like a letter never matches.
// All functions are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvo {

// True iff `byte` starts a double-byte CP932 character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Converts UTF-8 to CP932. A character that CP932 cannot hold and an invalid
// UTF-8 sequence each become one "?" (but see UserDefinedCodes).
std::string Utf8ToCp932(std::string_view utf8);

// Converts CP932 to UTF-8. An invalid or unmapped byte sequence becomes one "?"
// (but see UserDefinedCodes).
std::string Cp932ToUtf8(std::string_view cp932);

// Lets CP932 text carry every character of UTF-8 text for a while (one job):
// each character that does not come back from CP932 as it was (one CP932
// cannot hold, one of the few it folds into another, such as U+301C into the
// code of U+FF5E, and the private-use characters that CP932's user-defined
// area holds) gets a code of that area (lead bytes 0xF0-0xF9) of its own, and
// goes back to the same UTF-8 bytes. A private-use character keeps its own
// code when that is still free; the others are given codes from the top of
// the area down. Such a code is an ordinary double-byte character to every
// search. When the 1,880 codes are taken, further characters become "?".
//
// While a UserDefinedCodes::Scope is alive on a thread, Utf8ToCp932 and
// Cp932ToUtf8 on that thread go through its table. Not thread-safe: one
// thread uses a table.
class UserDefinedCodes {
public:
    UserDefinedCodes() = default;
    UserDefinedCodes(const UserDefinedCodes&) = delete;
    UserDefinedCodes& operator=(const UserDefinedCodes&) = delete;

    // The code (lead byte * 256 + trail byte) of the UTF-8 character `utf8`
    // (one well-formed character), given now if it has none; 0 when the area
    // is full.
    std::uint16_t CodeOf(std::string_view utf8);
    // The UTF-8 character of `code`, or nullptr when the code was not given.
    const std::string* CharacterOf(std::uint16_t code) const;
    // Claims the user-defined codes in CP932 `text` (what the job was given,
    // such as its keyword) for the private-use characters they stand for, so
    // that no other character gets one of them.
    void ReserveCodesIn(std::string_view text);
    size_t size() const { return characters_.size(); }

    // Makes `codes` the table of the calling thread until destroyed.
    class Scope {
    public:
        explicit Scope(UserDefinedCodes& codes);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        UserDefinedCodes* previous_;
    };

private:
    std::uint16_t Claim(std::uint16_t code, std::string_view utf8);

    std::unordered_map<std::string, std::uint16_t> codes_;
    std::unordered_map<std::uint16_t, std::string> characters_;
    int next_from_top_ = 0;  // codes given from the top so far, taken ones skipped
};

// Converts a UTF-8 literal of the source to CP932 (for the program's own texts).
inline std::string Sjis(std::string_view utf8) {
    return Utf8ToCp932(utf8);
}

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

// Parses a plain decimal integer (optional leading "-", digits only, no
// spaces). Returns `fallback` for anything else, or on overflow.
int ToIntOr(std::string_view text, int fallback);

// As ToIntOr, but a number beyond the range of int gives INT_MAX (INT_MIN when
// negative) instead of `fallback`: for counts, where a huge number read from a
// page must not read as none.
int ToIntClampedOr(std::string_view text, int fallback);

}  // namespace zelvo
