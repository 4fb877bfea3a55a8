// Helpers for the item page tests: pages from lines or fixture files, and
// columns compared as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "engine/item_page.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"

#ifndef ZELVO_FIXTURES
#error "ZELVO_FIXTURES must name tests/engine/fixtures"
#endif

namespace zelvo::test {

inline constexpr std::string_view kTestBase = "https://www.zelvo.test/";
inline constexpr std::string_view kTestItemId = "10000001";

// A page of the given raw UTF-8 lines, joined by LF.
inline PageLines PageOf(std::initializer_list<std::string_view> lines) {
    std::string body;
    for (std::string_view line : lines) body.append(line).append("\n");
    return PageLines(std::move(body));
}

inline std::string FixturePath(const std::string& name) {
    return std::string(ZELVO_FIXTURES) + "/" + name;
}

inline PageLines FixturePage(const std::string& name) {
    PageLines lines;
    EXPECT_TRUE(LoadPageLines(FixturePath(name), lines)) << name;
    return lines;
}

inline ProductRecord Extract(const PageLines& page, const StopRequest& stop = StopRequest{}) {
    return ExtractItemRecord(page, kTestItemId, kTestBase, stop);
}

// Column `number` converted back to UTF-8, for readable expectations.
inline std::string U(const ProductRecord& record, int number) {
    return Cp932ToUtf8(record.Column(number));
}

// Every column as `expected` says (UTF-8; missing numbers must be empty),
// besides columns 1 and 54, which hold the test item's ID and page address.
inline void ExpectColumns(const ProductRecord& record, std::map<int, std::string> expected) {
    expected.emplace(1, std::string(kTestItemId));
    expected.emplace(54, std::string(kTestBase) + "item/" + std::string(kTestItemId) + "/");
    for (int number = 1; number <= kColumnCount; ++number) {
        const auto found = expected.find(number);
        const std::string want = found == expected.end() ? std::string() : found->second;
        EXPECT_EQ(U(record, number), want) << "column " << number;
    }
}

// A stop request that turns true on its `n`-th poll (1-based) and stays so.
struct StopAfter : StopRequest {
    explicit StopAfter(int n) : limit(n) {}
    bool Requested() const override { return ++asked >= limit; }
    const StopRequest& Query() const { return *this; }
    int limit;
    mutable int asked = 0;
};

}  // namespace zelvo::test
