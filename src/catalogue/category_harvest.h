// Rebuilds the second and third levels of the category database from the
// marketplace's own category pages. A maintenance function: the window's
// hidden ｶﾃ2/ｶﾃ3 buttons and `zelvo-catalogue harvest` call it.
//
// Every harvest reads all of its pages first and then writes the tables in one
// transaction. Any page that could not be fetched, a harvest that found
// nothing, a stop requested before the writing began, or a statement that
// failed leaves the database exactly as it was, and the result says why. Runs
// on the thread that owns the database connection (which need not be the
// program's main thread); the callbacks are called on that thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/category_database.h"
#include "web/page_source.h"
#include "platform/stop_request.h"

namespace zelvo {

// What the window shows while a harvest runs.
struct HarvestProgress {
    std::string text;  // the status label, UTF-8: "12件" or "3/120ページ"
    int position = 0;  // the progress bar; maximum 0 means no bar (second level)
    int maximum = 0;
};

// The window's message after a successful second-level harvest.
inline constexpr std::string_view kHarvestDoneMessage = "終了";

struct HarvestContext {
    PageSource& pages;
    std::string base_address;  // the marketplace's base address
    std::string
        page_file;  // the harvest's own page file (web/page_file.h), overwritten by every page
    SqliteDb& database;
    std::function<void(const HarvestProgress&)> progress;  // may be empty
    // Receives the text of a statement that failed, with its values; may be empty.
    std::function<void(std::string_view)> log;
    // Polled before every page and before the writing; may be null. Once the
    // writing has begun it runs to its end, so the tables are never left
    // half-written. Hand the same request to the fetcher to cut a page short.
    const StopRequest* stop = nullptr;
};

struct HarvestResult {
    bool ok = false;
    // Why the harvest failed, in English, ending with the note that the
    // database is unchanged; empty on success.
    std::string message;
    int category2_rows = 0;  // rows written to T02_Category2
    int category3_rows = 0;  // rows written to T03_Category3
    // Addresses of third-level pages without the "keyword_hit_area" end
    // marker that listed nothing: their categories got no row, so they do not
    // appear in the tree.
    std::vector<std::string> pages_without_list;
};

// Reads the panel page "r/-C1001/" and replaces T02_Category2 with the
// second-level categories found there; empties T03_Category3, which must be
// harvested again. Progress: "N件" for every category found.
HarvestResult HarvestCategory2(const HarvestContext& context);

// Reads the page "r/-C" + code + "/" of every T02_Category2 row, in ID order,
// and replaces T03_Category3 with the third-level categories found there (a
// placeholder row for a category without a third level). A row with an empty
// name is skipped without a fetch. Progress: "k/nページ" with the bar at k of n,
// before each page.
HarvestResult HarvestCategory3(const HarvestContext& context);

// Both levels in order, written in one transaction: the database gets either
// the complete new tree or nothing.
HarvestResult HarvestCategories(const HarvestContext& context);

}  // namespace zelvo
