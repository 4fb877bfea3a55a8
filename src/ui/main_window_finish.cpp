// Stopping a job, the end of a job and closing the window during one.
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QUrl>

#include "launch/job_outcome.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_job_host.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"

namespace zelvo {
namespace {

// The job's summary in the status line. The line is right-aligned and the
// summary's end says the most (the pages' warning), so when it is wider than
// the line its start gives way to "…"; the whole text is the tooltip.
void ShowSummary(QLabel* status, const QString& summary) {
    const int width = status->contentsRect().width();
    const QFontMetrics metrics(status->font());
    status->setText(metrics.horizontalAdvance(summary) > width
                        ? metrics.elidedText(summary, Qt::ElideLeft, width)
                        : summary);
    status->setToolTip(summary);
}

bool IsStopReason(JobEndReason reason) {
    return reason == JobEndReason::kCancelled || reason == JobEndReason::kClosing ||
           reason == JobEndReason::kClosingStopped;
}

}  // namespace

// The Cancel button, and the worker's end report (queued by NotifyJobEnd).
// While the job runs: asks before stopping it; once the user has closed the
// window, stops it without asking. After the end report: reports the outcome.
void MainWindow::btnCancelClick() {
    // No job, or its end handled already: a late click or stop does nothing.
    if (!job_) return;
    if (job_->EndReported()) {
        HandleJobEnd();
        return;
    }
    switch (job_end_reason_) {
        case JobEndReason::kNone: {
            const bool stop = Confirm(prompter_, QString::fromUtf8(texts::kCancelQuestion),
                                      QString::fromUtf8(texts::kCancelTitle));
            // The job may have ended while the question was open.
            if (!stop || !job_ || job_->EndReported()) return;
            job_end_reason_ = JobEndReason::kCancelled;
            job_->RequestStop();
            // Nothing more to ask for until the worker has wound down.
            ui->btnCancel->setEnabled(false);
            return;
        }
        case JobEndReason::kClosing:
            job_->RequestStop();
            job_end_reason_ = JobEndReason::kClosingStopped;
            ui->btnCancel->setEnabled(false);
            return;
        default:
            return;  // the stop is under way
    }
}

void MainWindow::HandleJobEnd() {
    std::unique_ptr<WindowJob> ended = std::move(job_);
    ended->Join();
    const JobProgress& progress = ended->Progress();
    last_outcome_ = ClassifyOutcome(progress, IsStopReason(job_end_reason_));
    const QString message = QString::fromStdString(OutcomeMessage(last_outcome_, progress));
    const QString summary = QString::fromStdString(JobSummary(progress));
    // Changed pages: the warning comes first, then what the job's end would
    // have said (products written, or nothing found).
    const JobOutcome said =
        last_outcome_ == JobOutcome::kPagesChanged ? progress.JobResult : last_outcome_;
    ended.reset();
    FinishJob(said, message, summary);
}

// Tells the user how the job ended, then puts the window back to idle with
// the job's counts in the status line; after the user closed the window
// during the job, saves the settings and asks the application to end instead.
void MainWindow::FinishJob(JobOutcome outcome, const QString& message, const QString& summary) {
    SetBusyCursor(false);
    if (job_end_reason_ == JobEndReason::kClosing ||
        job_end_reason_ == JobEndReason::kClosingStopped) {
        ui->btnCancel->setEnabled(false);
        if (settings_loaded_) SaveSettings();
        ending_ = true;
        emit endRequested(0);
        return;
    }
    const QString error_title = QString::fromUtf8(texts::kErrorTitle);
    switch (outcome) {
        case JobOutcome::kLinesWritten: {
            QApplication::beep();
            QApplication::alert(this);  // until the user comes back to the window
            // Lines written, but the pages seem to have changed: say so first.
            if (!message.isEmpty()) {
                ShowSummary(ui->lblStatus, summary);
                Inform(prompter_, message, QString::fromUtf8(texts::kPagesChangedTitle));
            }
            if (!Confirm(prompter_, QString::fromUtf8(texts::kDoneQuestion),
                         QString::fromUtf8(texts::kDoneTitle), PromptAnswer::kNo)) {
                break;
            }
            const QString file = QFile::decodeName(csv_path_.c_str());
            if (QFileInfo(file).isFile()) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(file));
            } else {
                Inform(prompter_, QString::fromUtf8(texts::kFileMissing), error_title);
            }
            break;
        }
        case JobOutcome::kNothingFound:
        case JobOutcome::kPagesChanged:  // not reached: the window says the job's end
            Inform(prompter_, message, QString::fromUtf8(texts::kNothingFoundTitle));
            break;
        case JobOutcome::kUnreachable:
        case JobOutcome::kWriteFailed:
        case JobOutcome::kFailed:
            Inform(prompter_, message, error_title);
            break;
        case JobOutcome::kStopped:
            // What the stop left for a resume, if anything.
            if (!message.isEmpty())
                Inform(prompter_, message, QString::fromUtf8(texts::kStoppedTitle));
            break;
    }
    ResetToIdle();
    ShowSummary(ui->lblStatus, summary);
}

void MainWindow::ResetToIdle() {
    emit taskbarProgressCleared();
    ui->lblStatus->clear();
    ui->prgBar->setValue(0);
    ui->btnCancel->setEnabled(false);
    EnableInputs();
}

}  // namespace zelvo
