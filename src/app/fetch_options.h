// The command line of zelvo-fetch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "launch/job_builder.h"

namespace zelvo {

struct FetchOptions {
    std::string out;  // the CSV file
    std::optional<std::string> base_address;
    std::optional<std::string> data_dir;
    std::optional<int> request_interval_ms;  // the pause after each page
    std::optional<std::string> ca_file;
    std::optional<std::string> images;       // save the pictures into this folder
    std::optional<int> outage_wait_seconds;  // how long to wait for a marketplace that went away
    bool resume = false;                     // finish the unfinished job left at `out`
    // Fetch one page of each kind and tell which readers find their markers
    // (no job; --out is not needed).
    bool check_pages = false;
    bool quiet = false;  // no progress: errors and the summary only
    // The options that define the job (--word ... --images) that were given,
    // as named on the command line.
    std::vector<std::string> job_options_given;

    // The job's inputs as given (UTF-8), the price bounds already in ASCII
    // digits: the search filters and the seller's `Info`. BuildFetchJob adds
    // the rest.
    JobInputs inputs;
    // The top-level category as given: its position, its code or its name.
    std::optional<std::string> top_category;
    std::vector<long long> categories;  // third-level codes (search mode)
    std::optional<std::string> seller;  // seller mode when given
};

struct ParsedCommandLine {
    std::optional<FetchOptions> options;  // empty when the program should exit
    int exit_code = 0;                    // then: 0 after --help or --version, 2 after an error
    std::string output;  // what to print (help and version on stdout, errors on stderr)
};

// Reads the command line and checks what needs no file and no database: the
// values' forms, the options of the other mode, the price bounds. Messages in
// the current language (terminal_texts.h).
ParsedCommandLine ParseFetchCommandLine(int argc, const char* const* argv);

// The price as ASCII digits (full-width digits and surrounding blanks
// accepted), empty for an empty text; nullopt when it is not at most 7 digits.
std::optional<std::string> ReadPrice(std::string_view text);

// With --resume: the message that refuses the options given that say
// otherwise than the unfinished job's settings, naming only those options;
// empty when they agree. `given` is the job built from `options`, `stored`
// the unfinished job's own.
std::string ResumeContradiction(const FetchOptions& options, const RetrievalJob& given,
                                const RetrievalJob& stored);

}  // namespace zelvo
