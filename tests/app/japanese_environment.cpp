// The end-to-end tests compare the programs' Japanese messages: the programs
// they start run in a Japanese locale, whatever the test's own is.
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

class JapaneseMessages : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("LC_ALL", "ja_JP.UTF-8", 1); }
};

const ::testing::Environment* const kJapanese =
    ::testing::AddGlobalTestEnvironment(new JapaneseMessages);

}  // namespace
