#include "app/console_host.h"

#include <algorithm>
#include <chrono>

#include "app/terminal_line.h"
#include "app/terminal_texts.h"
#include "engine/progress_text.h"
#include "engine/search_crawl.h"
#include "engine/seller_crawl.h"
#include "engine/texts.h"
#include "text/cp932_text.h"

namespace zelvo {

ConsoleHost::ConsoleHost(std::FILE* out, ConsoleOptions options)
    : out_(out), options_(std::move(options)) {
    start_ms_ = Now();
    last_event_ms_ = start_ms_;
}

long long ConsoleHost::Now() const {
    if (options_.clock_ms) return options_.clock_ms();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ConsoleHost::ShowProgressReset(const JobProgress& progress) {
    position_ = 0;
    maximum_ = progress.SearchCount;
    last_event_ms_ = Now();
}

void ConsoleHost::ShowProgressStep(const JobProgress&) {
    if (position_ < maximum_) ++position_;
    last_event_ms_ = Now();
}

// Keeps what the time left is estimated from: the stage (a search, or one of
// a seller's two listings), the products it reads, and the measured time from
// one product to the next (its page, its pictures and the pause after it).
void ConsoleHost::Measure(const RetrievalJob& job, const JobProgress& progress) {
    const long long now = Now();
    int stage = 0;
    if (job.CheckSeller) {
        stage_count_ = job.Info == 2 ? 2 : 1;
        stage = job.Info == 2 && progress.StatusCaption == SjisTexts().salesRecord ? 1 : 0;
    } else {
        stage_count_ = std::max(maximum_, 1);
        stage = std::max(position_ - 1, 0);
    }
    if (stage != stage_) {
        if (stage_ >= 0) expected_before_ += expected_;
        stage_ = stage;
        // A search starts with its step of the bar, before its result page.
        stage_start_ms_ = std::max(last_event_ms_, start_ms_);
        expected_ = 0;
        last_item_ = 0;
    }
    const int per_listing = job.CheckSeller ? kSellerEntriesPerPage : kProductsPerPage;
    expected_ = std::min(std::max(progress.ItemTotal, 0), per_listing);
    if (progress.ItemCurrent != last_item_) {
        if (progress.ItemCurrent == last_item_ + 1) {
            if (last_item_ == 0) {
                listing_ms_ = now - stage_start_ms_;
            } else {
                item_ms_sum_ += now - last_item_ms_;
                ++item_ms_count_;
            }
        }
        last_item_ = progress.ItemCurrent;
        last_item_ms_ = now;
    }
}

std::string ConsoleHost::Caption(const RetrievalJob& job, const JobProgress& progress) const {
    std::string caption;
    if (job.CheckSeller) {
        const bool sales = progress.StatusCaption == SjisTexts().salesRecord;
        caption = Say(Msg::kSellerCaption,
                      {job.Seller, Say(sales ? Msg::kSalesRecord : Msg::kCurrentItems)});
    } else {
        caption = Cp932ToUtf8(progress.StatusCaption);
    }
    return caption;
}

void ConsoleHost::ShowProgressText(const RetrievalJob& job, const JobProgress& progress) {
    Measure(job, progress);
    if (options_.style == ProgressStyle::kQuiet) return;
    Draw(job, progress);
}

void ConsoleHost::Draw(const RetrievalJob& job, const JobProgress& progress) {
    const std::string waiting =
        progress.OutageWaitedMs > 0
            ? Say(Msg::kWaitingFor, {ClockText(progress.OutageWaitedMs / 1000 * 1000)})
            : std::string();
    if (options_.style == ProgressStyle::kLines) {
        line_ = "[" + std::to_string(position_) + "/" + std::to_string(maximum_) + "] ";
        if (CurrentLanguage() == Language::kJapanese) {
            line_ += Cp932ToUtf8(ComposeProgressText(job, progress));
        } else {
            line_ += Say(Msg::kProgressLine,
                         {Caption(job, progress), std::to_string(progress.ItemCurrent),
                          std::to_string(progress.ItemTotal)}) +
                     waiting;
        }
        std::fprintf(out_, "%s\n", line_.c_str());
        std::fflush(out_);
        return;
    }

    ProgressFigures figures;
    figures.done = progress.ItemCurrent;
    figures.total = expected_;
    const int finished = std::max(progress.ItemCurrent - 1, 0);
    const double within = expected_ > 0 ? std::min(1.0, double(finished) / expected_) : 0.0;
    figures.fraction = (stage_ + within) / stage_count_;
    figures.elapsed_ms = Now() - start_ms_;
    // A product takes at least the pause after its page; until one product is
    // measured, the listing page (and its pause) stands for it.
    const long long measured = item_ms_count_ > 0 ? item_ms_sum_ / item_ms_count_ : listing_ms_;
    const long long per_item =
        measured < 0 ? -1 : std::max<long long>(measured, job.RequestIntervalMs);
    if (per_item >= 0 && (expected_ > 0 || progress.ItemTotal == 0)) {
        // The stages still to come are taken to read as many as the ones so far.
        const long long seen = expected_before_ + expected_;
        const long long average = seen / (stage_ + 1);
        const long long later = stage_count_ - stage_ - 1;
        const long long items_left = std::max(expected_ - finished, 0) + later * (average + 1);
        figures.left_ms = items_left * per_item;
    }
    std::string what = Caption(job, progress) + waiting;
    if (stage_count_ > 1) {
        what = "(" + std::to_string(stage_ + 1) + "/" + std::to_string(stage_count_) + ") " + what;
    }
    figures.what = std::move(what);
    const int columns = options_.columns ? options_.columns() : TerminalColumns(out_);
    line_ = ComposeTerminalLine(figures, columns);
    std::fprintf(out_, "\r%s\x1b[K", line_.c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ConsoleHost::NotifyJobEnd(const JobProgress&) {
    // The line is erased: the summary that follows replaces it.
    if (drawn_) std::fputs("\r\x1b[K", out_);
    drawn_ = false;
    std::fflush(out_);
}

}  // namespace zelvo
