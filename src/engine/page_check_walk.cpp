/*
 * Fetches one page of each kind that a job reads and reports each page's rule families, collecting
 * the failed ones into a PageCheckResult. WalkPagesToCheck drives a private Walk object in a fixed
 * order: the search result page, the item page of its first product, a seller's listing, then the
 * category panel. One PageLines buffer is reused for every page, so each page's checks and ID
 * lookups must run before the next Fetch clears it. Walk holds the result and whether any page has
 * been fetched yet, which decides the pause. CheckPages makes the page file and a PageFetcher and
 * hands them to the walk.
 */
#include "engine/page_check_walk.h"

#include "engine/retrieval_job.h"
#include "engine/search_crawl.h"
#include "text/cp932_text.h"
#include "web/marketplace.h"
#include "web/page_fetcher.h"
#include "web/page_file.h"

namespace zelvo {
namespace {

class Walk {
public:
    Walk(const PageCheckSetup& setup, PageSource& pages, const std::string& page_file,
         const StopRequest& stop, PageCheckReport& report)
        : setup_(setup), pages_(pages), page_file_(page_file), stop_(stop), report_(report) {}

    // Fetches `address` into `page` after the pause; false when the walk
    // cannot go on (no answer, or a stop).
    bool Fetch(std::string_view what, const std::string& address, PageLines& page) {
        report_.Fetching(what, address);
        page.Clear();
        // The same pause between pages as a job's, cut short by a stop.
        if (!stop_.Pause(fetched_any_ ? setup_.request_interval : std::chrono::milliseconds(0))) {
            result_.end = PageCheckResult::End::kStopped;
            return false;
        }
        fetched_any_ = true;
        const FetchResult fetched = pages_.FetchPageToFile(address, page_file_);
        // A stop during the transfer wins over its outcome: the page, answered or not, is neither
        // loaded nor reported.
        if (stop_.Requested()) {
            result_.end = PageCheckResult::End::kStopped;
            return false;
        }
        if (!fetched.answered()) {
            report_.NoAnswer(fetched.error);
            result_.end = PageCheckResult::End::kUnreachable;
            return false;
        }
        // An answer with a status other than 2xx is still loaded and checked; the status is only
        // reported, so such a page still shows which families it lacks.
        LoadPageLines(page_file_, page);
        if (!fetched.ok_status()) report_.AnsweredWith(fetched.status);
        return true;
    }

    void Report(std::string_view what, const std::vector<FamilyCheck>& checks) {
        report_.Families(what, checks);
        for (const FamilyCheck& check : checks) {
            // Each family that does not pass becomes one entry named "<page>: <family>".
            if (!check.Passed()) result_.failed.push_back(std::string(what) + ": " + check.family);
        }
    }

    void Skip(std::string_view what, PageCheckReport::Missing why) {
        report_.NotChecked(what, why);
        // A page that could not be chosen counts as a failure, so a skipped item or seller page
        // always leaves an entry in failed.
        result_.failed.push_back(std::string(what) + ": not checked");
    }

    // Moves the result out; each return path of WalkPagesToCheck calls it once, as its last step.
    PageCheckResult Result() { return std::move(result_); }

private:
    const PageCheckSetup& setup_;
    PageSource& pages_;
    const std::string& page_file_;
    const StopRequest& stop_;
    PageCheckReport& report_;
    bool fetched_any_ = false;
    PageCheckResult result_;
};

}  // namespace

PageCheckResult WalkPagesToCheck(const PageCheckSetup& setup, PageSource& pages,
                                 const std::string& page_file, const StopRequest& stop,
                                 PageCheckReport& report) {
    Walk walk(setup, pages, page_file, stop, report);
    const std::string base = NormaliseBaseAddress(setup.base_address);

    // The search of the job with nothing but its keyword: all categories,
    // popular first, the keyword as typed (as a UTF-8 job asks for it).
    RetrievalJob search;
    search.Encoding = CsvEncoding::kUtf8;
    // Word holds the keyword converted to CP932, and WordUtf8 holds it as typed; with Encoding set
    // to kUtf8 the search path is built from the UTF-8 keyword.
    search.Word = Utf8ToCp932(setup.word);
    search.WordUtf8 = setup.word;
    PageLines page;
    const std::string result_address = SearchResultAddress(base, "-" + SearchPathTail(search));
    if (!walk.Fetch("search result page", result_address, page)) return walk.Result();
    walk.Report("search result page", CheckResultPage(page));

    // A seller given in the setup is used as it is; the item page's seller is looked up only when
    // none was given.
    std::optional<std::string> seller = setup.seller;
    if (const std::optional<std::string> item_id = FirstResultItemId(page)) {
        if (!walk.Fetch("item page", ItemPageAddress(base, *item_id), page)) return walk.Result();
        walk.Report("item page", CheckItemPage(page, *item_id, base));
        // The seller ID is read here, before the seller page's Fetch clears the buffer.
        if (!seller) seller = ItemPageSellerId(page, *item_id, base);
    } else {
        walk.Skip("item page", PageCheckReport::Missing::kProduct);
    }

    if (seller) {
        if (!walk.Fetch("seller page", SellerPageAddress(base, *seller, kSellerItemsPage), page)) {
            return walk.Result();
        }
        walk.Report("seller page", CheckSellerPage(page));
    } else {
        walk.Skip("seller page", PageCheckReport::Missing::kSeller);
    }

    // The panel is fetched even after a skipped item or seller page; only a stop or a page without
    // an answer ends the walk early.
    if (!walk.Fetch("category panel", MarketplaceAddress(base, kSecondLevelPanelPath), page)) {
        return walk.Result();
    }
    // Without a check_panel rule the panel is reported with no families, so it adds nothing to
    // failed.
    walk.Report("category panel",
                setup.check_panel ? setup.check_panel(page) : std::vector<FamilyCheck>{});
    return walk.Result();
}

PageCheckResult CheckPages(const PageCheckSetup& setup, const StopRequest& stop,
                           PageCheckReport& report) {
    PageCheckResult result;
    // On failure Create fills result.error and the walk never starts.
    const std::optional<PageFile> page_file = PageFile::Create(setup.page_folder, result.error);
    if (!page_file) {
        result.end = PageCheckResult::End::kPageFileFailed;
        return result;
    }
    FetcherOptions options;
    options.ca_file = setup.ca_file;
    options.stop = &stop;
    options.page_interval = setup.request_interval;
    PageFetcher fetcher(options);
    // page_file outlives the walk, so the path reference that Walk keeps stays valid until the
    // result is returned.
    return WalkPagesToCheck(setup, fetcher, page_file->path(), stop, report);
}

}  // namespace zelvo
