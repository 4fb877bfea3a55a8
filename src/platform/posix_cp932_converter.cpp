#include <errno.h>
#include <iconv.h>

#include "platform/cp932_converter.h"

namespace zelvo::platform {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

Cp932Converter::Cp932Converter(Direction direction)
    : state_(direction == Direction::kUtf8ToCp932 ? iconv_open("CP932", "UTF-8")
                                                  : iconv_open("UTF-8", "CP932")) {}

Cp932Converter::~Cp932Converter() {
    if (state_ != kNoConverter) iconv_close(static_cast<iconv_t>(state_));
}

bool Cp932Converter::Ready() const {
    return state_ != kNoConverter;
}

size_t Cp932Converter::Convert(std::string_view in, std::string& out) {
    const auto cd = static_cast<iconv_t>(state_);
    // Through a buffer of its own, so that each call costs what it converts,
    // however often a caller stops at bad sequences.
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (src_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        const int failed = errno;
        out.append(buffer, sizeof buffer - dst_left);
        if (rc != static_cast<size_t>(-1)) break;
        // E2BIG: the buffer is full. EILSEQ (invalid or unmappable) or
        // EINVAL (cut off at the end): the caller's turn.
        if (failed != E2BIG) break;
    }
    return in.size() - src_left;
}

}  // namespace zelvo::platform
