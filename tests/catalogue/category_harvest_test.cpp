/*
 * Tests HarvestCategories, HarvestCategory2 and HarvestCategory3 against a FakeMarketplace that
 * serves pages rendered from AwkwardCatalogue, on a database that starts with OldCatalogue. A
 * harvest reads the page at r/-C1001/ for the second level, then one page per second-level row for
 * the third level. It reports each step to a progress callback, passes any failed statement to a
 * log callback, and checks a StopRequest. A successful run replaces the second- and third-level
 * rows. The parameterized cases check that every failure, and every stop, leaves the rows as they
 * were and fetches no more pages than the expected count.
 */
#include "catalogue/category_harvest.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalogue/category_page_reader.h"
#include "catalogue_fixture.h"

namespace zelvo {
namespace {

using test::AwkwardCatalogue;
using test::FakeMarketplace;

constexpr const char* kBase = "https://zelvo.test/";

// The rows the database holds before a harvest: a harvest that fails must
// leave exactly these.
CategoryCatalogue OldCatalogue() {
    // Codes such as 900101 don't occur in AwkwardCatalogue, so any old row left behind shows up in
    // the comparisons.
    return {{{1, 0, "全カテゴリ"}, {2, 1001, "レディースファッション"}},
            {{1001, 900101, "古い分類"}},
            {{1001, 900101, 90010101, "古い下位分類"}}};
}

class HarvestTest : public ::testing::Test {
protected:
    HarvestTest() { test::StoreCatalogue(db, OldCatalogue()); }

    // The progress callback records "text position/maximum" and requests a stop when that text
    // equals stop_at. The recorded text always holds a space, so an empty stop_at never matches.
    HarvestContext Context() {
        return {market,
                kBase,
                dir.File("tmp.dat"),
                db,
                [this](const HarvestProgress& p) {
                    progress.push_back(p.text + " " + std::to_string(p.position) + "/" +
                                       std::to_string(p.maximum));
                    if (progress.back() == stop_at) stop.Request();
                },
                [this](std::string_view sql) { log.emplace_back(sql); },
                &stop};
    }

    std::string Address(std::int64_t code) const { return kBase + CategoryPagePath(code); }

    test::TempDir dir;
    SqliteDb db = test::CreateCategoryDatabase(dir.File("zlv_data.db"));
    CategoryCatalogue catalogue = AwkwardCatalogue();
    FakeMarketplace market{kBase, RenderCategoryPages(catalogue)};
    std::vector<std::string> progress;
    std::vector<std::string> log;
    StopRequest stop;
    std::string stop_at;  // the progress at which a stop is requested
};

TEST_F(HarvestTest, BothLevelsComeBackAsTheRowsThePagesWereMadeFrom) {
    // The quote, the commas (a second-level name with a comma still gets its
    // third level), the wave dashes and the placeholder all survive.
    const HarvestResult result = HarvestCategories(Context());

    // Five second-level rows and six third-level rows, the placeholder among them.
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.category2_rows, 5);
    EXPECT_EQ(result.category3_rows, 6);
    EXPECT_TRUE(result.pages_without_list.empty());
    EXPECT_EQ(ReadCategory2Rows(db), catalogue.second);
    EXPECT_EQ(ReadCategory3Rows(db), catalogue.third);
    EXPECT_EQ(ReadCategory1Rows(db), OldCatalogue().top);  // the top level is never written
    EXPECT_EQ(market.requested,
              (std::vector<std::string>{kBase + std::string("r/-C1001/"), Address(100101),
                                        Address(100102), Address(100103), Address(100201),
                                        Address(100202)}));
    // While second-level rows are found, the count rises with a maximum of 0; after that, each
    // third-level page is reported as n of 5.
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "1件 0/0", "2件 0/0", "3件 0/0", "4件 0/0", "5件 0/0", "1/5ページ 1/5",
                            "2/5ページ 2/5", "3/5ページ 3/5", "4/5ページ 4/5", "5/5ページ 5/5"}));
    EXPECT_TRUE(log.empty());
}

// HarvestCategory2 on its own replaces the second level and leaves the third level empty;
// HarvestCategory3 then refills it from the stored second-level rows.
TEST_F(HarvestTest, TheSecondLevelAloneEmptiesTheThirdAndTheThirdFillsItAgain) {
    const HarvestResult second = HarvestCategory2(Context());
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_EQ(ReadCategory2Rows(db), catalogue.second);
    EXPECT_TRUE(ReadCategory3Rows(db).empty());

    const HarvestResult third = HarvestCategory3(Context());
    ASSERT_TRUE(third.ok) << third.message;
    EXPECT_EQ(third.category3_rows, 6);
    EXPECT_EQ(ReadCategory3Rows(db), catalogue.third);
}

// A page without the marker does not fail the harvest: its address is listed, and none of its
// third-level rows are written.
TEST_F(HarvestTest, AThirdLevelPageWithoutItsEndMarkerLeavesThatCategoryOut) {
    market.pages[Address(100102)] = "<html>\n</html>\n";
    const HarvestResult result = HarvestCategories(Context());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.pages_without_list, std::vector<std::string>{Address(100102)});
    for (const Category3Row& row : ReadCategory3Rows(db)) EXPECT_NE(row.ct2_code, 100102);
}

TEST_F(HarvestTest, ASecondLevelRowWithoutANameIsSkippedWithoutAFetch) {
    // The pages are rendered again so that the second-level page itself lists "Levi's" (100102)
    // with no name.
    catalogue.second[1].ct2_name.clear();
    market.pages = {};
    for (const auto& [path, body] : RenderCategoryPages(catalogue))
        market.pages[kBase + path] = body;
    ASSERT_TRUE(HarvestCategory2(Context()).ok);
    market.requested.clear();

    ASSERT_TRUE(HarvestCategory3(Context()).ok);
    // Four pages instead of five, yet the progress still counts to 5 of 5, because the nameless
    // row is counted but not fetched.
    EXPECT_EQ(market.requested.size(), 4u);
    EXPECT_EQ(progress.back(), "5/5ページ 5/5");
}

// A stop (the window closed during a harvest) fetches no further page and
// writes nothing.
TEST_F(HarvestTest, AStopFetchesNoFurtherPageAndWritesNothing) {
    // A stop requested on the progress "n/5" comes before page n is fetched, so "2/5" leaves two
    // requests: the second-level page and the first third-level page.
    const struct {
        const char* name;
        const char* stop_at;  // empty: requested before the harvest starts
        size_t requests;
    } cases[] = {
        {"before the first page", "", 0},
        {"before a third-level page", "2/5ページ 2/5", 2},
        {"before the last page", "5/5ページ 5/5", 5},
    };
    // Read once, so each case must also leave the database unchanged for the case after it.
    const CategoryCatalogue before = test::ReadCatalogue(db);
    for (const auto& c : cases) {
        market.requested.clear();
        // The stop from the case before stays set until it is cleared.
        stop.Clear();
        stop_at = c.stop_at;
        if (stop_at.empty()) stop.Request();
        const HarvestResult result = HarvestCategories(Context());
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.message, "The harvest was stopped. The category database is unchanged.")
            << c.name;
        EXPECT_EQ(market.requested.size(), c.requests) << c.name;
        EXPECT_EQ(test::ReadCatalogue(db), before) << c.name;
    }
}

// After a full harvest, running the third level again deletes the rows and inserts them anew
// rather than updating them, so every ID rises while the contents stay the same.
TEST_F(HarvestTest, RunningTheThirdLevelAgainGivesEveryRowAHigherId) {
    ASSERT_TRUE(HarvestCategories(Context()).ok);
    auto id = [&](const char* sql) {
        Statement query(db, sql);
        query.Step();
        return query.ColumnInt(0);
    };
    const std::int64_t last = id("SELECT max(ID) FROM T03_Category3");
    ASSERT_TRUE(HarvestCategory3(Context()).ok);
    EXPECT_GT(id("SELECT min(ID) FROM T03_Category3"), last);
    EXPECT_EQ(ReadCategory3Rows(db), catalogue.third);
}

// arrange changes the marketplace or the database before the run, harvest picks which of the three
// entry points runs, and requests is the number of fetches before the harvest gives up.
struct FailureCase {
    const char* name;
    std::function<void(FakeMarketplace&, SqliteDb&)> arrange;
    HarvestResult (*harvest)(const HarvestContext&);
    const char* message;  // a part of the result's message
    size_t requests;      // pages requested before the harvest gave up
};

// Prints only the case's name in gtest output.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class HarvestFailureTest : public HarvestTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HarvestFailureTest, LeavesTheDatabaseExactlyAsItWas) {
    const FailureCase& c = GetParam();
    c.arrange(market, db);
    // Read after arrange, because some cases change the database themselves (a delete, a trigger).
    const CategoryCatalogue before = test::ReadCatalogue(db);
    const HarvestResult result = c.harvest(Context());

    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("The category database is unchanged."), std::string::npos);
    EXPECT_EQ(market.requested.size(), c.requests);
    EXPECT_EQ(test::ReadCatalogue(db), before);
}

// A second-level failure stops after 1 request. A failure on the third page (100103) comes after
// the second-level page and the pages for 100101 and 100102, making 4.
const FailureCase kFailures[] = {
    {"panel_unreachable",
     [](FakeMarketplace& m, SqliteDb&) { m.unreachable.insert(m.base + "r/-C1001/"); },
     HarvestCategories, "Could not fetch https://zelvo.test/r/-C1001/", 1},
    {"panel_unreachable_second_level_only",
     [](FakeMarketplace& m, SqliteDb&) { m.unreachable.insert(m.base + "r/-C1001/"); },
     HarvestCategory2, "Could not fetch", 1},
    {"panel_without_box",
     [](FakeMarketplace& m, SqliteDb&) { m.pages.erase(m.base + "r/-C1001/"); }, HarvestCategory2,
     "Found no second-level categories", 1},
    // The third page gets no response: the harvest stops there, and no page is
    // read in its place.
    {"third_level_page_unreachable",
     [](FakeMarketplace& m, SqliteDb&) { m.unreachable.insert(m.base + "r/-C100103/"); },
     HarvestCategories, "Could not fetch https://zelvo.test/r/-C100103/", 4},
    // An error page would read as a category without rows: it fails the harvest.
    {"third_level_page_answers_503",
     [](FakeMarketplace& m, SqliteDb&) { m.statuses[m.base + "r/-C100103/"] = 503; },
     HarvestCategories, "https://zelvo.test/r/-C100103/ answered with HTTP status 503", 4},
    {"panel_answers_404",
     [](FakeMarketplace& m, SqliteDb&) { m.statuses[m.base + "r/-C1001/"] = 404; },
     HarvestCategory2, "answered with HTTP status 404", 1},
    {"third_level_pages_list_nothing",
     [](FakeMarketplace& m, SqliteDb&) {
         // Every page except the second-level one is emptied, so all five third-level pages list
         // nothing, and all six requests are made before the run fails.
         for (auto& [address, body] : m.pages) {
             if (address != m.base + "r/-C1001/") body = "<html>\n</html>\n";
         }
     },
     HarvestCategories, "Found no third-level categories on the 5", 6},
    {"no_second_level_rows",
     [](FakeMarketplace&, SqliteDb& db) { db.Execute("DELETE FROM T02_Category2"); },
     HarvestCategory3, "harvest the second level first", 0},
    {"statement_fails",
     [](FakeMarketplace&, SqliteDb& db) {
         // The trigger aborts only the insert for 10010301, so every page is fetched and the
         // failure comes while writing; SQLite's "refused" ends the message.
         db.Execute(
             "CREATE TRIGGER refuse BEFORE INSERT ON T03_Category3 WHEN NEW.CT3_Code = 10010301 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
     },
     HarvestCategories, "could not be written: refused", 6},
};

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Faults, HarvestFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the refused statement is logged, with its values written out as SQL literals, including the
// quoted name that holds a comma.
TEST_F(HarvestTest, AFailedStatementGoesToTheLogWithItsValues) {
    ASSERT_TRUE(HarvestCategory2(Context()).ok);
    db.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON T03_Category3 WHEN NEW.CT3_Code = 10010301 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ASSERT_FALSE(HarvestCategory3(Context()).ok);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("INSERT INTO T03_Category3 (CT1_Code, CT2_Code, CT3_Code, CT3_Name) "
                          "VALUES (1001,100103,10010301,'カーディガン, ボレロ')"),
              std::string::npos)
        << log[0];
}

}  // namespace
}  // namespace zelvo
