// One status line on a stream: redrawn in place on a terminal, one line per
// update otherwise (a log file or a pipe keeps every state).
#pragma once

#include <cstdio>
#include <string_view>

namespace zelvo {

class StatusLine {
public:
    StatusLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
    ~StatusLine() { Finish(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void Show(std::string_view text);
    // Ends a line drawn in place, so that other output starts on a fresh line.
    void Finish();

private:
    std::FILE* out_;
    bool terminal_;
    bool drawn_ = false;
};

}  // namespace zelvo
