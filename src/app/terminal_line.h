// The pieces of a status line on a terminal: how wide a text shows, cutting
// it to a width, the width of the terminal, and the progress line itself.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zelvo {

// Columns that `utf8` takes on a terminal: 2 for East Asian wide and
// full-width characters, 0 for combining marks and controls, 1 otherwise.
int DisplayWidth(std::string_view utf8);

// `utf8` cut at a character so that it takes at most `columns` columns, with
// "…" at the end when something was cut.
std::string FitToWidth(std::string_view utf8, int columns);

// The columns of the terminal behind `stream`; `fallback` when it is not one
// or does not say.
int TerminalColumns(std::FILE* stream, int fallback = 80);

// "m:ss", or "h:mm:ss" from an hour on.
std::string ClockText(long long milliseconds);

// What the progress line shows.
struct ProgressFigures {
    int done = 0;              // products of the current search or listing so far
    int total = 0;             // ... and in it
    double fraction = 0;       // of the whole job, 0 to 1
    long long elapsed_ms = 0;  // since the job started
    long long left_ms = -1;    // estimate; -1 while unknown
    std::string what;          // the current search (UTF-8)
};

// One line of at most `columns - 1` columns (the last column stays free, so
// that no terminal wraps it): a bar, done/total, percent, time taken, time
// left and what is read. The bar narrows first, then `what` is cut, then the
// times go; the line never grows beyond the width.
std::string ComposeTerminalLine(const ProgressFigures& figures, int columns);

}  // namespace zelvo
