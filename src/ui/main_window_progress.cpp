// The worker's notifications. Each runs on the GUI thread while the worker
// waits for it, so the job's settings and progress can be read here safely.
#include "engine/progress_text.h"
#include "text/cp932_text.h"
#include "ui/main_window.h"
#include "ui/window_job_host.h"
#include "ui_main_window.h"

namespace zelvo {

void MainWindow::ShowProgressReset(const JobProgress& progress) {
    // A maximum of 0 would turn the bar into a busy indicator; it stays empty instead.
    ui->prgBar->setRange(0, progress.SearchCount > 0 ? progress.SearchCount : 1);
    ui->prgBar->setValue(0);
}

void MainWindow::ShowProgressStep(const JobProgress&) {
    QProgressBar& bar = *ui->prgBar;
    if (bar.value() < bar.maximum()) bar.setValue(bar.value() + 1);
    emit taskbarProgressChanged(static_cast<quint64>(bar.value()),
                                static_cast<quint64>(bar.maximum()));
}

void MainWindow::ShowProgressText(const RetrievalJob& job, const JobProgress& progress) {
    ui->lblStatus->setText(QString::fromStdString(Cp932ToUtf8(ComposeProgressText(job, progress))));
}

// The worker sends nothing after this. Its end is handled once this call has
// returned, so that the worker's thread can end and be joined meanwhile.
void MainWindow::NotifyJobEnd(const JobProgress&) {
    if (!job_) return;
    job_->MarkEndReported();
    QMetaObject::invokeMethod(this, &MainWindow::btnCancelClick, Qt::QueuedConnection);
}

}  // namespace zelvo
