/*
 * Wraps the SQL that reads and rewrites the category tables, which hold three levels linked by
 * code: T01 for the top level, T02 for the second level (keyed by CT1_Code and CT2_Code) and T03
 * for the third level (keyed by all three codes). Each function prepares its statement on the
 * given SqliteDb, binds its values and steps through the rows, returning them in ID order. The
 * harvest empties and refills T02 and T03, while the window and the tools only read.
 */
#include "catalogue/category_database.h"

namespace zelvo {
namespace {

// The statements the window and the harvest issue; each value is a bound "?"
// parameter, never text joined into the statement.
constexpr std::string_view kSelectTopNames = "SELECT CT1_Name FROM T01_Category1 ORDER BY ID";
// The ID, not the row order, is looked up, so a list position matches the name list only while the
// IDs run 1, 2, 3 with no gaps.
constexpr std::string_view kSelectTopCode = "SELECT CT1_Code FROM T01_Category1 WHERE ID = ?";
// The join matches on both CT2_Code and CT1_Code, so a third-level row attaches only to the
// second-level category of the same top level. Because it is an inner join, a second-level
// category without third-level rows yields no row at all.
constexpr std::string_view kSelectTree =
    "SELECT T02_Category2.CT2_Code, T03_Category3.CT3_Code, T02_Category2.CT2_Name, "
    "T03_Category3.CT3_Name FROM T02_Category2 INNER JOIN T03_Category3 ON "
    "(T03_Category3.CT2_Code = T02_Category2.CT2_Code) AND "
    "(T02_Category2.CT1_Code = T03_Category3.CT1_Code) WHERE (T02_Category2.CT1_Code = ?) "
    "ORDER BY T03_Category3.ID";
// There is no WHERE clause, so both deletes empty the whole table for every top-level category.
constexpr std::string_view kDeleteCategory2 = "DELETE FROM T02_Category2";
constexpr std::string_view kDeleteCategory3 = "DELETE FROM T03_Category3";
constexpr std::string_view kInsertCategory2 =
    "INSERT INTO T02_Category2 (CT1_Code, CT2_Code, CT2_Name) VALUES (?,?,?)";
constexpr std::string_view kSelectCategory2 =
    "SELECT CT1_Code, CT2_Code, CT2_Name FROM T02_Category2 ORDER BY ID";
constexpr std::string_view kInsertCategory3 =
    "INSERT INTO T03_Category3 (CT1_Code, CT2_Code, CT3_Code, CT3_Name) VALUES (?,?,?,?)";

constexpr std::string_view kSelectCategory1 =
    "SELECT ID, CT1_Code, CT1_Name FROM T01_Category1 ORDER BY ID";
constexpr std::string_view kSelectCategory3 =
    "SELECT CT1_Code, CT2_Code, CT3_Code, CT3_Name FROM T03_Category3 ORDER BY ID";

}  // namespace

SqliteDb OpenCategoryDatabase(const std::string& path, bool writable) {
    return SqliteDb(path, writable ? SqliteDb::Mode::kReadWrite : SqliteDb::Mode::kReadOnly);
}

std::vector<std::string> ReadTopCategoryNames(SqliteDb& db) {
    Statement query(db, kSelectTopNames);
    std::vector<std::string> names;
    while (query.Step()) names.push_back(query.ColumnText(0));
    return names;
}

std::optional<std::int64_t> ReadTopCategoryCode(SqliteDb& db, int list_position) {
    Statement query(db, kSelectTopCode);
    // The list position counts from 0 and the ID from 1, so position 0 reads the row with ID 1.
    query.Bind(1, static_cast<std::int64_t>(list_position) + 1);
    // No row with that ID gives no code rather than an error.
    if (!query.Step()) return std::nullopt;
    return query.ColumnInt(0);
}

// Each row holds the second-level code, the third-level code, the second-level name and the
// third-level name, in that order, ordered by the third-level ID.
std::vector<CategoryTreeRow> ReadCategoryTreeRows(SqliteDb& db, std::int64_t ct1_code) {
    Statement query(db, kSelectTree);
    query.Bind(1, ct1_code);
    std::vector<CategoryTreeRow> rows;
    while (query.Step()) {
        rows.push_back(
            {query.ColumnInt(0), query.ColumnInt(1), query.ColumnText(2), query.ColumnText(3)});
    }
    return rows;
}

void DeleteCategory2Rows(SqliteDb& db) {
    Statement(db, kDeleteCategory2).Run();
}

void DeleteCategory3Rows(SqliteDb& db) {
    Statement(db, kDeleteCategory3).Run();
}

void InsertCategory2Row(SqliteDb& db, const Category2Row& row) {
    Statement insert(db, kInsertCategory2);
    // The parameter indexes follow the column list of kInsertCategory2.
    insert.Bind(1, row.ct1_code).Bind(2, row.ct2_code).Bind(3, row.ct2_name);
    insert.Run();
}

void InsertCategory3Row(SqliteDb& db, const Category3Row& row) {
    Statement insert(db, kInsertCategory3);
    insert.Bind(1, row.ct1_code).Bind(2, row.ct2_code).Bind(3, row.ct3_code).Bind(4, row.ct3_name);
    insert.Run();
}

std::vector<Category2Row> ReadCategory2Rows(SqliteDb& db) {
    Statement query(db, kSelectCategory2);
    std::vector<Category2Row> rows;
    while (query.Step()) {
        rows.push_back({query.ColumnInt(0), query.ColumnInt(1), query.ColumnText(2)});
    }
    return rows;
}

// Fields arrive as ID, CT1_Code and CT1_Name, ordered by ID like ReadTopCategoryNames.
std::vector<Category1Row> ReadCategory1Rows(SqliteDb& db) {
    Statement query(db, kSelectCategory1);
    std::vector<Category1Row> rows;
    while (query.Step()) {
        rows.push_back({query.ColumnInt(0), query.ColumnInt(1), query.ColumnText(2)});
    }
    return rows;
}

std::vector<Category3Row> ReadCategory3Rows(SqliteDb& db) {
    Statement query(db, kSelectCategory3);
    std::vector<Category3Row> rows;
    while (query.Step()) {
        rows.push_back(
            {query.ColumnInt(0), query.ColumnInt(1), query.ColumnInt(2), query.ColumnText(3)});
    }
    return rows;
}

}  // namespace zelvo
