/*
 * Tests the category database functions against a fresh database made from the schema in a
 * temporary folder. The tests cover reading top-level names and looking up their codes by list
 * position, and the joined second- and third-level rows for one top-level code. They also cover
 * how BuildCategoryTree groups those rows into nodes, names stored exactly as given, IDs that keep
 * rising after a delete, and a missing or foreign file being refused when opened. Each TEST_F
 * builds the fixture again, so each one starts with empty tables.
 */
#include "catalogue/category_database.h"

#include <gtest/gtest.h>

#include "catalogue/category_tree.h"
#include "catalogue_fixture.h"

namespace zelvo {
namespace {

using test::CreateCategoryDatabase;
using test::InsertCategory1Row;
using test::TempDir;

class CategoryDatabaseTest : public ::testing::Test {
protected:
    TempDir dir;
    // dir is declared above db, so the folder exists when the database file is created in it.
    SqliteDb db = CreateCategoryDatabase(dir.File("zlv_data.db"));
};

TEST_F(CategoryDatabaseTest, TopLevelNamesAndCodesFollowTheListPosition) {
    // Inserted out of order: the list follows ID, not insertion.
    InsertCategory1Row(db, {3, 1002, "メンズファッション"});
    InsertCategory1Row(db, {1, 0, "全カテゴリ"});
    InsertCategory1Row(db, {2, 1001, "レディースファッション"});

    EXPECT_EQ(
        ReadTopCategoryNames(db),
        (std::vector<std::string>{"全カテゴリ", "レディースファッション", "メンズファッション"}));

    // Positions start at 0 and follow the ID order; a position past the end or below zero gives no
    // code, not an error.
    const struct {
        int position;
        std::optional<std::int64_t> code;
    } cases[] = {{0, 0}, {1, 1001}, {2, 1002}, {3, std::nullopt}, {-1, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadTopCategoryCode(db, c.position), c.code) << "position " << c.position;
    }
}

// Rows are joined on both CT1_Code and CT2_Code, so "他の親" is left out for 1001 even though it
// shares CT2_Code 100101; "アウター" has no third-level rows and so no tree row.
TEST_F(CategoryDatabaseTest, TreeRowsJoinOnBothCodesInThirdLevelOrder) {
    InsertCategory2Row(db, {1001, 100101, "トップス"});
    InsertCategory2Row(db, {1001, 100102, "ボトムス"});
    InsertCategory2Row(db, {1001, 100103, "アウター"});  // no third level: not in the tree
    InsertCategory2Row(db, {1002, 100201, "メンズトップス"});
    // Third-level rows interleaved: the tree follows their IDs.
    InsertCategory3Row(db, {1001, 100102, 10010201, "パンツ"});
    InsertCategory3Row(db, {1001, 100101, 10010101, "Tシャツ"});
    InsertCategory3Row(db, {1002, 100101, 99999999, "他の親"});  // same CT2_Code, other CT1_Code
    InsertCategory3Row(db, {1001, 100102, 10010202, "スカート"});
    InsertCategory3Row(db, {1002, 100201, 10020101, "シャツ"});

    EXPECT_EQ(ReadCategoryTreeRows(db, 1001),
              (std::vector<CategoryTreeRow>{{100102, 10010201, "ボトムス", "パンツ"},
                                            {100101, 10010101, "トップス", "Tシャツ"},
                                            {100102, 10010202, "ボトムス", "スカート"}}));
    // No second-level row has CT1_Code 0, so the tree for code 0 is empty.
    EXPECT_TRUE(ReadCategoryTreeRows(db, 0).empty());
}

// Only consecutive rows sharing a second-level code form one node: the later "ニット" row starts a
// second "トップス" node.
TEST_F(CategoryDatabaseTest, TreeGroupsAdjacentRowsOnlyAndShowsThePlaceholderAsOneChild) {
    InsertCategory2Row(db, {1001, 100101, "トップス"});
    InsertCategory2Row(db, {1001, 100102, "ボトムス"});
    InsertCategory2Row(db, {1001, 100104, "香水"});
    InsertCategory3Row(db, {1001, 100101, 10010101, "Tシャツ"});
    InsertCategory3Row(db, {1001, 100101, 10010102, "シャツ"});
    InsertCategory3Row(db, {1001, 100102, 10010201, "パンツ"});
    InsertCategory3Row(db, {1001, 100101, 10010103, "ニット"});  // "トップス" again, not adjacent
    // A placeholder row repeats the second-level code as its third-level code and becomes that
    // node's single child.
    InsertCategory3Row(db, {1001, 100104, 100104, "香水"});      // placeholder

    const std::vector<CategoryNode> expected = {
        {100101, "トップス", {{10010101, "Tシャツ", {}}, {10010102, "シャツ", {}}}},
        {100102, "ボトムス", {{10010201, "パンツ", {}}}},
        {100101, "トップス", {{10010103, "ニット", {}}}},
        {100104, "香水", {{100104, "香水", {}}}},
    };
    EXPECT_EQ(BuildCategoryTree(ReadCategoryTreeRows(db, 1001)), expected);
}

// An empty third-level name gives a node with no children, while an empty second-level name still
// keeps its child.
TEST(CategoryTreeTest, ARowWithoutThirdLevelNameAddsNoChild) {
    const std::vector<CategoryNode> tree =
        BuildCategoryTree({{100101, 100101, "トップス", ""}, {100102, 5, "", "名前なし"}});
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_TRUE(tree[0].children.empty());
    EXPECT_EQ(tree[1].name, "");
    EXPECT_EQ(tree[1].children.size(), 1u);
}

// The quote, the comma and the SQL text must all come back byte for byte, in the order they were
// inserted.
TEST_F(CategoryDatabaseTest, NamesAreStoredAsTheyAreWhateverTheyHold) {
    const std::vector<std::string> names = {
        "Levi's", "ニット, セーター", "x'); DROP TABLE T01_Category1; --", "ベビー服（～95cm）"};
    for (size_t i = 0; i < names.size(); ++i) {
        InsertCategory2Row(db, {1001, static_cast<std::int64_t>(100101 + i), names[i]});
        InsertCategory3Row(db, {1001, static_cast<std::int64_t>(100101 + i), 1, names[i]});
    }
    const auto second = ReadCategory2Rows(db);
    const auto third = ReadCategory3Rows(db);
    ASSERT_EQ(second.size(), names.size());
    ASSERT_EQ(third.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(second[i].ct2_name, names[i]);
        EXPECT_EQ(third[i].ct3_name, names[i]);
    }
    EXPECT_TRUE(ReadTopCategoryNames(db).empty());  // the table is still there
}

TEST_F(CategoryDatabaseTest, RowsWrittenAfterADeleteGetHigherIds) {
    // Runs a query that returns one row and gives its first column.
    auto max_id = [&](const char* sql) {
        Statement query(db, sql);
        query.Step();
        return query.ColumnInt(0);
    };
    InsertCategory2Row(db, {1001, 100101, "トップス"});
    InsertCategory2Row(db, {1001, 100102, "ボトムス"});
    const std::int64_t before = max_id("SELECT max(ID) FROM T02_Category2");
    DeleteCategory2Rows(db);
    InsertCategory2Row(db, {1001, 100101, "トップス"});
    // The smallest new ID is above the largest ID from before the delete, so IDs are not reused.
    EXPECT_GT(max_id("SELECT min(ID) FROM T02_Category2"), before);
}

// Opening a missing path throws and must not leave an empty file behind.
TEST(CategoryDatabaseOpenTest, AMissingOrForeignFileIsRefusedAndNotCreated) {
    TempDir dir;
    const std::string missing = dir.File("missing.db");
    EXPECT_THROW(OpenCategoryDatabase(missing, true), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::string foreign = dir.File("foreign.db");
    // 4096 bytes of 'x' are not an SQLite database, so opening them throws as well.
    test::WriteFileBytes(foreign, std::string(4096, 'x'));
    EXPECT_THROW(OpenCategoryDatabase(foreign, false), DatabaseError);
}

}  // namespace
}  // namespace zelvo
