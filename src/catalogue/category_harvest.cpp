/*
 * Runs the category harvests in two phases. The Collect functions fetch each page through
 * FetchLines into the one page file, read it with the page reader and gather rows in memory. Only
 * then does WriteAll open one transaction on the context's connection and replace the tables.
 * Every failure goes through Fail, which fills the result and returns false, so each caller simply
 * returns the result it already holds. HarvestCategories hands the second level it has just read
 * straight to the third-level pass, while HarvestCategory3 takes its parents from T02_Category2.
 */
#include "catalogue/category_harvest.h"

#include <iterator>
#include <utility>

#include "catalogue/category_page_reader.h"
#include "web/marketplace.h"

namespace zelvo {
namespace {

constexpr std::string_view kUnchanged = " The category database is unchanged.";

// Always returns false, so a caller can fail with one return statement; ok is reset and any
// earlier message is replaced.
bool Fail(HarvestResult& result, std::string why) {
    result.ok = false;
    result.message = std::move(why);
    result.message += kUnchanged;
    return false;
}

// Does nothing without a log callback; the logged line carries error.sql() so that a failed
// statement can be traced to its values.
void LogFailure(const HarvestContext& context, const DatabaseError& error) {
    if (!context.log) return;
    context.log("statement failed (" + std::string(error.what()) + "): " + error.sql());
}

bool Stopped(const HarvestContext& context) {
    return context.stop != nullptr && context.stop->Requested();
}

bool FailStopped(HarvestResult& result) {
    return Fail(result, "The harvest was stopped.");
}

void Report(const HarvestContext& context, HarvestProgress progress) {
    if (context.progress) context.progress(progress);
}

std::string PageAddress(const HarvestContext& context, std::string_view path) {
    return MarketplaceAddress(NormaliseBaseAddress(context.base_address), path);
}

// Fetches one page into the page file and reads it back. Only a 2xx answer
// counts: an error page would read as a category without rows and delete it.
// The fetcher removes the file when no complete response arrived, so an
// older page is never read in its place.
bool FetchLines(const HarvestContext& context, const std::string& address, PageLines& lines,
                HarvestResult& result) {
    // Checked before the fetch so that a stop costs no further request.
    if (Stopped(context)) return FailStopped(result);
    const FetchResult fetched = context.pages.FetchPageToFile(address, context.page_file);
    // A stop cuts the fetch under way short; that is no fault of the page.
    if (Stopped(context)) return FailStopped(result);
    // The checks run from the local file outward: the page file, then an incomplete transfer, then
    // the status. The message names the first of these that fails.
    if (fetched.local_failure()) {
        return Fail(result, "Could not write the page file: " + fetched.error + ".");
    }
    if (!fetched.complete) {
        return Fail(result, "Could not fetch " + address + " (" + fetched.error + ").");
    }
    if (!fetched.ok_status()) {
        return Fail(result,
                    address + " answered with HTTP status " + std::to_string(fetched.status) + ".");
    }
    if (!LoadPageLines(context.page_file, lines)) {
        return Fail(result, "Could not read the page file " + context.page_file +
                                " after fetching " + address + ".");
    }
    return true;
}

bool CollectCategory2(const HarvestContext& context, std::vector<Category2Row>& rows,
                      HarvestResult& result) {
    const std::string address = PageAddress(context, kSecondLevelPanelPath);
    PageLines lines;
    if (!FetchLines(context, address, lines, result)) return false;
    rows = ReadSecondLevelPanel(lines);
    // The panel is read whole before any progress is shown, so the counts 1件, 2件 … are all
    // reported after parsing. Their maximum of 0 means no bar is shown.
    for (size_t n = 1; n <= rows.size(); ++n) Report(context, {std::to_string(n) + "件", 0, 0});
    // An empty panel counts as a failure rather than being written, since writing it would empty
    // both tables.
    if (rows.empty()) return Fail(result, "Found no second-level categories on " + address + ".");
    return true;
}

bool CollectCategory3(const HarvestContext& context, const std::vector<Category2Row>& parents,
                      std::vector<Category3Row>& rows, HarvestResult& result) {
    const int total = static_cast<int>(parents.size());
    PageLines lines;
    for (int k = 0; k < total; ++k) {
        const Category2Row& parent = parents[static_cast<size_t>(k)];
        // Progress is reported before each parent and counted from 1, parents skipped for an empty
        // name included, so a full pass leaves the bar at total of total.
        Report(context,
               {std::to_string(k + 1) + "/" + std::to_string(total) + "ページ", k + 1, total});
        if (parent.ct2_name.empty()) continue;
        const std::string address = PageAddress(context, CategoryPagePath(parent.ct2_code));
        // One failed page aborts the whole pass, and nothing gathered so far is written.
        if (!FetchLines(context, address, lines, result)) return false;
        ThirdLevelPage page = ReadThirdLevelPage(lines, parent);
        // ReadThirdLevelPage adds the placeholder whenever it finds the end marker. An empty
        // result therefore means the marker was missing and nothing was listed; the pass goes on
        // and only records the address.
        if (page.rows.empty()) result.pages_without_list.push_back(address);
        rows.insert(rows.end(), std::make_move_iterator(page.rows.begin()),
                    std::make_move_iterator(page.rows.end()));
    }
    if (rows.empty()) {
        return Fail(result, "Found no third-level categories on the " + std::to_string(total) +
                                " second-level category pages.");
    }
    return true;
}

// Runs `write` in one transaction, unless a stop was requested. A failed
// statement goes to the log with its text and rolls everything back.
template <typename Write>
bool WriteAll(const HarvestContext& context, HarvestResult& result, Write write) {
    // This is the last stop check. From here the transaction runs either to its commit or to a
    // failed statement.
    if (Stopped(context)) return FailStopped(result);
    try {
        Transaction transaction(context.database);
        write();
        transaction.Commit();
        return true;
    } catch (const DatabaseError& error) {
        LogFailure(context, error);
        return Fail(result, "The category database could not be written: " +
                                std::string(error.what()) + ".");
    }
}

// Third-level rows refer to second-level codes, so replacing the second level also empties the
// third. Within HarvestCategories, WriteCategory3 then deletes the already empty table again
// before inserting.
void WriteCategory2(SqliteDb& db, const std::vector<Category2Row>& rows) {
    DeleteCategory2Rows(db);
    DeleteCategory3Rows(db);
    for (const Category2Row& row : rows) InsertCategory2Row(db, row);
}

void WriteCategory3(SqliteDb& db, const std::vector<Category3Row>& rows) {
    DeleteCategory3Rows(db);
    for (const Category3Row& row : rows) InsertCategory3Row(db, row);
}

}  // namespace

HarvestResult HarvestCategory2(const HarvestContext& context) {
    HarvestResult result;
    std::vector<Category2Row> rows;
    if (!CollectCategory2(context, rows, result)) return result;
    if (!WriteAll(context, result, [&] { WriteCategory2(context.database, rows); })) return result;
    result.ok = true;
    result.category2_rows = static_cast<int>(rows.size());
    return result;
}

HarvestResult HarvestCategory3(const HarvestContext& context) {
    HarvestResult result;
    std::vector<Category2Row> parents;
    try {
        parents = ReadCategory2Rows(context.database);
    } catch (const DatabaseError& error) {
        LogFailure(context, error);
        Fail(result, "T02_Category2 could not be read: " + std::string(error.what()) + ".");
        return result;
    }
    // Without parents there is no page to fetch, so the harvest ends before any request.
    if (parents.empty()) {
        Fail(result, "T02_Category2 holds no categories: harvest the second level first.");
        return result;
    }
    std::vector<Category3Row> rows;
    if (!CollectCategory3(context, parents, rows, result)) return result;
    if (!WriteAll(context, result, [&] { WriteCategory3(context.database, rows); })) return result;
    result.ok = true;
    result.category3_rows = static_cast<int>(rows.size());
    return result;
}

HarvestResult HarvestCategories(const HarvestContext& context) {
    HarvestResult result;
    std::vector<Category2Row> parents;
    std::vector<Category3Row> rows;
    // Both levels are collected before either table is touched, and the third-level pass uses
    // these in-memory parents, not T02_Category2.
    if (!CollectCategory2(context, parents, result)) return result;
    if (!CollectCategory3(context, parents, rows, result)) return result;
    const bool written = WriteAll(context, result, [&] {
        WriteCategory2(context.database, parents);
        WriteCategory3(context.database, rows);
    });
    if (!written) return result;
    result.ok = true;
    result.category2_rows = static_cast<int>(parents.size());
    result.category3_rows = static_cast<int>(rows.size());
    return result;
}

}  // namespace zelvo
