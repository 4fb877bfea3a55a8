// What starting a child is on every system: this test program as the child
// that plays a role.
#include "support/child_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace zelvo::test {
namespace {

constexpr const char* kRoleVariable = "ZELVO_TEST_CHILD_ROLE";

}  // namespace

// The filter runs no test, should the role not be this program's.
std::unique_ptr<ChildProcess> ChildProcess::PlayRole(const std::string& role,
                                                     const ChildEnvironment& environment,
                                                     const ChildOutput& output) {
    ChildEnvironment with_role = environment;
    with_role.emplace_back(kRoleVariable, role);
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{platform::ProgramFile(), "--gtest_filter=-*"}, output, with_role);
}

std::optional<std::string> ChildProcess::TakeLine() {
    const size_t newline = buffer_.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    std::string line = buffer_.substr(0, newline);
    buffer_.erase(0, newline + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool ChildRole(const char* role, int (*play)()) {
    const char* asked = std::getenv(kRoleVariable);
    if (asked == nullptr || std::strcmp(asked, role) != 0) return false;
    const int code = play();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace zelvo::test
