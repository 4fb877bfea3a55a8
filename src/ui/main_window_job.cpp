// Starting a retrieval job from the window: the controls' values go through
// the job builder that zelvo-fetch uses too, the CSV file is chosen and
// cleared, the window goes into its running state and the worker starts.
#include <QFile>
#include <QFileInfo>

#include "launch/launch_checks.h"
#include "text/cp932_search.h"
#include "text/cp932_text.h"
#include "ui/category_tree.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_job_host.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"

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
    if (job_ || harvest_) return;  // one piece of work at a time
    NormaliseUnselectedLists();
    std::optional<RetrievalJob> job = CheckInputs();
    if (!job) return;
    const std::optional<std::string> csv_path = ChooseCsvPath();
    if (!csv_path) return;
    csv_path_ = *csv_path;
    if (const CsvPathCheck check = CheckCsvPath(csv_path_); check.error != LaunchError::kNone) {
        Inform(prompter_, Text(ComposeCsvPathMessage(check)),
               QString::fromUtf8(texts::kErrorTitle));
        return;
    }
    // No other job (another window, zelvo-fetch) may write the file meanwhile.
    JobLock lock = JobLock::Take(csv_path_);
    if (!lock.Taken()) {
        const QString file = QFile::decodeName(csv_path_.c_str());
        Inform(prompter_,
               lock.state() == JobLock::State::kBusy
                   ? QString::fromUtf8(texts::kJobBusy).arg(file)
                   : QString::fromUtf8(texts::kJobLockFailed)
                         .arg(QFile::decodeName(lock.path().c_str()), Text(lock.Reason())),
               QString::fromUtf8(texts::kErrorTitle));
        return;
    }
    if (!CheckUnfinishedJob(job)) return;
    // The worker never reads the database: the search's top-level code goes
    // into the job now. A statement that fails is shown, and the job goes on
    // with the code 0, as a category the database lacks.
    if (db_) {
        try {
            ResolveTopCategoryCode(*job, *db_);
        } catch (const DatabaseError& error) {
            ShowDatabaseError(error);
        }
    }
    job->CsvPath = csv_path_;
    // A resumed job goes on in the encoding its file has.
    if (!job->Resume) job->Encoding = csv_encoding_;

    EnterRunningState();
    job_ =
        std::make_unique<WindowJob>(std::move(*job), static_cast<JobHost&>(*this), std::move(lock));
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

// The job's inputs as the controls hold them.
JobInputs MainWindow::InputsFromControls() const {
    JobInputs in;
    in.CheckSeller = ui->chkSeller->isChecked();
    in.Seller = Utf8(ui->txtSeller->text());
    in.Info = ui->cmbInfo->currentIndex();
    in.Word = Utf8(ui->txtWord->text());
    in.PriceMin = Utf8(ui->txtPriceMin->text());
    in.PriceMax = Utf8(ui->txtPriceMax->text());
    in.Order = ui->cmbOrder->currentIndex();
    in.Condition1 = ui->chkCondition1->isChecked();
    in.Condition2 = ui->chkCondition2->isChecked();
    in.Condition3 = ui->chkCondition3->isChecked();
    in.Condition4 = ui->chkCondition4->isChecked();
    in.Condition5 = ui->chkCondition5->isChecked();
    in.Category = ui->cmbCtgr->currentIndex();
    in.CategoryName = Utf8(ui->cmbCtgr->currentText());
    in.CategoryTree = tree_->Categories();
    in.CategoryList = tree_->TickedNodes();
    in.CheckImage = ui->chkImgSave->isChecked();
    in.ImageDir = Utf8(ui->txtDirPath->text());
    return in;
}

// Checks the inputs (the seller, the price bounds, the image folder, in this
// order) and builds the job from them. What is normalised goes back into the
// controls, also when a later check fails. Returns nothing after showing the
// message of a failed check.
std::optional<RetrievalJob> MainWindow::CheckInputs() {
    const JobInputs in = InputsFromControls();
    JobBuild build = BuildRetrievalJob(in, program_folder_, Market());
    if (!build.seller.empty()) ui->txtSeller->setText(Text(build.seller));
    if (build.prices_swapped) {
        ui->txtPriceMin->setText(Text(build.price_min));
        ui->txtPriceMax->setText(Text(build.price_max));
    }
    if (!build.image_dir.empty() && Trim(in.ImageDir).back() != '/') {
        ui->txtDirPath->setText(Text(build.image_dir));
    }
    if (!build.job) {
        Inform(prompter_, Text(ComposeLaunchMessage(build.error, build.image_dir)),
               QString::fromUtf8(texts::kErrorTitle));
    }
    return std::move(build.job);
}

// An unfinished job on the chosen file: asks whether to finish it, and on Yes
// replaces `job` with it. Settings that cannot finish it (not whole, or a
// job on another file) are named and stop the launch, so that they are never
// lost to a new job without the user's knowing. False when the launch stops.
bool MainWindow::CheckUnfinishedJob(std::optional<RetrievalJob>& job) {
    const UnfinishedJob found = FindUnfinishedJob(csv_path_);
    const QString settings = QFile::decodeName(JobSettingsPath(csv_path_).c_str());
    switch (found.state) {
        case UnfinishedJobState::kNone:
            return true;
        case UnfinishedJobState::kNotWhole:
            Inform(prompter_, QString::fromUtf8(texts::kResumeNotWhole).arg(settings),
                   QString::fromUtf8(texts::kErrorTitle));
            return false;
        case UnfinishedJobState::kOtherFile:
            Inform(prompter_,
                   QString::fromUtf8(texts::kResumeOtherFile)
                       .arg(settings, QFile::decodeName(found.stored_csv_path.c_str())),
                   QString::fromUtf8(texts::kErrorTitle));
            return false;
        case UnfinishedJobState::kReady:
            break;
    }
    if (!Confirm(prompter_, QString::fromUtf8(texts::kResumeQuestion),
                 QString::fromUtf8(texts::kResumeTitle))) {
        return true;
    }
    job = ResumeJob(*found.stored);
    return job.has_value();
}

// The unfinished job's settings, shown in the inputs, with this run's
// marketplace settings; nothing after showing why its picture folder fails.
std::optional<RetrievalJob> MainWindow::ResumeJob(const StoredJob& stored) {
    ShowJobInControls(stored.job);
    JobBuild build = BuildResumedJob(stored, program_folder_, Market());
    if (!build.job) {
        Inform(prompter_, Text(ComposeLaunchMessage(build.error, build.image_dir)),
               QString::fromUtf8(texts::kErrorTitle));
    }
    return std::move(build.job);
}

// The inputs as a job had them.
void MainWindow::ShowJobInControls(const RetrievalJob& job) {
    const JobInputs in = InputsOfJob(job);
    ui->chkSeller->setChecked(in.CheckSeller);
    if (in.CheckSeller) {
        ui->txtSeller->setText(Text(in.Seller));
        if (in.Info >= 0 && in.Info < ui->cmbInfo->count()) ui->cmbInfo->setCurrentIndex(in.Info);
    } else {
        // A UTF-8 job searched for the keyword as typed, characters that
        // CP932 lacks included.
        ui->txtWord->setText(Text(in.Word));
        ui->txtPriceMin->setText(Text(in.PriceMin));
        ui->txtPriceMax->setText(Text(in.PriceMax));
        if (in.Order >= 0 && in.Order < ui->cmbOrder->count()) {
            ui->cmbOrder->setCurrentIndex(in.Order);
        }
        ShowConditions(in);
        if (in.Category >= 0 && in.Category < ui->cmbCtgr->count()) {
            ui->cmbCtgr->setCurrentIndex(in.Category);
            FillCategoryTree();
            ui->chkItem->setChecked(false);
            RestoreTreeTicks(in.CategoryList);
        }
    }
    ui->chkImgSave->setChecked(in.CheckImage);
    if (in.CheckImage) ui->txtDirPath->setText(Text(in.ImageDir));
}

// Asks for the CSV file under the default name and adds ".csv" when the
// chosen name lacks it. nullopt when the user cancels.
std::optional<std::string> MainWindow::ChooseCsvPath() {
    const bool seller_mode = ui->chkSeller->isChecked();
    const std::string name =
        DefaultCsvName(seller_mode, ui->cmbCtgr->currentIndex(), Utf8(ui->cmbCtgr->currentText()));
    const QStringList filters = {QString::fromUtf8(texts::kSaveFilter),
                                 QString::fromUtf8(texts::kSaveFilterUtf8)};
    const std::optional<ChosenFile> chosen =
        prompter_.ChooseSaveFile({QString::fromUtf8(texts::kSaveTitle), filters,
                                  static_cast<int>(csv_encoding_), Text(name)});
    if (!chosen || chosen->path.isEmpty()) return std::nullopt;
    csv_encoding_ = chosen->filter == 1 ? CsvEncoding::kUtf8 : CsvEncoding::kShiftJis;
    const std::string chosen_path = QFile::encodeName(chosen->path).toStdString();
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

// Every input of the job disabled, Cancel enabled, the busy cursor, hints off
// and the waiting text, painted before the worker starts.
void MainWindow::EnterRunningState() {
    job_end_reason_ = JobEndReason::kNone;
    SetBusyCursor(true);
    DisableInputs();
    ui->btnCancel->setEnabled(true);
    ui->prgBar->setValue(0);
    ui->lblStatus->setPalette(QPalette());  // the normal text colour
    ui->lblStatus->setToolTip({});          // the last job's whole summary
    ui->lblStatus->setText(QString::fromUtf8(texts::kJobStartingStatus));
    repaint();
}

}  // namespace zelvo
