// The program's only window: every input of a job, the category tree, the
// start, clear and cancel buttons, a status line and a progress bar.
//
// The controls are the Designer form main_window.ui; their object names are
// the names the handlers and the tests use (txtWord, cmbCtgr, TreeView ...).
// The window's code is split by concern: main_window.cpp (creation, start
// check, close), main_window_inputs.cpp (enable rules, clear, folder choice),
// main_window_hints.cpp, main_window_tree.cpp, main_window_settings.cpp,
// main_window_harvest.cpp, main_window_job.cpp (checks and start of a job),
// main_window_progress.cpp (the worker's notifications) and
// main_window_finish.cpp (cancel, the end of a job, closing during one).
// Everything runs on the GUI thread; a job's worker reaches the window only
// through its notifications (window_job_host.h), a harvest's thread only
// through its queued reports (window_harvest.h).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/sqlite_db.h"
#include "engine/job_host.h"
#include "engine/job_settings.h"
#include "launch/job_builder.h"
#include "ui/window_settings.h"

namespace Ui {
class MainWindow;
}

namespace zelvo {

class CategoryTree;
class PageSource;
class Prompter;
class StopRequest;
class WindowHarvest;
class WindowJob;
struct HarvestProgress;
struct HarvestResult;

// Why a job ends, as the window records it: whether the user stopped it or
// closed the window during it. How the job itself ended is its JobOutcome.
enum class JobEndReason {
    kNone,            // no stop asked for: running, or ended by itself
    kCancelled,       // the user confirmed a stop with Cancel
    kClosing,         // the user confirmed closing; stop not yet requested
    kClosingStopped,  // closing confirmed and the stop requested
};

// The window is the job's front end: its notifications (JobHost) run on the
// GUI thread, carried there by the job's bridge.
class MainWindow : public QWidget, private JobHost {
    Q_OBJECT

public:
    // Hints appear at once and stay this long.
    static constexpr int kHintMilliseconds = 60000;

    // `program_folder` holds db/ and ends in "/". Creating the window opens
    // the category database there and fills the category lists; the start
    // check follows once the window is first shown.
    MainWindow(std::string program_folder, Prompter& prompter, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's default font and the fixed-pitch one of the image folder,
    // with the Japanese fonts a Linux desktop has as fallbacks.
    static QFont DefaultFont();
    static QFont FixedFont();
    // The user's home folder, ending in "/": the image folder until one is chosen.
    static QString DefaultImageFolder();

    const std::string& program_folder() const { return program_folder_; }
    // True iff the category database was found and read at creation.
    bool DatabaseFound() const { return database_found_; }
    // The tree's nodes and ticks by index, for the job launch and the tests.
    CategoryTree& Tree() { return *tree_; }
    // The [Market] section of the settings file, read afresh.
    MarketSettings Market() const { return ReadMarketSettings(program_folder_); }

    // True from the start of a job until its end has been handled.
    bool JobUnderWay() const { return job_ != nullptr; }
    JobEndReason EndReason() const { return job_end_reason_; }
    // How the last job ended; kNothingFound before the first.
    JobOutcome LastOutcome() const { return last_outcome_; }
    // The file of the current or last job.
    const std::string& CsvPath() const { return csv_path_; }
    CsvEncoding ChosenEncoding() const { return csv_encoding_; }

    // Hints of img01 and img02; off while a job runs.
    void SetHintsEnabled(bool enabled);
    bool HintsEnabled() const { return hints_enabled_; }

    // Where the hidden harvest buttons read pages from; a libcurl fetcher
    // unless replaced (the tests serve pages from memory). Called on the GUI
    // thread; the source is then used on the harvest's thread, and `stop` is
    // requested when the window closes during the harvest.
    using PageSourceFactory =
        std::function<std::unique_ptr<PageSource>(const MarketSettings&, const StopRequest& stop)>;
    void SetHarvestPageSource(PageSourceFactory factory) { harvest_pages_ = std::move(factory); }
    // True from a harvest button's click until the harvest's end has been shown.
    bool HarvestUnderWay() const { return harvest_ != nullptr; }

signals:
    // The application should end with this exit code: kExitDatabaseMissing
    // without a usable database, 0 once a job the user closed the window on has ended.
    void endRequested(int exit_code);
    // A job's progress for the taskbar button: `completed` steps of `total`.
    void taskbarProgressChanged(quint64 completed, quint64 total);
    // The job has ended: no progress on the taskbar button.
    void taskbarProgressCleared();

public slots:
    // Settings file db/zlv.ini. A save that fails says so (the file and the
    // system's reason); the window still closes after it.
    void LoadSettings();
    void SaveSettings();

    // Category lists.
    void FillTopCategories();
    void FillCategoryTree();

    // Handlers, by the names of the form's controls.
    void btnActionClick();
    void btnCancelClick();
    void btnClearClick();
    void chkSellerClick();
    void chkImgSaveClick();
    void btnDirPathClick();
    void txtWordDblClick();
    void cmbCtgrClick();
    void chkItemClick();
    void spbButtonClick();
    void btnGetCategory2Click();
    void btnGetCategory3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpControls();
    void ConnectHandlers();
    void FormCreate();
    // Runs once, after the window has first been shown.
    void StartCheck();
    // May the window close now? Saves the settings when it may.
    bool FormCloseQuery();

    void SetUpHints();
    bool HintEvent(QWidget* image, QEvent* event);

    void RestoreTreeTicks(const std::vector<int>& ticked);
    void ShowConditions(const JobInputs& inputs);
    void ShowDatabaseError(const DatabaseError& error);

    // The harvest buttons (main_window_harvest.cpp).
    void RunHarvest(bool second_level);
    void ShowHarvestProgress(const HarvestProgress& progress);
    void FinishHarvest(bool second_level, const HarvestResult& result);
    void StopHarvest();

    // Every input of a job off while a job or a harvest runs, and back on
    // with the enable rules (main_window_inputs.cpp); the busy cursor.
    void DisableInputs();
    void EnableInputs();
    void SetBusyCursor(bool busy);

    // The job launch (main_window_job.cpp).
    void NormaliseUnselectedLists();
    JobInputs InputsFromControls() const;
    std::optional<RetrievalJob> CheckInputs();
    std::optional<std::string> ChooseCsvPath();
    bool CheckUnfinishedJob(std::optional<RetrievalJob>& job);
    std::optional<RetrievalJob> ResumeJob(const StoredJob& stored);
    void ShowJobInControls(const RetrievalJob& job);
    void EnterRunningState();

    // The worker's notifications, on the GUI thread (main_window_progress.cpp).
    void ShowProgressReset(const JobProgress& progress) override;
    void ShowProgressStep(const JobProgress& progress) override;
    void ShowProgressText(const RetrievalJob& job, const JobProgress& progress) override;
    void NotifyJobEnd(const JobProgress& progress) override;

    // The end of a job (main_window_finish.cpp).
    void HandleJobEnd();
    void FinishJob(JobOutcome outcome, const QString& message, const QString& summary);
    void ResetToIdle();

    std::unique_ptr<Ui::MainWindow> ui;
    std::string program_folder_;
    Prompter& prompter_;
    std::optional<SqliteDb> db_;
    CategoryTree* tree_ = nullptr;
    bool database_found_ = false;
    // Without a usable database: what the start check says, and whether
    // another program holds the file.
    QString database_problem_;
    bool database_busy_ = false;
    bool start_check_posted_ = false;
    bool settings_loaded_ = false;
    bool hints_enabled_ = false;
    PageSourceFactory harvest_pages_;
    std::unique_ptr<WindowHarvest> harvest_;  // the running harvest

    // The running job (the worker reference), its end reason and its file.
    std::unique_ptr<WindowJob> job_;
    JobEndReason job_end_reason_ = JobEndReason::kNone;
    JobOutcome last_outcome_ = JobOutcome::kNothingFound;
    std::string csv_path_;
    // The file type chosen last in the save dialog; kept in the settings file.
    CsvEncoding csv_encoding_ = CsvEncoding::kShiftJis;
    bool busy_cursor_ = false;
    // Set once a job the user closed the window on has ended: the window may go.
    bool ending_ = false;
};

}  // namespace zelvo
