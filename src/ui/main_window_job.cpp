// Starting a retrieval job from the window: the inputs are checked and
// normalised with the checks zelvo-fetch uses, the CSV file is chosen and
// cleared, the window goes into its running state and the worker starts.
#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "engine/launch_checks.h"
#include "ui/category_tree.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_job_host.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"
#include "web/text.h"

namespace zelvo {
namespace {

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

void MainWindow::btnActionClick() {
    if (job_) return;  // one job at a time
    NormaliseUnselectedLists();
    std::string image_dir;
    if (!CheckInputs(image_dir)) return;
    const std::optional<std::string> csv_path = ChooseCsvPath();
    if (!csv_path) return;
    csv_path_ = *csv_path;
    if (ClearCsvPath(csv_path_) != LaunchError::kNone) {
        Inform(prompter_, Text(LaunchMessage(LaunchError::kCsvInUse)),
               QString::fromUtf8(texts::kErrorTitle));
        return;
    }

    EnterRunningState();
    const MarketSettings market = Market();
    job_ = std::make_unique<WindowJob>(BuildJob(image_dir), market.ca_file,
                                       std::chrono::milliseconds(market.request_interval_ms),
                                       static_cast<JobHost&>(*this));
    job_->Start();
}

// A list that the settings left without a selection (an entry it does not
// have) takes its first entry, as a new window shows it; the job never sees
// a position of -1.
void MainWindow::NormaliseUnselectedLists() {
    for (QComboBox* list : {ui->cmbOrder, ui->cmbInfo}) {
        if (list->currentIndex() < 0 && list->count() > 0) list->setCurrentIndex(0);
    }
    if (ui->cmbCtgr->currentIndex() < 0 && ui->cmbCtgr->count() > 0) {
        ui->cmbCtgr->setCurrentIndex(0);
        FillCategoryTree();
    }
}

// The seller, the price bounds, the ticked categories and the image folder,
// in this order. What is normalised stays in the controls even when a later
// check fails. Returns false after showing the message of a failed check.
bool MainWindow::CheckInputs(std::string& image_dir) {
    const auto refuse = [this](LaunchError error) {
        Inform(prompter_, Text(LaunchMessage(error)), QString::fromUtf8(texts::kErrorTitle));
        return false;
    };
    category_list_.clear();
    if (ui->chkSeller->isChecked()) {
        const SellerCheck seller = NormaliseSeller(Utf8(ui->txtSeller->text()));
        if (seller.error != LaunchError::kNone) return refuse(seller.error);
        ui->txtSeller->setText(Text(seller.seller));
    } else {
        std::string low = Utf8(ui->txtPriceMin->text());
        std::string high = Utf8(ui->txtPriceMax->text());
        if (SwapPriceBounds(low, high)) {
            ui->txtPriceMin->setText(Text(low));
            ui->txtPriceMax->setText(Text(high));
        }
        const CategoryTree& tree = *tree_;
        for (int i = 0; i < tree.NodeCount(); ++i) {
            if (tree.NodeLevel(i) == 1 && tree.IsNodeTicked(i)) {
                category_list_ += std::to_string(i) + ",";
            }
        }
    }
    if (ui->chkImgSave->isChecked()) {
        const std::string typed = Utf8(ui->txtDirPath->text());
        const FolderCheck folder = CheckImageFolder(typed);
        if (folder.error != LaunchError::kNone) return refuse(folder.error);
        if (Trim(typed).back() != '/') ui->txtDirPath->setText(Text(folder.folder));
        image_dir = folder.folder;
    }
    return true;
}

// Asks for the CSV file under the default name and adds ".csv" when the
// chosen name lacks it. nullopt when the user cancels.
std::optional<std::string> MainWindow::ChooseCsvPath() {
    const bool seller_mode = ui->chkSeller->isChecked();
    const std::string name =
        DefaultCsvName(seller_mode, ui->cmbCtgr->currentIndex(), Utf8(ui->cmbCtgr->currentText()));
    const std::optional<QString> chosen = prompter_.ChooseSaveFile(
        {QString::fromUtf8(texts::kSaveTitle), QString::fromUtf8(texts::kSaveFilter), Text(name)});
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    const std::string chosen_path = QFile::encodeName(*chosen).toStdString();
    std::string path = WithCsvExtension(chosen_path);
    // The dialog asked about the name as chosen; the file that would really be
    // replaced is another one, so the user is asked about that one.
    if (path != chosen_path && QFileInfo::exists(QFile::decodeName(path.c_str()))) {
        const QString file = QFileInfo(QFile::decodeName(path.c_str())).fileName();
        if (!Confirm(prompter_, QString::fromUtf8(texts::kReplaceQuestion).arg(file),
                     QString::fromUtf8(texts::kReplaceTitle), PromptAnswer::kNo)) {
            return std::nullopt;
        }
    }
    return path;
}

RetrievalJob MainWindow::BuildJob(const std::string& image_dir) const {
    RetrievalJob job;
    job.CsvPath = csv_path_;
    job.CheckSeller = ui->chkSeller->isChecked();
    if (job.CheckSeller) job.Seller = Trim(Utf8(ui->txtSeller->text()));
    job.Info = ui->cmbInfo->currentIndex();
    job.Word = Sjis(Trim(Utf8(ui->txtWord->text())));
    job.PriceMin = Trim(Utf8(ui->txtPriceMin->text()));
    job.PriceMax = Trim(Utf8(ui->txtPriceMax->text()));
    job.Order = ui->cmbOrder->currentIndex();
    job.Condition1 = ui->chkCondition1->isChecked();
    job.Condition2 = ui->chkCondition2->isChecked();
    job.Condition3 = ui->chkCondition3->isChecked();
    job.Condition4 = ui->chkCondition4->isChecked();
    job.Condition5 = ui->chkCondition5->isChecked();
    job.Category = ui->cmbCtgr->currentIndex();
    job.CategoryName = Sjis(Utf8(ui->cmbCtgr->currentText()));
    job.CategoryList = category_list_;
    job.CategoryTree = tree_->JobNodes();
    job.CheckImage = ui->chkImgSave->isChecked();
    job.ImageDir = image_dir;
    job.BaseAddress = Market().base_address;
    job.PageFilePath = program_folder_ + "db/tmp.dat";
    return job;
}

// Every input of the job disabled, Cancel enabled, the busy cursor, hints off
// and the waiting text, painted before the worker starts.
void MainWindow::EnterRunningState() {
    job_end_reason_ = JobEndReason::kNone;
    if (!busy_cursor_) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        busy_cursor_ = true;
    }
    ui->btnAction->setEnabled(false);
    ui->btnClear->setEnabled(false);
    ui->btnCancel->setEnabled(true);
    QWidget* const inputs[] = {
        ui->btnDirPath,    ui->lblWord,       ui->lblPrice,      ui->lblPriceBar,
        ui->lblOrder,      ui->lblCtgr,       ui->lblSeller,     ui->lblInfo,
        ui->txtWord,       ui->txtPriceMin,   ui->txtPriceMax,   ui->txtSeller,
        ui->txtDirPath,    ui->cmbOrder,      ui->cmbCtgr,       ui->cmbInfo,
        ui->chkCondition1, ui->chkCondition2, ui->chkCondition3, ui->chkCondition4,
        ui->chkCondition5, ui->chkSeller,     ui->chkImgSave,    ui->chkItem,
        ui->TreeView,      ui->spbCollapse,   ui->spbExpand};
    for (QWidget* input : inputs) input->setEnabled(false);
    SetHintsEnabled(false);
    ui->prgBar->setValue(0);
    ui->lblStatus->setPalette(QPalette());  // the normal text colour
    ui->lblStatus->setText(QString::fromUtf8(texts::kJobStartingStatus));
    repaint();
}

}  // namespace zelvo
