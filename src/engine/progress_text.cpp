/*
 * Builds the CP932 status line of a running job from its settings and progress, taking the fixed
 * words from SjisTexts.
 */
#include "engine/progress_text.h"

#include <cstdio>

#include "engine/texts.h"

namespace zelvo {

std::string ComposeProgressText(const RetrievalJob& job, const JobProgress& progress) {
    const Texts& t = SjisTexts();
    std::string line;
    if (job.CheckSeller) {
        line = t.sellerIdOpen + job.Seller + "] " + progress.StatusCaption + t.info + " : " +
               std::to_string(progress.ItemCurrent) + "/";
        // The "about" mark goes only before the total of the sales record, and only in seller
        // mode.
        if (progress.StatusCaption == t.salesRecord) line += t.about;
    } else {
        line = progress.StatusCaption + " : " + std::to_string(progress.ItemCurrent) + "/";
    }
    line += std::to_string(progress.ItemTotal) + t.itemsReading;
    if (progress.OutageWaitedMs > 0) {
        // The marketplace stopped answering: how long the job has waited for it.
        const long long seconds = progress.OutageWaitedMs / 1000;
        char waited[32];
        // For example, 125000 ms gives 125 s, written as "2:05"; the seconds always take two
        // digits.
        std::snprintf(waited, sizeof waited, "%lld:%02lld", seconds / 60, seconds % 60);
        line += t.waiting + waited;
    }
    return line;
}

}  // namespace zelvo
