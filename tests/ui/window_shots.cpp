// zelvo-window-shots: runs one category search from the window against the
// sample marketplace on a real display (e.g. under xvfb-run) and saves
// screenshots: the save dialog with its file types open, its replace question,
// the window mid-job, and the screen with the completion question. Qt's own
// texts are in Japanese, as zelvo-search shows them; the file is saved as UTF-8.
// Usage: zelvo-window-shots OUTPUT_FOLDER
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "support/sample_market_process.h"
#include "ui/category_tree.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/qt_translations.h"

namespace {

using namespace zelvo;

template <typename T>
T* VisibleTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) return found;
    }
    return nullptr;
}

void GrabScreen(const QString& png, int width, int height) {
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, width, height).save(png);
}

// The real boxes and dialogs. The save dialog is captured with its file types
// listed, then given the fixed file (which exists) under the UTF-8 type; its
// replace question is captured and answered with Yes. The completion question
// is captured and then answered with No.
class ShotPrompter : public Prompter {
public:
    ShotPrompter(std::string csv, QString out)
        : csv_(std::move(csv)), out_(out), done_png_(out + "/screenshot-job-done.png") {}

    PromptAnswer Ask(const Prompt& prompt) override {
        QTimer::singleShot(800, [this] {
            QScreen* screen = QGuiApplication::primaryScreen();
            screen->grabWindow(0, 0, 0, 576, 428).save(done_png_);
            done_saved = true;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    box->done(QMessageBox::No);
                }
            }
        });
        return real_.Ask(prompt);
    }
    std::optional<QString> ChooseFolder(const QString&) override { return std::nullopt; }
    std::optional<ChosenFile> ChooseSaveFile(const SaveFileRequest& request) override {
        QTimer::singleShot(800, [this] {
            auto* dialog = VisibleTopLevel<QFileDialog>();
            if (!dialog) return;
            dialog->move(0, 0);
            dialog->setDirectory(QFileInfo(QString::fromStdString(csv_)).absolutePath());
            if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) types->showPopup();
            QTimer::singleShot(600, [this, dialog] {
                GrabScreen(out_ + "/screenshot-save-dialog.png",
                           dialog->frameGeometry().width() + 40,
                           dialog->frameGeometry().height() + 40);
                if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) {
                    types->hidePopup();
                }
                dialog->selectNameFilter(QString::fromUtf8("CSV UTF-8 (BOM付き) (*.csv)"));
                if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                    name->setText(QFileInfo(QString::fromStdString(csv_)).fileName());
                }
                QTimer::singleShot(600, [this] {
                    auto* box = VisibleTopLevel<QMessageBox>();
                    if (!box) return;
                    GrabScreen(out_ + "/screenshot-replace-question.png", 700, 520);
                    // QFileDialog asks which button was clicked, not how the box ended.
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
                });
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            });
        });
        return real_.ChooseSaveFile(request);
    }
    void SetOwner(QWidget* owner) { real_.SetOwner(owner); }

    bool done_saved = false;

private:
    QtPrompter real_;
    std::string csv_;
    QString out_;
    QString done_png_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvo-window-shots OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication::setFont(MainWindow::DefaultFont());
    InstallQtJapaneseTexts(app);
    const QString out = QString::fromLocal8Bit(argv[1]);

    test::SampleMarketProcess market(ZELVO_SAMPLE_MARKET);
    if (!market.ok()) {
        std::fprintf(stderr, "the sample marketplace did not start\n");
        return 1;
    }
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "db");
    std::filesystem::copy_file(ZELVO_SHIPPED_CATEGORY_DB, dir.path() / "db" / "zlv_data.db");
    test::WriteFileBytes(dir.File("db/zlv.ini"), "[Market]\r\nBaseAddress=" + market.base() +
                                                     "\r\nCaFile=" + market.CaFile() + "\r\n");

    test::WriteFileBytes(dir.File("shot.csv"), "an older file\r\n");
    ShotPrompter prompter(dir.File("shot.csv"), out);
    MainWindow window(dir.path().string() + "/", prompter);
    prompter.SetOwner(&window);
    window.move(0, 0);
    window.show();

    // A search for totes in two families of the first top-level category.
    QTimer::singleShot(300, [&] {
        window.findChild<QLineEdit*>("txtWord")->setText("トート");
        window.findChild<QComboBox*>("cmbOrder")->setCurrentIndex(2);
        window.findChild<QComboBox*>("cmbCtgr")->setCurrentIndex(1);
        window.cmbCtgrClick();
        CategoryTree& tree = window.Tree();
        for (int i = 0; i < tree.NodeCount(); ++i) {
            const QString caption = QString::fromStdString(tree.NodeCaption(i)).trimmed();
            if (tree.NodeLevel(i) == 0 && (caption == "バッグ" || caption == "シューズ")) {
                tree.TickNodeFamily(i, true);
                tree.SetExpanded(i, true);
            }
        }
        window.findChild<QPushButton*>("btnAction")->click();
    });
    // Mid-job: once a few products of the first search are read.
    bool running_saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString status = window.findChild<QLabel*>("lblStatus")->text();
        if (!running_saved && status.contains(" : 4/")) {
            running_saved = true;
            window.grab().save(out + "/screenshot-job-running.png");
        }
        if (prompter.done_saved && !window.JobUnderWay()) QApplication::quit();
    });
    poll.start(50);
    QTimer::singleShot(180000, [] { QApplication::exit(1); });
    return QApplication::exec();
}
