// The exit codes of the programs, in one place so that the terminal
// programs, the window and their documentation agree.
#pragma once

namespace zelvo {

// Every program: done (zelvo-fetch: product lines written).
inline constexpr int kExitOk = 0;

// zelvo-fetch: how the job ended.
inline constexpr int kExitLinesWritten = kExitOk;
inline constexpr int kExitNothingFound = 1;
// Every program: the input was refused, or the category database is missing
// or unusable (the window ends with it too).
inline constexpr int kExitInvalidInput = 2;
inline constexpr int kExitUnreachable = 3;
inline constexpr int kExitWriteFailed = 4;
// An unexpected error ended the job; the message says which.
inline constexpr int kExitJobFailed = 5;
// The job ran to its end, but the marketplace's pages seem to have changed:
// most product pages gave no value, or a listing page neither a count nor a
// product. The lines written stay. zelvo-fetch --check-pages ends with it too
// when a reader misses its markers.
inline constexpr int kExitPagesChanged = 6;
// Stopped by the user (Ctrl-C: 128 + SIGINT, as shells report it).
inline constexpr int kExitStopped = 130;

// zelvo-catalogue: the harvest failed and the database is unchanged.
inline constexpr int kExitHarvestFailed = 1;

// zelvo-search: a copy already runs; an unexpected error ended it.
inline constexpr int kExitAlreadyRunning = 1;
inline constexpr int kExitDatabaseMissing = kExitInvalidInput;
inline constexpr int kExitFailed = 3;

}  // namespace zelvo
