// Shared pieces of the catalogue tests: a fresh category database made from the
// shipped schema, a marketplace stand-in that serves pages from memory, and a
// small catalogue holding every awkward kind of name.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/category_database.h"
#include "catalogue/category_pages.h"
#include "support/temp_dir.h"
#include "web/page_source.h"

namespace zelvo {

// Readable rows in test failures.
inline void PrintTo(const Category1Row& r, std::ostream* os) {
    *os << "{" << r.id << ", " << r.ct1_code << ", " << r.ct1_name << "}";
}
inline void PrintTo(const Category2Row& r, std::ostream* os) {
    *os << "{" << r.ct1_code << ", " << r.ct2_code << ", " << r.ct2_name << "}";
}
inline void PrintTo(const Category3Row& r, std::ostream* os) {
    *os << "{" << r.ct1_code << ", " << r.ct2_code << ", " << r.ct3_code << ", " << r.ct3_name
        << "}";
}
inline void PrintTo(const CategoryTreeRow& r, std::ostream* os) {
    *os << "{" << r.ct2_code << ", " << r.ct3_code << ", " << r.ct2_name << ", " << r.ct3_name
        << "}";
}
inline void PrintTo(const CategoryCatalogue& c, std::ostream* os) {
    *os << "\n top:";
    for (const auto& r : c.top) PrintTo(r, &(*os << "\n  "));
    *os << "\n second:";
    for (const auto& r : c.second) PrintTo(r, &(*os << "\n  "));
    *os << "\n third:";
    for (const auto& r : c.third) PrintTo(r, &(*os << "\n  "));
}

}  // namespace zelvo

namespace zelvo::test {

// An empty category database at `path`, made from db/schema.sql.
inline SqliteDb CreateCategoryDatabase(const std::string& path) {
    SqliteDb db(path, SqliteDb::Mode::kCreate);
    db.Execute("BEGIN;\n" + ReadFileBytes(ZELVO_CATEGORY_SCHEMA) + "\nCOMMIT;");
    return db;
}

inline void InsertCategory1Row(SqliteDb& db, const Category1Row& row) {
    Statement insert(db, "INSERT INTO T01_Category1 (ID, CT1_Code, CT1_Name) VALUES (?,?,?)");
    insert.Bind(1, row.id).Bind(2, row.ct1_code).Bind(3, row.ct1_name).Run();
}

inline void StoreCatalogue(SqliteDb& db, const CategoryCatalogue& catalogue) {
    Transaction transaction(db);
    for (const auto& row : catalogue.top) InsertCategory1Row(db, row);
    for (const auto& row : catalogue.second) InsertCategory2Row(db, row);
    for (const auto& row : catalogue.third) InsertCategory3Row(db, row);
    transaction.Commit();
}

inline CategoryCatalogue ReadCatalogue(SqliteDb& db) {
    return {ReadCategory1Rows(db), ReadCategory2Rows(db), ReadCategory3Rows(db)};
}

// Serves pages by address; an unknown address gets a page without any marker.
// An address in `unreachable` gets no response: the file is removed and the
// fetch reports failure, as the real fetcher does.
class FakeMarketplace : public PageSource {
public:
    FakeMarketplace(std::string base, const std::map<std::string, std::string>& pages_by_path)
        : base(std::move(base)) {
        for (const auto& [path, body] : pages_by_path) pages[this->base + path] = body;
    }

    FetchResult FetchPageToFile(const std::string& address, const std::string& path) override {
        requested.push_back(address);
        if (unreachable.count(address) != 0) {
            std::filesystem::remove(path);
            return FetchResult::NoAnswer("unreachable");
        }
        const auto found = pages.find(address);
        WriteFileBytes(path, found == pages.end() ? "<html>\n</html>\n" : found->second);
        const auto status = statuses.find(address);
        return FetchResult::Answered(status == statuses.end() ? 200 : status->second, true);
    }
    FetchResult DownloadFileTo(const std::string&, const std::string&) override {
        return FetchResult::Answered(404, false);
    }

    std::string base;
    std::map<std::string, std::string> pages;
    std::set<std::string> unreachable;
    std::map<std::string, long> statuses;  // answers other than 200, by address
    std::vector<std::string> requested;
};

// Two top-level categories with every kind of name the harvest must keep: a
// quote, a comma (at both levels), wave dashes, and a second-level category
// without a third level (its placeholder row).
inline CategoryCatalogue AwkwardCatalogue() {
    return {
        {{1, 0, "全カテゴリ"}, {2, 1001, "レディースファッション"}, {3, 1002, "ベビー・キッズ"}},
        {{1001, 100101, "トップス"},
         {1001, 100102, "Levi's"},
         {1001, 100103, "ニット, セーター"},
         {1002, 100201, "ベビー服（～95cm）"},
         {1002, 100202, "おくるみ"}},
        {{1001, 100101, 10010101, "Tシャツ・カットソー"},
         {1001, 100101, 10010102, "シャツ・ブラウス"},
         {1001, 100102, 10010201, "501's"},
         {1001, 100103, 10010301, "カーディガン, ボレロ"},
         {1002, 100201, 10020101, "ロンパース（～70cm）"},
         {1002, 100202, 100202, "おくるみ"}},
    };
}

}  // namespace zelvo::test
