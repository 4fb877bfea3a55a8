// The crawls the job driver chooses between.
#pragma once

#include <string>

#include "engine/job_context.h"

namespace zelvo {

class JobCrawls {
public:
    virtual ~JobCrawls() = default;

    // The seller's current items page, and the seller's sales record page.
    virtual void CrawlSellerItems(JobContext& context) = 0;
    virtual void CrawlSellerSales(JobContext& context) = 0;
    // The search path for one ticked category (its absolute tree index), or
    // for all categories when `category_index` is -1.
    virtual std::string BuildSearchAddress(JobContext& context, int category_index) = 0;
    virtual void CrawlSearchResults(JobContext& context, const std::string& address) = 0;
};

}  // namespace zelvo
