// The table that gives characters which do not survive CP932 codes of its
// user-defined area for the length of a job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelvo {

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

    // The table of the calling thread (its innermost Scope), or nullptr.
    static UserDefinedCodes* Current();
    // True iff the character takes a code of its own while a table is in use.
    static bool TakesCode(char32_t code_point);
    // True iff `lead` and `trail` form a code of the user-defined area.
    static bool IsCode(unsigned char lead, unsigned char trail);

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

}  // namespace zelvo
