/*
 * Checks the status line that ComposeProgressText builds from a job and its progress, compared as
 * UTF-8: seller jobs lead with the seller ID, and search jobs show only the caption and counts.
 */
#include "engine/progress_text.h"

#include <gtest/gtest.h>

#include "text/cp932_text.h"

namespace zelvo {
namespace {

TEST(ProgressText, ComposesTheStatusLineOfEachMode) {
    RetrievalJob job;
    JobProgress progress;
    job.CheckSeller = true;
    job.Seller = "123456";
    // Under this caption the total is shown with 約, while the next caption's total is shown as a
    // plain count.
    progress.StatusCaption = Sjis("注文実績");
    progress.ItemCurrent = 4;
    progress.ItemTotal = 20;
    EXPECT_EQ(Cp932ToUtf8(ComposeProgressText(job, progress)),
              "出品者ID [123456] 注文実績情報 : 4/約20件 取得中");

    progress.StatusCaption = Sjis("最新商品");
    progress.ItemCurrent = 12345;
    progress.ItemTotal = 30000;
    EXPECT_EQ(Cp932ToUtf8(ComposeProgressText(job, progress)),
              "出品者ID [123456] 最新商品情報 : 12345/30000件 取得中");

    job.CheckSeller = false;
    progress.StatusCaption = Sjis("バッグ≫トートバッグ");
    progress.ItemCurrent = 0;
    progress.ItemTotal = 0;
    EXPECT_EQ(Cp932ToUtf8(ComposeProgressText(job, progress)),
              "バッグ≫トートバッグ : 0/0件 取得中");
}

}  // namespace
}  // namespace zelvo
