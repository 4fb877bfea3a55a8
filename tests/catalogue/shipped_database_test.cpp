// The category database that the build makes from db/*.sql.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "catalogue/category_harvest.h"
#include "catalogue/category_tree.h"
#include "catalogue_fixture.h"
#include "catalogue/database_seed.h"

namespace zelvo {
namespace {

class ShippedDatabaseTest : public ::testing::Test {
protected:
    SqliteDb db = OpenCategoryDatabase(ZELVO_SHIPPED_CATEGORY_DB, false);
    CategoryCatalogue shipped = test::ReadCatalogue(db);
};

TEST_F(ShippedDatabaseTest, OffersAllCategoriesFirstAndNumbersTheListWithoutGaps) {
    const std::vector<std::string> names = ReadTopCategoryNames(db);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "全カテゴリ");
    EXPECT_EQ(ReadTopCategoryCode(db, 0), 0);
    for (size_t i = 0; i < shipped.top.size(); ++i) {
        EXPECT_EQ(shipped.top[i].id, static_cast<std::int64_t>(i + 1));
        if (i > 0) {
            EXPECT_GT(shipped.top[i].ct1_code, 0);
        }
    }
}

TEST_F(ShippedDatabaseTest, EverySecondLevelCategoryShowsInTheTreeWithItsOwnChildren) {
    std::map<std::int64_t, size_t> shown;  // second-level code -> children in the tree
    for (size_t position = 1; position < shipped.top.size(); ++position) {
        const auto code = ReadTopCategoryCode(db, static_cast<int>(position));
        ASSERT_TRUE(code);
        for (const CategoryNode& node : BuildCategoryTree(ReadCategoryTreeRows(db, *code))) {
            // One node per category: its rows are contiguous.
            EXPECT_EQ(shown.count(node.code), 0u) << node.name;
            shown[node.code] = node.children.size();
        }
    }
    ASSERT_EQ(shown.size(), shipped.second.size());
    for (const Category2Row& row : shipped.second)
        EXPECT_GE(shown[row.ct2_code], 1u) << row.ct2_name;
}

// The sample marketplace renders its category pages from these rows; a
// harvest of those pages must give the same rows back.
TEST_F(ShippedDatabaseTest, HarvestingItsOwnPagesGivesTheSameRows) {
    test::TempDir dir;
    const std::string copy = dir.File("zlv_data.db");
    std::filesystem::copy_file(ZELVO_SHIPPED_CATEGORY_DB, copy);
    SqliteDb target = OpenCategoryDatabase(copy, true);
    DeleteCategory2Rows(target);
    DeleteCategory3Rows(target);

    test::FakeMarketplace market("https://zelvo.test/", RenderCategoryPages(shipped));
    const HarvestResult result =
        HarvestCategories({market, market.base, dir.File("tmp.dat"), target, {}, {}});

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(test::ReadCatalogue(target), shipped);
}

std::int64_t PragmaUserVersion(SqliteDb& db) {
    Statement query(db, "PRAGMA user_version");
    EXPECT_TRUE(query.Step());
    return query.ColumnInt(0);
}

// Users' copies are replaced only by a shipped tree with a higher version.
TEST_F(ShippedDatabaseTest, CarriesAVersionThatTheSeedReads) {
    EXPECT_GE(PragmaUserVersion(db), 1);
    EXPECT_EQ(ReadSqliteUserVersion(ZELVO_SHIPPED_CATEGORY_DB), PragmaUserVersion(db));
}

// The seed reads the version from the file's header without SQLite.
TEST(SqliteHeader, HoldsTheUserVersionAsSqliteWroteIt) {
    test::TempDir dir;
    for (const std::int64_t version : {0, 1, 258, 70000, 0x7FFFFFFF, -2}) {
        const std::string path = dir.File(std::to_string(version) + ".db");
        {
            SqliteDb db(path, SqliteDb::Mode::kCreate);
            db.Execute("PRAGMA user_version = " + std::to_string(version));
        }
        EXPECT_EQ(ReadSqliteUserVersion(path), version);
    }
}

TEST_F(ShippedDatabaseTest, HoldsAPlaceholderAndAWaveDash) {
    bool placeholder = false;
    bool wave_dash = false;
    for (const Category3Row& row : shipped.third) {
        placeholder = placeholder || row.ct3_code == row.ct2_code;
        wave_dash = wave_dash || row.ct3_name.find("～") != std::string::npos;
    }
    EXPECT_TRUE(placeholder);
    EXPECT_TRUE(wave_dash);
}

}  // namespace
}  // namespace zelvo
