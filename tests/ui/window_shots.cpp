// zelvo-window-shots: runs one category search from the window against the
// sample marketplace on a real display (e.g. under xvfb-run) and saves two
// screenshots: the window mid-job, and the screen with the completion question.
// Usage: zelvo-window-shots OUTPUT_FOLDER
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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

namespace {

using namespace zelvo;

// The real boxes, except that the save dialog is answered with a fixed file
// and the completion question is captured and then answered with No.
class ShotPrompter : public Prompter {
public:
    ShotPrompter(std::string csv, QString done_png) : csv_(std::move(csv)), done_png_(done_png) {}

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
    std::optional<QString> ChooseSaveFile(const SaveFileRequest&) override {
        return QString::fromStdString(csv_);
    }
    void SetOwner(QWidget* owner) { real_.SetOwner(owner); }

    bool done_saved = false;

private:
    QtPrompter real_;
    std::string csv_;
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

    ShotPrompter prompter(dir.File("shot.csv"), out + "/screenshot-job-done.png");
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
