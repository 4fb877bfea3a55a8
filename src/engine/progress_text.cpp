#include "engine/progress_text.h"

#include "engine/texts.h"

namespace zelvo {

std::string ComposeProgressText(const RetrievalJob& job, const JobProgress& progress) {
    const Texts& t = SjisTexts();
    std::string line;
    if (job.CheckSeller) {
        line = t.sellerIdOpen + job.Seller + "] " + progress.StatusCaption + t.info + " : " +
               std::to_string(progress.ItemCurrent) + "/";
        if (progress.StatusCaption == t.salesRecord) line += t.about;
    } else {
        line = progress.StatusCaption + " : " + std::to_string(progress.ItemCurrent) + "/";
    }
    return line + std::to_string(progress.ItemTotal) + t.itemsReading;
}

}  // namespace zelvo
