// The system's converter between CP932 (Shift-JIS as Windows has it) and
// UTF-8. It converts what it can and stops at what it cannot; what stands
// for a bad sequence is the caller's choice (text/cp932_text.h).
#pragma once

#include <string>
#include <string_view>

namespace zelvo::platform {

class Cp932Converter {
public:
    enum class Direction { kUtf8ToCp932, kCp932ToUtf8 };

    explicit Cp932Converter(Direction direction);
    ~Cp932Converter();
    Cp932Converter(const Cp932Converter&) = delete;
    Cp932Converter& operator=(const Cp932Converter&) = delete;

    // False when the system has no such converter.
    bool Ready() const;

    // Converts `in` from its start and appends the result to `out`. Returns
    // the number of bytes of `in` converted: all of them, or fewer when it
    // stops at a sequence that it cannot convert (invalid, one that the other
    // side cannot hold, or cut off at the end), which then starts in[result].
    size_t Convert(std::string_view in, std::string& out);

private:
    void* state_;
};

}  // namespace zelvo::platform
