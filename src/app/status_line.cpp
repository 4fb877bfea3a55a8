#include "app/status_line.h"

namespace zelvo {

void StatusLine::Show(std::string_view text) {
    const int length = static_cast<int>(text.size());
    if (terminal_) {
        // Back to the start of the line, the text, then clear what a longer
        // earlier text left.
        std::fprintf(out_, "\r%.*s\x1b[K", length, text.data());
        drawn_ = true;
    } else {
        std::fprintf(out_, "%.*s\n", length, text.data());
    }
    std::fflush(out_);
}

void StatusLine::Finish() {
    if (!drawn_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace zelvo
