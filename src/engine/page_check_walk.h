// The walk of the page check (zelvo-fetch --check-pages): one page of each
// kind that a job reads, fetched in the job's order with the job's pause
// between them, each read by the rules of page_check.h: a search result page,
// the item page of its first product, a seller's listing, the category panel.
// A stop request ends it at once, the pause included.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/page_check.h"
#include "web/page_source.h"
#include "platform/stop_request.h"

namespace zelvo {

// What the walk tells as it goes, for a front end to show. Called on the
// walk's thread, in this order for each page: Fetching, then NoAnswer (the
// walk ends) or AnsweredWith (a status other than 2xx; the page is read all
// the same) and Families; NotChecked for a page that could not be chosen.
class PageCheckReport {
public:
    // Why a page could not be chosen.
    enum class Missing {
        kProduct,  // the item page: the result page gave no product
        kSeller,   // the seller page: no seller was given and the item page named none
    };

    virtual ~PageCheckReport() = default;
    // `what` ("item page") is about to be fetched from `address`.
    virtual void Fetching(std::string_view what, const std::string& address) = 0;
    virtual void NoAnswer(const std::string& error) = 0;
    virtual void AnsweredWith(long status) = 0;
    virtual void Families(std::string_view what, const std::vector<FamilyCheck>& checks) = 0;
    virtual void NotChecked(std::string_view what, Missing why) = 0;
};

// The families of the category panel. The catalogue reads that page, which
// the engine does not use, so the caller gives the rule.
using PanelCheck = std::function<std::vector<FamilyCheck>(const PageLines& page)>;

struct PageCheckSetup {
    std::string base_address;           // ends in "/"
    std::string ca_file;                // an extra PEM bundle; empty for none
    std::string page_folder;            // where the page file goes (the data folder's db/)
    std::string word;                   // keyword of the search (UTF-8); empty for none
    std::optional<std::string> seller;  // the bare seller ID (CP932); else the item page's seller
    std::chrono::milliseconds request_interval{0};  // the pause between pages
    PanelCheck check_panel;
};

struct PageCheckResult {
    enum class End {
        kWalked,          // every page fetched, or not checked for want of a product or seller
        kUnreachable,     // a page got no answer
        kStopped,         // a stop request ended it
        kPageFileFailed,  // the page file could not be made (`error` says why)
    };
    End end = End::kWalked;
    // The families that failed, e.g. "item page: price (<p price_txt)", and
    // "seller page: not checked" for a page that could not be chosen.
    std::vector<std::string> failed;
    std::string error;  // kPageFileFailed: the path tried and the system's reason
};

// Makes the page file in setup.page_folder and a fetcher that trusts
// setup.ca_file and aborts a transfer on `stop`, and walks the pages.
PageCheckResult CheckPages(const PageCheckSetup& setup, const StopRequest& stop,
                           PageCheckReport& report);

// The walk itself, through `pages` into `page_file`: before each request
// after the first it waits setup.request_interval through stop.Pause.
// setup.ca_file and setup.page_folder are not used.
PageCheckResult WalkPagesToCheck(const PageCheckSetup& setup, PageSource& pages,
                                 const std::string& page_file, const StopRequest& stop,
                                 PageCheckReport& report);

}  // namespace zelvo
