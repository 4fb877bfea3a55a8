// The command line of zelvo-sample-market: what it serves and which faults
// it plays for tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sample-market/market_answers.h"
#include "sample-market/outage.h"

namespace zelvo::sample {

struct Options {
    int port = 0;
    std::string ca_out;
    int lifetime = 0;
    bool http = false;
    std::string categories;
    // Faults for tests: requests whose target starts with a prefix get its status.
    std::vector<Failure> failures;
    // A network outage for tests of jobs that wait through one.
    std::optional<OutagePlan> outage;
    // Pictures that cost what real ones cost to send (0: the small files).
    int picture_kilobytes = 0;
    // Where the pages say the pictures are, e.g. a relay in front of the
    // secure port (empty: the secure port itself).
    std::string picture_origin;
    // Product pages and seller listings as after a redesign of the pages.
    bool redesign = false;
    // Pictures from a listener of their own that speaks HTTP/2.
    bool picture_h2 = false;
};

// Reads the command line. nullopt when the program should end at once, with
// `exit_code` set: after --help or --version (printed on stdout, 0), or after
// an option it refuses (its message on stderr, 2 or CLI11's own code).
std::optional<Options> ReadOptions(int argc, char** argv, int& exit_code);

}  // namespace zelvo::sample
