// The hidden maintenance buttons ｶﾃ2 and ｶﾃ3: rebuild the second or third
// category level from the marketplace's category pages, on the GUI thread.
#include <QApplication>
#include <QtDebug>

#include "catalogue/category_database.h"
#include "catalogue/category_harvest.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"
#include "web/page_fetcher.h"
#include "web/page_file.h"

namespace zelvo {

void MainWindow::btnGetCategory2Click() {
    RunHarvest(true);
}

void MainWindow::btnGetCategory3Click() {
    RunHarvest(false);
}

void MainWindow::RunHarvest(bool second_level) {
    const MarketSettings market = Market();
    std::unique_ptr<PageSource> pages;
    if (harvest_pages_) {
        pages = harvest_pages_(market);
    } else {
        FetcherOptions options;
        options.ca_file = market.ca_file;
        pages = std::make_unique<PageFetcher>(options);
    }

    std::string page_error;
    const std::optional<PageFile> page_file =
        PageFile::Create(DbFolder(program_folder_), page_error);
    if (!page_file) {
        Inform(prompter_, QString::fromStdString(page_error),
               QString::fromUtf8(texts::kErrorTitle));
        return;
    }
    HarvestResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Its own connection: the window's stays read-only.
        SqliteDb db = OpenCategoryDatabase(CategoryDatabaseFile(program_folder_), true);
        const HarvestContext context{
            *pages,
            market.base_address,
            page_file->path(),
            db,
            [this](const HarvestProgress& progress) { ShowHarvestProgress(progress); },
            [](std::string_view sql) { qWarning("%.*s", int(sql.size()), sql.data()); }};
        result = second_level ? HarvestCategory2(context) : HarvestCategory3(context);
    } catch (const DatabaseError& error) {
        result.ok = false;
        result.message = error.what();
    }
    QApplication::restoreOverrideCursor();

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

void MainWindow::ShowHarvestProgress(const HarvestProgress& progress) {
    ui->lblStatus->setText(QString::fromStdString(progress.text));
    ui->lblStatus->repaint();
    if (progress.maximum > 0) {
        ui->prgBar->setRange(0, progress.maximum);
        ui->prgBar->setValue(progress.position);
        ui->prgBar->repaint();
    }
}

}  // namespace zelvo
