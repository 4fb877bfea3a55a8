// The command line of zelvo-fetch.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvo {

struct FetchOptions {
    std::string out;  // the CSV file
    std::optional<std::string> base_address;
    std::optional<std::string> data_dir;
    std::optional<int> request_interval_ms;  // the pause after each page
    std::optional<std::string> ca_file;
    std::optional<std::string> images;  // save the pictures into this folder

    // search mode
    std::string word;  // UTF-8
    std::string price_min;
    std::string price_max;
    int order = 0;
    bool sale = false;
    bool ready_to_ship = false;
    bool exclude_no_brand = false;
    bool no_duty = false;
    bool include_unavailable = false;
    int top_category = 0;
    std::vector<long long> categories;  // third-level codes

    // seller mode
    std::optional<std::string> seller;
    int info = 0;
};

struct ParsedCommandLine {
    std::optional<FetchOptions> options;  // empty when the program should exit
    int exit_code = 0;                    // then: 0 after --help, 2 after an error
    std::string output;                   // what to print (help on stdout, errors on stderr)
};

ParsedCommandLine ParseFetchCommandLine(int argc, const char* const* argv);

}  // namespace zelvo
