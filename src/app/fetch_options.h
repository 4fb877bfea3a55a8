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
    // The options that define the job (--word ... --images) that were given,
    // as named on the command line.
    std::vector<std::string> job_options_given;

    // The job's inputs as given (UTF-8): the search filters, the top-level
    // category's position and the seller's `info`. BuildFetchJob adds the rest.
    JobInputs inputs;
    std::vector<long long> categories;  // third-level codes (search mode)
    std::optional<std::string> seller;  // seller mode when given
};

struct ParsedCommandLine {
    std::optional<FetchOptions> options;  // empty when the program should exit
    int exit_code = 0;                    // then: 0 after --help, 2 after an error
    std::string output;                   // what to print (help on stdout, errors on stderr)
};

ParsedCommandLine ParseFetchCommandLine(int argc, const char* const* argv);

}  // namespace zelvo
