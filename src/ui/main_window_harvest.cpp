// The hidden maintenance buttons ｶﾃ2 and ｶﾃ3: rebuild the second or third
// category level from the marketplace's category pages. The harvest runs on
// a thread of its own (window_harvest.h); the window shows its progress and
// keeps the inputs disabled until it has ended.
#include "catalogue/category_database.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_harvest.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"
#include "web/fetcher_options.h"
#include "web/page_fetcher.h"

namespace zelvo {

void MainWindow::btnGetCategory2Click() {
    RunHarvest(true);
}

void MainWindow::btnGetCategory3Click() {
    RunHarvest(false);
}

void MainWindow::RunHarvest(bool second_level) {
    if (harvest_ || job_) return;  // one piece of work at a time
    const MarketSettings market = Market();
    std::string page_error;
    std::optional<PageFile> page_file = PageFile::Create(DbFolder(program_folder_), page_error);
    if (!page_file) {
        Inform(prompter_, QString::fromStdString(page_error),
               QString::fromUtf8(texts::kErrorTitle));
        return;
    }

    const auto pages = [factory = harvest_pages_, market](const StopRequest& stop) {
        if (factory) return factory(market, stop);
        FetcherOptions options;
        options.ca_file = market.ca_file;
        options.stop = &stop;
        return std::unique_ptr<PageSource>(std::make_unique<PageFetcher>(options));
    };
    WindowHarvest::Setup setup{
        second_level ? WindowHarvest::Level::kSecond : WindowHarvest::Level::kThird,
        // A connection of the harvest's own: the window's stays read-only.
        CategoryDatabaseFile(program_folder_), market.base_address, std::move(*page_file), pages};
    WindowHarvest::Reports reports;
    reports.receiver = this;
    reports.progress = [this](const HarvestProgress& progress) { ShowHarvestProgress(progress); };
    reports.done = [this, second_level](const HarvestResult& result) {
        FinishHarvest(second_level, result);
    };

    DisableInputs();
    SetBusyCursor(true);
    harvest_ = std::make_unique<WindowHarvest>(std::move(setup), std::move(reports));
}

void MainWindow::ShowHarvestProgress(const HarvestProgress& progress) {
    ui->lblStatus->setText(QString::fromStdString(progress.text));
    if (progress.maximum > 0) {
        ui->prgBar->setRange(0, progress.maximum);
        ui->prgBar->setValue(progress.position);
    }
}

void MainWindow::FinishHarvest(bool second_level, const HarvestResult& result) {
    harvest_.reset();  // its thread has nothing left to do but return
    SetBusyCursor(false);
    EnableInputs();
    if (!result.ok) {
        Inform(prompter_, QString::fromStdString(result.message),
               QString::fromUtf8(texts::kErrorTitle));
        return;
    }
    if (second_level) {
        prompter_.Ask({QString::fromUtf8(kHarvestDoneMessage.data(),
                                         static_cast<qsizetype>(kHarvestDoneMessage.size())),
                       windowTitle(), PromptButtons::kOk, PromptIcon::kNone, PromptAnswer::kOk});
        ui->lblStatus->clear();
    }
}

// The window is closing or going away during a harvest: the harvest stops
// (or, when its writing has begun, finishes it) and says nothing more.
void MainWindow::StopHarvest() {
    if (!harvest_) return;
    harvest_.reset();
    SetBusyCursor(false);
    EnableInputs();
}

}  // namespace zelvo
