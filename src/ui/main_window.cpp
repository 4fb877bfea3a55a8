#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QShowEvent>

#include "catalogue/category_database.h"
#include "launch/launch_checks.h"
#include "settings/exit_codes.h"
#include "ui/category_tree.h"
#include "ui/prompter.h"
#include "ui/window_harvest.h"
#include "ui/window_job_host.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"

namespace zelvo {

MainWindow::MainWindow(std::string program_folder, Prompter& prompter, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::MainWindow>()),
      program_folder_(std::move(program_folder)),
      prompter_(prompter) {
    ui->setupUi(this);
    tree_ = new CategoryTree(ui->TreeView, ui->chkItem, this);
    SetUpControls();
    ConnectHandlers();
    FormCreate();
}

MainWindow::~MainWindow() {
    // Torn down during a job (the application ended some other way): the job
    // is stopped and its thread waited for before the controls go.
    job_.reset();
    // A harvest likewise: it writes all or nothing, and says nothing more.
    harvest_.reset();
    SetBusyCursor(false);
}

QFont MainWindow::DefaultFont() {
    QFont font;
    font.setFamilies(
        {"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "VL PGothic", "Noto Sans CJK JP"});
    font.setPixelSize(12);
    return font;
}

QFont MainWindow::FixedFont() {
    QFont font;
    font.setFamilies({"ＭＳ ゴシック", "MS Gothic", "IPAGothic", "VL Gothic",
                      "Noto Sans Mono CJK JP", "monospace"});
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    return font;
}

// What the form cannot say by itself: window kind, fonts, input methods,
// the default image folder and label sizes that follow their texts.
void MainWindow::SetUpControls() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(576, 428);

    // The same limits as the headless program's checks.
    ui->txtWord->setMaxLength(kMaxWordCharacters);
    ui->txtSeller->setMaxLength(kMaxSellerCharacters);

    setFont(DefaultFont());
    ui->txtDirPath->setFont(FixedFont());
    QFont tree_font = DefaultFont();
    tree_font.setPixelSize(13);
    ui->TreeView->setFont(tree_font);
    QFont sign_font = DefaultFont();
    sign_font.setPixelSize(20);
    ui->spbCollapse->setFont(sign_font);
    ui->spbExpand->setFont(sign_font);
    for (QLabel* label : {ui->lblWord, ui->lblPrice, ui->lblPriceBar, ui->lblOrder, ui->lblSeller,
                          ui->lblInfo, ui->lblCtgr}) {
        label->adjustSize();
    }

    // IDs, addresses and folders are typed in half-width characters; the
    // tree gets the space key for its check boxes instead of an input method.
    QWidget* const half_width[] = {ui->txtSeller, ui->txtDirPath, ui->TreeView};
    for (QWidget* widget : half_width) widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->txtDirPath->setText(DefaultImageFolder());

    // The chosen category stays visible while another control has the focus.
    QPalette tree_palette = ui->TreeView->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        tree_palette.setColor(QPalette::Inactive, role, tree_palette.color(QPalette::Active, role));
    }
    ui->TreeView->setPalette(tree_palette);

    ui->btnGetCategory2->hide();
    ui->btnGetCategory3->hide();
    SetUpHints();
}

void MainWindow::ConnectHandlers() {
    connect(ui->btnAction, &QPushButton::clicked, this, &MainWindow::btnActionClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &MainWindow::btnCancelClick);
    connect(ui->btnClear, &QPushButton::clicked, this, &MainWindow::btnClearClick);
    connect(ui->btnDirPath, &QPushButton::clicked, this, &MainWindow::btnDirPathClick);
    connect(ui->btnGetCategory2, &QPushButton::clicked, this, &MainWindow::btnGetCategory2Click);
    connect(ui->btnGetCategory3, &QPushButton::clicked, this, &MainWindow::btnGetCategory3Click);
    // A box set from code runs its handler just as a click does.
    connect(ui->chkSeller, &QCheckBox::toggled, this, &MainWindow::chkSellerClick);
    connect(ui->chkImgSave, &QCheckBox::toggled, this, &MainWindow::chkImgSaveClick);
    connect(ui->chkItem, &QCheckBox::toggled, this, &MainWindow::chkItemClick);
    connect(ui->cmbCtgr, &QComboBox::activated, this, &MainWindow::cmbCtgrClick);
    connect(ui->spbExpand, &QToolButton::clicked, this, &MainWindow::spbButtonClick);
    connect(ui->spbCollapse, &QToolButton::clicked, this, &MainWindow::spbButtonClick);
    ui->txtWord->installEventFilter(this);
}

void MainWindow::FormCreate() {
    database_found_ = false;
    const std::string path = CategoryDatabaseFile(program_folder_);
    const QString file = QString::fromStdString(path);
    // Without a usable database the start check says so and the program ends.
    const QString unusable =
        QString::fromUtf8(kDatabaseMessage.data(), kDatabaseMessage.size()) + "\n" + file;
    if (!QFile::exists(file)) {
        database_problem_ = unusable;
        return;
    }
    try {
        db_.emplace(OpenCategoryDatabase(path, false));
        FillTopCategories();
        FillCategoryTree();
    } catch (const DatabaseError& error) {
        // A file that is not a usable database is treated as a missing one;
        // one that another program holds is only busy.
        db_.reset();
        ui->cmbCtgr->clear();
        tree_->Clear();
        std::string why = error.what();
        if (const std::string opening = "cannot open " + path + ": "; why.rfind(opening, 0) == 0) {
            why.erase(0, opening.size());  // the file is named already
        }
        database_problem_ = error.busy() ? QString::fromUtf8(texts::kDatabaseBusyAtStart).arg(file)
                                         : unusable + "\n(" + QString::fromStdString(why) + ")";
        database_busy_ = error.busy();
        return;
    }
    database_found_ = true;
    ui->img01->setToolTip(QString::fromUtf8(texts::kSellerHint));
    ui->img02->setToolTip(QString::fromUtf8(texts::kImageHint));
    SetHintsEnabled(true);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (start_check_posted_) return;
    start_check_posted_ = true;
    // Queued, so that the window is on the screen before the check runs.
    QMetaObject::invokeMethod(this, &MainWindow::StartCheck, Qt::QueuedConnection);
}

void MainWindow::StartCheck() {
    if (database_found_) {
        settings_loaded_ = true;
        LoadSettings();
        return;
    }
    Inform(prompter_, database_problem_,
           QString::fromUtf8(database_busy_ ? texts::kErrorTitle : texts::kDatabaseTitle));
    emit endRequested(kExitDatabaseMissing);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool MainWindow::FormCloseQuery() {
    // The job's end saved the settings already and asked the application to end.
    if (ending_) return true;
    // A harvest writes all or nothing: it stops now, or finishes its writing first.
    StopHarvest();
    if (job_) {
        // The window stays until the worker has ended; FinishJob then ends
        // the application.
        if (!Confirm(prompter_, QString::fromUtf8(texts::kCloseQuestion),
                     QString::fromUtf8(texts::kCloseTitle))) {
            return false;
        }
        if (job_) {
            const bool closing = job_end_reason_ == JobEndReason::kClosing ||
                                 job_end_reason_ == JobEndReason::kClosingStopped;
            job_end_reason_ = closing ? JobEndReason::kClosingStopped : JobEndReason::kClosing;
            btnCancelClick();
            return false;
        }
        // The job ended while the question was open: nothing to wait for.
    }
    // Saving before the settings were loaded would overwrite them with the
    // form's defaults; without a database they are neither read nor written.
    if (settings_loaded_) SaveSettings();
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->txtWord && event->type() == QEvent::MouseButtonDblClick) {
        txtWordDblClick();
        return true;
    }
    if (watched == ui->img01 || watched == ui->img02) {
        return HintEvent(static_cast<QWidget*>(watched), event);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zelvo
