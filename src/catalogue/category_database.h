// The category database: db/zlv_data.db under the program folder, three tables
// for the three levels of the marketplace's category tree.
//
// One function per statement the program issues. Values are always bound as
// parameters, never joined into the statement text, so a name may hold any
// character. Names are stored and returned as UTF-8; the window shows them as
// they are and the engine converts them to CP932 itself. Codes are the
// marketplace's positive decimal category codes (0 only for the first
// top-level row, which stands for all categories).
//
// Every function throws DatabaseError when its statement fails. All of them
// run on the thread that owns the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/sqlite_db.h"
#include "settings/program_folder.h"  // CategoryDatabaseFile

namespace zelvo {

// What every program says when the category database is missing or unusable (UTF-8).
inline constexpr std::string_view kDatabaseMessage =
    "DBファイルの設定が正しくありません。\n管理者に確認してください。";

// A row of T01_Category1: the top level, shipped with the database, never written.
struct Category1Row {
    std::int64_t id = 0;  // ID: 1, 2, 3 ... in display order
    std::int64_t ct1_code = 0;
    std::string ct1_name;
    bool operator==(const Category1Row&) const = default;
};

// A row of T02_Category2 (its ID, assigned on insertion, is only an order).
struct Category2Row {
    std::int64_t ct1_code = 0;  // the parent top-level category
    std::int64_t ct2_code = 0;
    std::string ct2_name;
    bool operator==(const Category2Row&) const = default;
};

// A row of T03_Category3. It belongs to the T02_Category2 row with the same
// ct1_code and ct2_code. A second-level category without a third level of its
// own has one placeholder row with ct3_code == ct2_code and the same name.
struct Category3Row {
    std::int64_t ct1_code = 0;
    std::int64_t ct2_code = 0;
    std::int64_t ct3_code = 0;
    std::string ct3_name;
    bool operator==(const Category3Row&) const = default;
};

// One row of the tree query, in T03_Category3 ID order.
struct CategoryTreeRow {
    std::int64_t ct2_code = 0;
    std::int64_t ct3_code = 0;
    std::string ct2_name;
    std::string ct3_name;
    bool operator==(const CategoryTreeRow&) const = default;
};

// Opens the category database file; it must exist (the program never creates
// it). Throws DatabaseError when it is missing or is not a database.
SqliteDb OpenCategoryDatabase(const std::string& path, bool writable);

// "SELECT CT1_Name FROM T01_Category1 ORDER BY ID": every top-level name, in
// list order (position 0 is "全カテゴリ", all categories).
std::vector<std::string> ReadTopCategoryNames(SqliteDb& db);

// "SELECT CT1_Code FROM T01_Category1 WHERE ID = " (list position + 1): the
// code of the top-level category at a 0-based list position; nullopt when
// there is no such row.
std::optional<std::int64_t> ReadTopCategoryCode(SqliteDb& db, int list_position);

// The second and third levels under one top-level code: T02_Category2 joined
// with T03_Category3 on both codes, in T03_Category3 ID order. A second-level
// row without any third-level row does not appear.
std::vector<CategoryTreeRow> ReadCategoryTreeRows(SqliteDb& db, std::int64_t ct1_code);

// The harvest's statements.
void DeleteCategory2Rows(SqliteDb& db);  // "DELETE FROM T02_Category2"
void DeleteCategory3Rows(SqliteDb& db);  // "DELETE FROM T03_Category3"
void InsertCategory2Row(SqliteDb& db, const Category2Row& row);
void InsertCategory3Row(SqliteDb& db, const Category3Row& row);
// "SELECT CT1_Code, CT2_Code, CT2_Name FROM T02_Category2 ORDER BY ID".
std::vector<Category2Row> ReadCategory2Rows(SqliteDb& db);

// Whole tables in ID order, for the maintenance program, the sample
// marketplace and the tests; the window does not use them.
std::vector<Category1Row> ReadCategory1Rows(SqliteDb& db);
std::vector<Category3Row> ReadCategory3Rows(SqliteDb& db);

}  // namespace zelvo
