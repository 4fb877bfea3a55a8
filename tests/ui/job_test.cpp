// Jobs started from the window: whole searches and seller jobs against the
// sample marketplace (a program on 127.0.0.1) with the CSV bytes compared to
// zelvo-fetch's, the running state, progress, cancel, closing during a job,
// the end messages, and the launch's checks.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include "catalogue/category_database.h"
#include "engine/job_settings.h"
#include "launch/job_lock.h"
#include "support/child_process.h"
#include "support/raw_http_server.h"
#include "support/sample_market_process.h"
#include "text/cp932_text.h"
#include "ui/category_tree.h"
#include "window_fixture.h"

#if !defined(ZELVO_SAMPLE_MARKET) || !defined(ZELVO_FETCH) || !defined(ZELVO_SHIPPED_CATEGORY_DB)
#error "the programs' paths and the shipped database must be given"
#endif

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

// The upper bound, in milliseconds, for every wait on a job, a zelvo-fetch run or an end request.
constexpr int kJobLimitMs = 90000;

// The window's state when a question comes up, and how to answer it.
struct Asked {
    // A snapshot taken when the question is asked, because once the job has ended the window
    // resets its status line and progress bar.
    Prompt prompt;
    QString status;
    int bar_value = 0;
    int bar_maximum = 0;
};

// Records the window's status and bar for each question and runs the optional on_ask hook, so a
// test can change files while a question is open. The answer itself is left to RecordingPrompter's
// Ask.
class ScriptedPrompter : public RecordingPrompter {
public:
    PromptAnswer Ask(const Prompt& prompt) override {
        // The window is null until Open sets it after constructing MainWindow, so questions asked
        // before that get no snapshot.
        if (window != nullptr) {
            asked.push_back({prompt, Control<QLabel>(window, "lblStatus")->text(),
                             Control<QProgressBar>(window, "prgBar")->value(),
                             Control<QProgressBar>(window, "prgBar")->maximum()});
        }
        if (on_ask) on_ask(prompt);
        return RecordingPrompter::Ask(prompt);
    }

    QWidget* window = nullptr;
    std::vector<Asked> asked;
    std::function<void(const Prompt&)> on_ask;
};

// Receives what QDesktopServices would open.
class OpenedUrls : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls this slot by the name given to setUrlHandler, so it must stay a slot
    // named open.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// The CSV's lines without their CR LF; a last line without one is dropped.
std::vector<std::string> CsvLines(const std::string& bytes) {
    // For example, "a\r\nb\r\nc" gives "a" and "b". The last line is dropped because it has no CR
    // LF yet, so a line still being written to a ".part" file is not counted.
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

size_t FieldCount(const std::string& line) {
    size_t count = 1;
    // Counts the quote-comma-quote separators between quoted fields, plus one: "\"a\",\"b\",\"c\""
    // gives 3.
    for (size_t at = line.find("\",\""); at != std::string::npos; at = line.find("\",\"", at + 3)) {
        ++count;
    }
    return count;
}

// The header's first three fields, compared with the UTF-8 form of a CSV's first line.
constexpr const char* kHeaderStart = "\"商品ID\",\"商品名\",\"ブランド\"";

// zelvo-fetch on the same marketplace and database; returns its CSV bytes.
std::string FetchCsv(const SampleMarketProcess& market, std::vector<std::string> args) {
    // Gives zelvo-fetch its own data folder holding a copy of the shipped database, so it cannot
    // touch the window's folder. A request interval of 0 keeps the run short.
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "data" / "db");
    std::filesystem::copy_file(ZELVO_SHIPPED_CATEGORY_DB,
                               dir.path() / "data" / "db" / "zlv_data.db");
    std::vector<std::string> argv = {ZELVO_FETCH,
                                     "--out",
                                     dir.File("out.csv"),
                                     "--data-dir",
                                     dir.File("data"),
                                     "--base-address",
                                     market.base(),
                                     "--ca-file",
                                     market.CaFile(),
                                     "--request-interval",
                                     "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess fetch(argv, {dir.File("stdout.txt"), dir.File("stderr.txt")});
    const std::optional<int> code = fetch.Wait(std::chrono::milliseconds(kJobLimitMs));
    // A timeout leaves code empty, which also differs from 0 and is printed as -1. A failure is
    // only logged, and the bytes returned, possibly empty, then show up as a mismatch in the
    // caller's comparison.
    if (code != 0) {
        qWarning("zelvo-fetch ended with %d: %s", code.value_or(-1),
                 ReadFileBytes(dir.File("stderr.txt")).c_str());
    }
    return ReadFileBytes(dir.File("out.csv"));
}

}  // namespace

// A single sample marketplace process serves every test; each test opens its own folder and window
// through Open.
class JobTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        market = std::make_unique<SampleMarketProcess>(ZELVO_SAMPLE_MARKET);
        QVERIFY2(market->ok(), "no base address from the sample marketplace");
        // File URLs that the window opens go to `opened` instead of a real application.
        QDesktopServices::setUrlHandler("file", &opened, "open");
    }
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler("file");
        // The sample marketplace must exit with code 0 when stopped.
        QCOMPARE(market->Stop(), 0);
        market.reset();
    }
    // Clears the URLs recorded during the previous test.
    void init() { opened.urls.clear(); }
    void cleanup() {
        // The window is destroyed before the folder it works in.
        window.reset();
        dir.reset();
    }

    void searchEndsWithTheQuestionAndWritesWhatTheHeadlessProgramWrites() {
        Open();
        Edit("txtWord")->setText("harbor");
        // The limits are entered reversed; the launch swaps them, as the checks after the click
        // show.
        Edit("txtPriceMin")->setText("20000");  // swapped at launch
        Edit("txtPriceMax")->setText("5000");
        List("cmbOrder")->setCurrentIndex(2);
        // The enabled state of every control before launch, for comparison while running and after
        // the end.
        const std::map<QString, bool> idle = EnabledStates(window.get());
        QSignalSpy steps(window.get(), &MainWindow::taskbarProgressChanged);
        QSignalSpy cleared(window.get(), &MainWindow::taskbarProgressCleared);
        // A name without an extension; the job writes "harbor.csv", as the read further down
        // shows.
        prompter.save_files.push_back(Path("harbor"));

        Button("btnAction")->click();
        // Before the worker's first notification can reach the window.
        QVERIFY(window->JobUnderWay());
        QCOMPARE(Edit("txtPriceMin")->text(), QString("5000"));
        QCOMPARE(Edit("txtPriceMax")->text(), QString("20000"));
        QCOMPARE(Status(), QString("ページ情報を取得中です。しばらくお待ちください。"));
        QCOMPARE(Bar()->value(), 0);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY(!window->HintsEnabled());
        const std::map<QString, bool> running = EnabledStates(window.get());
        const QStringList disabled = {
            "btnAction",     "btnClear",      "btnDirPath",    "lblWord",       "lblPrice",
            "lblPriceBar",   "lblOrder",      "lblCtgr",       "lblSeller",     "lblInfo",
            "txtWord",       "txtPriceMin",   "txtPriceMax",   "txtSeller",     "txtDirPath",
            "cmbOrder",      "cmbCtgr",       "cmbInfo",       "chkCondition1", "chkCondition2",
            "chkCondition3", "chkCondition4", "chkCondition5", "chkSeller",     "chkImgSave",
            "chkItem",       "TreeView",      "spbCollapse",   "spbExpand"};
        // Each named control must be disabled, btnCancel enabled, and every other control in its
        // idle state.
        for (const auto& [name, enabled] : running) {
            if (disabled.contains(name)) {
                QVERIFY2(!enabled, qPrintable(name));
            } else if (name == "btnCancel") {
                QVERIFY(enabled);
            } else {
                QVERIFY2(enabled == idle.at(name), qPrintable(name));  // lblStatus, prgBar ...
            }
        }

        WaitForTheEnd();
        QCOMPARE(prompter.asked.size(), size_t{1});
        const Asked& done = prompter.asked[0];
        QCOMPARE(done.prompt.text,
                 QString("商品情報の取得が完了しました。\n保存したファイルを開きますか？"));
        QCOMPARE(done.prompt.title, QString("処理確認"));
        QCOMPARE(done.prompt.buttons, PromptButtons::kYesNo);
        QCOMPARE(done.prompt.icon, PromptIcon::kQuestion);
        QCOMPARE(done.prompt.default_answer, PromptAnswer::kNo);
        // The last progress, still shown while the question is open.
        QCOMPARE(done.status, QString("全カテゴリ : 2/2件 取得中"));
        QCOMPARE(done.bar_value, 1);
        QCOMPARE(done.bar_maximum, 1);
        QCOMPARE(steps.size(), 1);
        // Exactly one taskbar step, reporting 1 of 1.
        QCOMPARE(steps[0], (QList<QVariant>{quint64{1}, quint64{1}}));

        // Answered with the default No: nothing opened, the window idle again.
        QVERIFY(opened.urls.isEmpty());
        // The taskbar progress is cleared exactly once at the end.
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(EnabledStates(window.get()), idle);
        QVERIFY(window->HintsEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // What the job did stays in the status line.
        QVERIFY2(
            Status().startsWith("2行書き込み、応答のない商品ページ 0件、画像 保存 0件・失敗 0件、"
                                "所要時間 0:"),
            qPrintable(Status()));
        QCOMPARE(Bar()->value(), 0);
        QCOMPARE(Edit("txtWord")->text(), QString("harbor"));
        QCOMPARE(List("cmbOrder")->currentIndex(), 2);
        // The job's temporary tmp.dat file is gone once it has ended.
        QVERIFY(!std::filesystem::exists(dir->File("db/tmp.dat")));

        const std::string csv = ReadFileBytes(Path("harbor.csv").toStdString());
        // The header plus the two products the status line reports.
        QCOMPARE(CsvLines(csv).size(), size_t{3});
        // zelvo-fetch receives the limits already swapped, and the two files must match byte for
        // byte.
        QCOMPARE(csv, FetchCsv(*market, {"--word", "harbor", "--price-min", "5000", "--price-max",
                                         "20000", "--order", "2"}));
    }

    // The UTF-8 file type writes what zelvo-fetch --encoding utf-8 writes; the
    // type is kept in the settings file and offered first in the next window.
    void theUtf8FileTypeIsWrittenAndRemembered() {
        Open();
        Edit("txtWord")->setText("Lumen");
        List("cmbOrder")->setCurrentIndex(2);
        // Chooses the dialog's second filter, the UTF-8 one.
        prompter.save_filter = 1;
        prompter.save_files.push_back(Path("lumen.csv"));
        Button("btnAction")->click();
        WaitForTheEnd();
        // With no settings yet, the dialog offered filter 0 first.
        QCOMPARE(prompter.save_requests.at(0).filter, 0);  // no settings yet: Shift-JIS
        QCOMPARE(window->ChosenEncoding(), CsvEncoding::kUtf8);
        const std::string csv = ReadFileBytes(Path("lumen.csv").toStdString());
        // The UTF-8 file starts with a BOM followed directly by the header.
        QVERIFY(csv.rfind("\xEF\xBB\xBF\"商品ID\"", 0) == 0);
        QCOMPARE(csv,
                 FetchCsv(*market, {"--word", "Lumen", "--order", "2", "--encoding", "utf-8"}));

        // Closing saves the chosen encoding into zlv.ini.
        QVERIFY(window->close());
        QVERIFY(ReadFileBytes(dir->File("db/zlv.ini")).find("CsvEncoding=utf-8") !=
                std::string::npos);
        // A fresh prompter and window on the same folder test what the settings bring back.
        prompter = ScriptedPrompter();
        window = std::make_unique<MainWindow>(dir->path().string() + "/", prompter);
        prompter.window = window.get();
        window->show();  // the settings are read as the window first shows
        QCoreApplication::processEvents();
        Button("btnAction")->click();  // the dialog is cancelled
        QCOMPARE(prompter.save_requests.size(), size_t{1});
        // The next window offers the UTF-8 filter first.
        QCOMPARE(prompter.save_requests[0].filter, 1);
    }

    void sellerJobWithPicturesOpensTheFileOnYes() {
        Open();
        Box("chkSeller")->setChecked(true);
        // A full address ending in buyer/<id>.html; the launch reduces it to the ID.
        Edit("txtSeller")->setText(QString::fromStdString(market->base()) + "buyer/6700890.html");
        List("cmbInfo")->setCurrentIndex(2);
        Box("chkImgSave")->setChecked(true);
        std::filesystem::create_directories(dir->path() / "pictures");
        Edit("txtDirPath")->setText(QString::fromStdString(dir->File("pictures")));
        prompter.save_files.push_back(Path("seller.csv"));
        prompter.answers.push_back(PromptAnswer::kYes);

        Button("btnAction")->click();
        QCOMPARE(Edit("txtSeller")->text(), QString("6700890"));
        // The image folder gains a trailing slash at launch.
        QCOMPARE(Edit("txtDirPath")->text(), QString::fromStdString(dir->File("pictures") + "/"));
        QCOMPARE(prompter.save_requests.back().file_name, QString("ZELVO商品一覧.csv"));
        WaitForTheEnd();

        QCOMPARE(prompter.asked.size(), size_t{1});
        // The status line at the question names the seller's ID and the kind of information.
        QVERIFY2(prompter.asked[0].status.startsWith("出品者ID [6700890] 注文実績情報 : "),
                 qPrintable(prompter.asked[0].status));
        QVERIFY(prompter.asked[0].status.contains("/約"));
        // Answering Yes opens the saved CSV as a local file URL.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(Path("seller.csv"))});

        // zelvo-fetch saves its images in a separate folder so the two sets can be compared.
        TempDir pictures;
        const std::string csv = ReadFileBytes(Path("seller.csv").toStdString());
        QCOMPARE(csv, FetchCsv(*market, {"--seller", "6700890", "--info", "2", "--images",
                                         pictures.path().string()}));
        std::vector<std::string> saved, expected;
        for (const auto& file : std::filesystem::directory_iterator(dir->path() / "pictures")) {
            saved.push_back(file.path().filename().string());
        }
        for (const auto& file : std::filesystem::directory_iterator(pictures.path())) {
            expected.push_back(file.path().filename().string());
        }
        // Sorted because directory_iterator's order is unspecified.
        std::sort(saved.begin(), saved.end());
        std::sort(expected.begin(), expected.end());
        QVERIFY(!saved.empty());
        QCOMPARE(saved, expected);
    }

    // The CSV went away while the completion question was open: Yes says so
    // and opens nothing.
    void yesWhenTheFileHasGoneSaysItIsMissing_data() {
        QTest::addColumn<bool>("folder_in_its_place");
        QTest::newRow("removed") << false;
        QTest::newRow("a folder in its place") << true;
    }
    void yesWhenTheFileHasGoneSaysItIsMissing() {
        QFETCH(bool, folder_in_its_place);
        Open();
        Edit("txtWord")->setText("harbor");
        prompter.save_files.push_back(Path("harbor.csv"));
        const std::string csv = Path("harbor.csv").toStdString();
        // Acts only on the Yes/No completion question: it removes the CSV, or puts a folder in its
        // place, before the answer Yes is taken.
        prompter.on_ask = [&](const Prompt& prompt) {
            if (prompt.buttons != PromptButtons::kYesNo) return;
            std::filesystem::remove(csv);
            if (folder_in_its_place) std::filesystem::create_directory(csv);
        };
        prompter.answers.push_back(PromptAnswer::kYes);

        Button("btnAction")->click();
        WaitForTheEnd();
        // Two prompts: the completion question, then the missing-file message.
        QCOMPARE(prompter.prompts.size(), size_t{2});
        QCOMPARE(prompter.prompts[0].text,
                 QString("商品情報の取得が完了しました。\n保存したファイルを開きますか？"));
        const Prompt& missing = prompter.prompts[1];
        QCOMPARE(missing.text, QString("該当するファイルが見つかりませんでした。"));
        QCOMPARE(missing.title, QString("Error"));
        QCOMPARE(missing.buttons, PromptButtons::kOk);
        QCOMPARE(missing.icon, PromptIcon::kInformation);
        QVERIFY(opened.urls.isEmpty());
        // btnAction is enabled again, so the window is idle after the missing-file message.
        QVERIFY(Button("btnAction")->isEnabled());
        QVERIFY2(Status().contains("行書き込み"), qPrintable(Status()));
    }

    // Eight ticked third-level categories: the first five are searched.
    void categorySearchRunsTheFirstFiveTickedCategories() {
        Open();
        Edit("txtWord")->setText("トート");
        List("cmbOrder")->setCurrentIndex(2);
        List("cmbCtgr")->setCurrentIndex(1);
        // Setting the index does not fill the tree, so the handler is called directly.
        window->cmbCtgrClick();
        CategoryTree& tree = window->Tree();
        std::vector<std::string> codes;
        for (int i = 0; i < tree.NodeCount(); ++i) {
            const QString caption = QString::fromStdString(tree.NodeCaption(i)).trimmed();
            // Ticks the whole families of the two named top-level nodes, then collects the codes
            // of their ticked level-1 nodes.
            if (tree.NodeLevel(i) == 0 && (caption == "バッグ" || caption == "シューズ")) {
                tree.TickNodeFamily(i, true);
            }
        }
        for (int i = 0; i < tree.NodeCount(); ++i) {
            if (tree.NodeLevel(i) == 1 && tree.IsNodeTicked(i)) {
                codes.push_back(std::to_string(tree.NodeCode(i)));
            }
        }
        // Eight codes are collected; the job runs only the first five.
        QCOMPARE(codes.size(), size_t{8});
        prompter.save_files.push_back(Path("categories"));

        Button("btnAction")->click();
        QCOMPARE(prompter.save_requests.back().file_name,
                 QString("ZELVO商品一覧_") + List("cmbCtgr")->currentText().remove('/') + ".csv");
        WaitForTheEnd();
        QCOMPARE(prompter.asked.size(), size_t{1});
        QCOMPARE(prompter.asked[0].bar_maximum, 5);
        // The bar counts one step per category searched: 5 of 5.
        QCOMPARE(prompter.asked[0].bar_value, 5);
        // The chosen entries stay ticked and the tree's buttons follow its rule.
        QVERIFY(Box("chkItem")->isEnabled());
        QVERIFY(Control(window.get(), "spbExpand")->isEnabled());

        // zelvo-fetch is given all eight codes, so the byte comparison shows that it also stops
        // after five.
        std::vector<std::string> args = {"--word", "トート", "--order", "2", "--top-category", "1"};
        for (const std::string& code : codes) {
            args.push_back("--category");
            args.push_back(code);
        }
        const std::string csv = ReadFileBytes(Path("categories.csv").toStdString());
        QVERIFY(CsvLines(csv).size() > 1);
        QCOMPARE(csv, FetchCsv(*market, args));
    }

    // A top-level category with nothing ticked: one search of the whole
    // category, as zelvo-fetch makes of --top-category alone.
    void aTopCategoryWithNothingTickedIsSearchedWhole() {
        Open();
        Edit("txtWord")->setText("バッグ");
        List("cmbCtgr")->setCurrentIndex(2);
        window->cmbCtgrClick();
        CategoryTree& tree = window->Tree();
        QVERIFY(tree.NodeCount() > 0);
        for (int i = 0; i < tree.NodeCount(); ++i) QVERIFY(!tree.IsNodeTicked(i));
        prompter.save_files.push_back(Path("top"));

        Button("btnAction")->click();
        WaitForTheEnd();
        QCOMPARE(prompter.asked.size(), size_t{1});
        // A top-level category with nothing ticked is a single step.
        QCOMPARE(prompter.asked[0].bar_maximum, 1);
        const std::string csv = ReadFileBytes(Path("top.csv").toStdString());
        QVERIFY(CsvLines(csv).size() > 1);
        QCOMPARE(csv, FetchCsv(*market, {"--word", "バッグ", "--top-category", "2"}));
    }

    // A statement that fails while the job runs is shown with its own text
    // in the error box; the job goes on, with the category's code as 0 (the
    // sample marketplace has nothing there).
    void aFailedTopCategoryLookupIsShownAndTheJobGoesOn() {
        Open();
        Edit("txtWord")->setText("harbor");
        List("cmbCtgr")->setCurrentIndex(2);
        window->cmbCtgrClick();
        {
            // The table is dropped after the tree is filled. The scope closes this handle before
            // the launch.
            SqliteDb other = OpenCategoryDatabase(dir->File("db/zlv_data.db"), true);
            other.Execute("DROP TABLE T01_Category1");
        }
        prompter.save_files.push_back(Path("lookup.csv"));

        Button("btnAction")->click();
        WaitForTheEnd();
        // Two questions: the failure with the statement's text, then the nothing-found end.
        QCOMPARE(prompter.asked.size(), size_t{2});
        const Prompt& error = prompter.asked[0].prompt;
        QVERIFY2(error.text.contains("T01_Category1"), qPrintable(error.text));
        QCOMPARE(error.title, QString("Error"));
        QCOMPARE(error.icon, PromptIcon::kInformation);
        QCOMPARE(prompter.asked[1].prompt.text,
                 QString("該当する商品情報は見つかりませんでした。"));
        QCOMPARE(window->LastOutcome(), JobOutcome::kNothingFound);
    }

    // A stopped job leaves its settings beside its file; choosing that file
    // again asks whether to finish it. Yes: the job's own settings come back
    // into the inputs and the file ends as a job that ran through would have
    // it. No: the job starts over with the inputs as they are.
    void anUnfinishedJobIsResumedOnYesAndStartedOverOnNo() {
        // Runs both answers, each on a fresh folder. cleanup is called by hand at the end of each
        // pass because Qt only calls it around the whole slot.
        for (const bool resume : {true, false}) {
            // A 150 ms request interval keeps the job running long enough to be stopped part-way.
            Open(150);
            const QString file = Path(resume ? "resume.csv" : "again.csv");
            Box("chkSeller")->setChecked(true);
            Edit("txtSeller")->setText("6700890");
            List("cmbInfo")->setCurrentIndex(2);
            prompter.save_files.push_back(file);
            Button("btnAction")->click();
            // Waits for the header and at least two products in the ".part" file, then answers Yes
            // to the cancel question.
            WaitForLines(file, 3);
            prompter.answers.push_back(PromptAnswer::kYes);
            Button("btnCancel")->click();
            WaitForTheEnd();
            QVERIFY(std::filesystem::exists(file.toStdString() + ".job"));

            // Changes the inputs to a keyword search, so the answer decides which job's inputs are
            // used.
            Box("chkSeller")->setChecked(false);
            Edit("txtWord")->setText("harbor");
            prompter.prompts.clear();
            prompter.save_files.push_back(file);
            prompter.answers.push_back(resume ? PromptAnswer::kYes : PromptAnswer::kNo);
            Button("btnAction")->click();
            QCOMPARE(prompter.prompts.size(), size_t{1});
            QCOMPARE(prompter.prompts[0].text, QString("前回中断した取得の続きから再開しますか？"));
            QCOMPARE(prompter.prompts[0].buttons, PromptButtons::kYesNo);
            QCOMPARE(prompter.prompts[0].icon, PromptIcon::kQuestion);
            QVERIFY(window->JobUnderWay());
            // On Yes the stopped job's settings are loaded back into the inputs, so the seller box
            // is ticked again.
            QCOMPARE(Box("chkSeller")->isChecked(), resume);
            if (resume) {
                QCOMPARE(Edit("txtSeller")->text(), QString("6700890"));
                QCOMPARE(List("cmbInfo")->currentIndex(), 2);
            }
            WaitForTheEnd();
            // Resumed, the file matches a whole seller run; started over, it matches a plain
            // keyword run.
            QCOMPARE(ReadFileBytes(file.toStdString()),
                     resume ? FetchCsv(*market, {"--seller", "6700890", "--info", "2"})
                            : FetchCsv(*market, {"--word", "harbor"}));
            // After a finished job, neither the settings file nor the ".part" file remains.
            QVERIFY(!std::filesystem::exists(file.toStdString() + ".job"));
            QVERIFY(!std::filesystem::exists(file.toStdString() + ".part"));
            cleanup();
        }
    }

    // Settings beside the chosen file that cannot finish its job (cut short,
    // or a job on another file) are named, with what to do; no job starts,
    // so nothing replaces the file or the settings.
    void unfinishedJobSettingsThatCannotFinishItAreNamed_data() {
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut short") << true;
        QTest::newRow("another file's") << false;
    }
    void unfinishedJobSettingsThatCannotFinishItAreNamed() {
        QFETCH(bool, cut);
        Open();
        const std::string csv = Path("kept.csv").toStdString();
        RetrievalJob stored;
        // Either the settings of kept.csv itself, later cut short, or a valid file written for
        // elsewhere.csv and placed beside kept.csv.
        stored.CsvPath = cut ? csv : Path("elsewhere.csv").toStdString();
        stored.CheckSeller = true;
        stored.Seller = "6700890";
        std::string error;
        QVERIFY2(SaveJobSettings(stored, false, error), error.c_str());
        std::string settings = ReadFileBytes(JobSettingsPath(stored.CsvPath));
        // "CsvPath=" is 8 characters, so this keeps 4 characters of its value and cuts the rest.
        if (cut) settings.resize(settings.find("CsvPath=") + 12);
        WriteFileBytes(csv + ".job", settings);
        // An earlier result that must survive the refusal untouched.
        WriteFileBytes(csv, "earlier lines");
        Edit("txtWord")->setText("harbor");
        prompter.save_files.push_back(Path("kept.csv"));

        Button("btnAction")->click();
        QVERIFY(!window->JobUnderWay());
        QCOMPARE(prompter.prompts.size(), size_t{1});
        const QString file = QString::fromStdString(csv + ".job");
        QCOMPARE(
            prompter.prompts[0].text,
            cut ? "前回中断した取得の設定ファイルが読めないか、途中で切れているか壊れているため、"
                  "再開できません。\n" +
                      file +
                      "\nこのファイルを削除してから取得し直すか、別のファイルを選んでください。"
                : "前回中断した取得の設定ファイルは、別のファイル " + Path("elsewhere.csv") +
                      " の取得のものです。\n" + file +
                      "\nこのファイルを削除してから取得し直すか、別のファイルを選んでください。");
        QCOMPARE(prompter.prompts[0].title, QString("Error"));
        QCOMPARE(prompter.prompts[0].icon, PromptIcon::kInformation);
        QVERIFY(Button("btnAction")->isEnabled());
        QCOMPARE(ReadFileBytes(csv), std::string("earlier lines"));
        // The settings file is left exactly as written.
        QCOMPARE(ReadFileBytes(csv + ".job"), settings);
        QVERIFY(!std::filesystem::exists(csv + ".part"));
        QVERIFY(!std::filesystem::exists(csv + ".lock"));
    }

    // One job on a file at a time: the window refuses a file that another
    // job writes, and holds its own job's file until the job has ended, so
    // that zelvo-fetch (or a second window) is refused on it.
    void aFileThatAnotherJobWritesIsRefused() {
        Open(150);
        const std::string csv = Path("busy.csv").toStdString();
        Box("chkSeller")->setChecked(true);
        Edit("txtSeller")->setText("6700890");
        {
            // A lock on the CSV taken by the test stands in for another job on that file.
            const JobLock other = JobLock::Take(csv);
            QVERIFY(other.Taken());
            prompter.save_files.push_back(Path("busy.csv"));
            Button("btnAction")->click();
            QVERIFY(!window->JobUnderWay());
            QCOMPARE(prompter.prompts.size(), size_t{1});
            // The message names the busy file and what to do.
            QCOMPARE(prompter.prompts[0].text,
                     "選択されたファイルには別の取得 (このプログラムまたは zelvo-fetch) "
                     "が書き込み中です。\n" +
                         Path("busy.csv") +
                         "\nその取得が終わるのを待つか、別のファイルを選んでください。");
            QCOMPARE(prompter.prompts[0].title, QString("Error"));
            // The refused launch left no ".part" file.
            QVERIFY(!std::filesystem::exists(csv + ".part"));
        }

        // The lock was released when the scope above ended, so the same file is accepted now.
        prompter.prompts.clear();
        prompter.save_files.push_back(Path("busy.csv"));
        Button("btnAction")->click();
        QVERIFY(window->JobUnderWay());
        WaitForLines(Path("busy.csv"), 2);
        // While the window's job runs, a lock on its file is refused.
        QCOMPARE(JobLock::Take(csv).state(), JobLock::State::kBusy);
        ChildProcess fetch(
            {ZELVO_FETCH, "--out", csv, "--data-dir", dir->path().string(), "--base-address",
             market->base(), "--ca-file", market->CaFile(), "--seller", "6700890"},
            {dir->File("fetch.out"), dir->File("fetch.err")});
        // zelvo-fetch refuses the busy file with exit code 2, and its error output names the file.
        QCOMPARE(fetch.Wait(std::chrono::milliseconds(kJobLimitMs)), std::optional<int>(2));
        QVERIFY2(ReadFileBytes(dir->File("fetch.err")).find(csv) != std::string::npos,
                 ReadFileBytes(dir->File("fetch.err")).c_str());
        // The refused zelvo-fetch run did not disturb the window's job.
        QVERIFY(window->JobUnderWay());
        WaitForTheEnd();
        QCOMPARE(CsvLines(ReadFileBytes(csv)).size() > 2, true);
        QVERIFY(!std::filesystem::exists(csv + ".lock"));
        // After the end the lock file is gone and the lock can be taken; the temporary lock here
        // is released at the end of the statement.
        QCOMPARE(JobLock::Take(csv).state(), JobLock::State::kTaken);
    }

    void cancelAskedFirstAndStopsTheJobOnYes() {
        // A 100 ms request interval keeps the job running long enough to be stopped part-way.
        Open(100);
        prompter.save_files.push_back(Path("all.csv"));
        Button("btnAction")->click();
        WaitForLines(Path("all.csv"), 3);

        prompter.answers.push_back(PromptAnswer::kNo);
        // The first answer, No, leaves the job running and the button enabled.
        Button("btnCancel")->click();
        QCOMPARE(prompter.prompts.size(), size_t{1});
        const Prompt& asked = prompter.prompts[0];
        QCOMPARE(asked.text, QString("取得処理を中断します。\nよろしいですか？"));
        QCOMPARE(asked.title, QString("中断確認"));
        QCOMPARE(asked.buttons, PromptButtons::kYesNo);
        QCOMPARE(asked.default_answer, PromptAnswer::kYes);
        QVERIFY(window->JobUnderWay());
        QVERIFY(Button("btnCancel")->isEnabled());
        QCOMPARE(window->EndReason(), JobEndReason::kNone);

        prompter.answers.push_back(PromptAnswer::kYes);
        Button("btnCancel")->click();
        // Yes sets the end reason at once, before the worker has stopped.
        QCOMPARE(window->EndReason(), JobEndReason::kCancelled);
        QVERIFY(!Button("btnCancel")->isEnabled());  // nothing more to ask
        WaitForTheEnd();
        QVERIFY(Button("btnAction")->isEnabled());
        QVERIFY2(Status().contains("行書き込み"), qPrintable(Status()));

        const std::vector<std::string> lines =
            CsvLines(ReadFileBytes(Path("all.csv").toStdString()));
        // What the stop kept, and how to finish the job.
        QCOMPARE(prompter.prompts.size(), size_t{3});
        const Prompt& stopped = prompter.prompts[2];
        // The count excludes the header line.
        QCOMPARE(stopped.text, QString("取得を中断しました。\n書き込んだ%1行は保存されています。"
                                       "同じファイルを保存先に選ぶと、続きから再開できます。")
                                   .arg(lines.size() - 1));
        QCOMPARE(stopped.title, QString("取得中断"));
        QCOMPARE(stopped.buttons, PromptButtons::kOk);
        QCOMPARE(stopped.icon, PromptIcon::kInformation);
        QVERIFY(std::filesystem::exists(Path("all.csv").toStdString() + ".job"));
        QVERIFY(lines.size() >= 3);
        // Fewer than the header plus 80 products, which is what a whole run writes, as the
        // redesign test's 81 lines show; so the job really stopped part-way.
        QVERIFY(lines.size() < 81);
        QVERIFY(Cp932ToUtf8(lines[0]).rfind(kHeaderStart, 0) == 0);
        // Each product line kept is whole, with all 54 fields.
        for (size_t k = 1; k < lines.size(); ++k) QCOMPARE(FieldCount(lines[k]), size_t{54});
        QVERIFY(!std::filesystem::exists(dir->File("db/tmp.dat")));
    }

    void closingDuringAJobWaitsForTheWorkerThenEnds() {
        Open(100);
        // Index 1, so the saved settings must show Order=1.
        List("cmbOrder")->setCurrentIndex(1);
        QSignalSpy ended(window.get(), &MainWindow::endRequested);
        prompter.save_files.push_back(Path("all.csv"));
        Button("btnAction")->click();
        WaitForLines(Path("all.csv"), 2);

        prompter.answers.push_back(PromptAnswer::kNo);
        // Answering No refuses the close and leaves the job running.
        QVERIFY(!window->close());
        QCOMPARE(prompter.prompts.size(), size_t{1});
        QCOMPARE(prompter.prompts[0].text, QString("取得処理の実行中ですが終了しますか？"));
        QCOMPARE(prompter.prompts[0].title, QString("終了確認"));
        QVERIFY(window->JobUnderWay());
        QCOMPARE(window->EndReason(), JobEndReason::kNone);

        prompter.answers.push_back(PromptAnswer::kYes);
        // Answering Yes stops the job, but the close is still refused until the worker has ended.
        QVERIFY(!window->close());  // stays until the worker has ended
        QVERIFY(window->isVisible());
        QCOMPARE(window->EndReason(), JobEndReason::kClosingStopped);
        QVERIFY(!Button("btnCancel")->isEnabled());
        // No [Config] section is written yet while the worker is still ending.
        QVERIFY(!dir_has_settings());
        // endRequested is emitted once, with the value 0, after the worker ends.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kJobLimitMs);
        QCOMPARE(ended[0][0].toInt(), 0);
        // No message although products were written; the settings are saved.
        QCOMPARE(prompter.prompts.size(), size_t{2});
        QVERIFY(CsvLines(ReadFileBytes(Path("all.csv").toStdString())).size() >= 2);
        const std::string ini = ReadFileBytes(dir->File("db/zlv.ini"));
        QVERIFY2(ini.find("Order=1") != std::string::npos, ini.c_str());
        QVERIFY(ini.find("[Market]") != std::string::npos);  // kept as it was
        // The second close is accepted without another question.
        QVERIFY(window->close());  // the application ends; nothing more is asked
        QCOMPARE(prompter.prompts.size(), size_t{2});
    }

    // The application ended some other way during a job: the window's end
    // stops the job and waits for its thread, serving its last notifications.
    void tearingTheWindowDownDuringAJobStopsIt() {
        Open(100);
        prompter.save_files.push_back(Path("all.csv"));
        Button("btnAction")->click();
        WaitForLines(Path("all.csv"), 2);
        // Destroying the window mid-job must restore the cursor and remove tmp.dat, without asking
        // anything.
        window.reset();
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!std::filesystem::exists(dir->File("db/tmp.dat")));
        const std::vector<std::string> lines =
            CsvLines(ReadFileBytes(Path("all.csv").toStdString()));
        // The header plus at least one product, but fewer than a whole run's 81 lines.
        QVERIFY(lines.size() >= 2 && lines.size() < 81);
        QCOMPARE(prompter.prompts.size(), size_t{0});
    }

    void nothingFoundSaysSo() {
        Open();
        Edit("txtWord")->setText("存在しない商品");
        prompter.save_files.push_back(Path("none.csv"));
        Button("btnAction")->click();
        WaitForTheEnd();
        QCOMPARE(prompter.prompts.size(), size_t{1});
        QCOMPARE(prompter.prompts[0].text, QString("該当する商品情報は見つかりませんでした。"));
        QCOMPARE(prompter.prompts[0].title, QString("検索終了"));
        QCOMPARE(prompter.prompts[0].buttons, PromptButtons::kOk);
        QCOMPARE(prompter.prompts[0].icon, PromptIcon::kInformation);
        QCOMPARE(window->LastOutcome(), JobOutcome::kNothingFound);
        // Nothing found leaves no CSV behind.
        QVERIFY(!std::filesystem::exists(Path("none.csv").toStdString()));
        QVERIFY(Button("btnAction")->isEnabled());
    }

    void anUnreachableMarketplaceSaysSo() {
        // A port that refuses connections makes the marketplace unreachable.
        RefusingPort port;
        Open(0, "https://127.0.0.1:" + std::to_string(port.port()) + "/");
        Edit("txtWord")->setText("harbor");
        prompter.save_files.push_back(Path("unreachable.csv"));
        Button("btnAction")->click();
        WaitForTheEnd();
        QCOMPARE(prompter.prompts.size(), size_t{1});
        QCOMPARE(prompter.prompts[0].text,
                 QString("サイトへのアクセスができませんでした。\n"
                         "しばらく時間を置いてから再度実行してください。"));
        QCOMPARE(prompter.prompts[0].title, QString("Error"));
        QCOMPARE(prompter.prompts[0].icon, PromptIcon::kInformation);
        QCOMPARE(window->LastOutcome(), JobOutcome::kUnreachable);
    }

    // Pages that no longer carry the readers' markers: the warning, with the
    // information icon, and in the status line; then what the end would have said.
    void aRedesignedMarketplaceWarnsBeforeTheQuestion() {
        SampleMarketProcess redesigned(ZELVO_SAMPLE_MARKET, {"--redesign"});
        QVERIFY(redesigned.ok());
        const QString warning(
            "ページの形式が変わった可能性があります。取得結果を確認してください。");
        const QString in_status("ページの形式が変わった可能性あり");

        Open(0, redesigned.base(), redesigned.CaFile());
        prompter.save_files.push_back(Path("redesigned.csv"));
        Button("btnAction")->click();
        WaitForTheEnd();
        // Two questions: the warning, then the normal completion question.
        QCOMPARE(prompter.asked.size(), size_t{2});
        const Asked& warned = prompter.asked[0];
        QVERIFY2(warned.prompt.text.startsWith(warning + "\n("), qPrintable(warned.prompt.text));
        QCOMPARE(warned.prompt.title, QString("取得結果の確認"));
        QCOMPARE(warned.prompt.buttons, PromptButtons::kOk);
        QCOMPARE(warned.prompt.icon, PromptIcon::kInformation);
        // The warning was already shown in the status line when it was asked.
        QVERIFY2(warned.status.contains(in_status), qPrintable(warned.status));
        QCOMPARE(prompter.asked[1].prompt.text,
                 QString("商品情報の取得が完了しました。\n保存したファイルを開きますか？"));
        QCOMPARE(window->LastOutcome(), JobOutcome::kPagesChanged);
        // Its end (the warning) shows; the whole summary is the tooltip.
        QVERIFY2(Status().endsWith(in_status), qPrintable(Status()));
        const QString whole = Control<QLabel>(window.get(), "lblStatus")->toolTip();
        // The status line's text ends with the warning, while the tooltip holds the whole summary
        // starting with the line count.
        QVERIFY2(whole.startsWith("80行書き込み、") && whole.endsWith(in_status),
                 qPrintable(whole));
        // The lines are kept.
        QCOMPARE(CsvLines(ReadFileBytes(Path("redesigned.csv").toStdString())).size(), size_t{81});

        // A seller's listings without their markers: nothing found, and why that may be.
        Box("chkSeller")->setChecked(true);
        Edit("txtSeller")->setText("6700890");
        prompter.asked.clear();
        prompter.save_files.push_back(Path("seller.csv"));
        Button("btnAction")->click();
        WaitForTheEnd();
        QCOMPARE(prompter.asked.size(), size_t{1});
        // The nothing-found message is followed by the same warning.
        QVERIFY2(prompter.asked[0].prompt.text.startsWith(
                     "該当する商品情報は見つかりませんでした。\n" + warning),
                 qPrintable(prompter.asked[0].prompt.text));
        QCOMPARE(prompter.asked[0].prompt.title, QString("検索終了"));
        QCOMPARE(window->LastOutcome(), JobOutcome::kPagesChanged);
        QVERIFY2(Status().contains(in_status), qPrintable(Status()));
        // The window is destroyed before the marketplace it uses is stopped.
        window.reset();
        QCOMPARE(redesigned.Stop(), 0);
    }

    // The launch sees that the file cannot be made there: a missing folder is
    // called missing, by its name, and no job starts.
    void aCsvThatCannotBeCreatedSaysWhy() {
        Open();
        // The save dialog returns a path inside a folder that does not exist.
        prompter.save_files.push_back(Path("no-such-folder/list.csv"));
        Button("btnAction")->click();
        QVERIFY(!window->JobUnderWay());
        QCOMPARE(prompter.prompts.size(), size_t{1});
        // The message names the missing folder, not the file.
        QCOMPARE(prompter.prompts[0].text,
                 "保存先のフォルダが見つかりません。\n" + Path("no-such-folder"));
        QCOMPARE(prompter.prompts[0].title, QString("Error"));
        QVERIFY(Button("btnAction")->isEnabled());
    }

    // A file of the job that cannot be written ends it with the file's name
    // and the system's reason; nothing was kept, so no resume is offered.
    void aWriteFailureNamesTheFileAndTheReason() {
        Open();
        Edit("txtWord")->setText("harbor");
        const std::string part = Path("blocked.csv").toStdString() + ".part";
        // A folder where the ".part" file should go makes the job's first write fail with EISDIR.
        std::filesystem::create_directory(part);  // the job's lines cannot go there
        prompter.save_files.push_back(Path("blocked.csv"));
        Button("btnAction")->click();
        WaitForTheEnd();
        QCOMPARE(prompter.prompts.size(), size_t{1});
        QCOMPARE(
            prompter.prompts[0].text,
            QString::fromStdString("ファイルに書き込むことができなかったため、取得を中止しまし"
                                   "た。\n(" +
                                   part + ": " + std::generic_category().message(EISDIR) + ")"));
        QCOMPARE(prompter.prompts[0].title, QString("Error"));
        QCOMPARE(prompter.prompts[0].icon, PromptIcon::kInformation);
        QCOMPARE(window->LastOutcome(), JobOutcome::kWriteFailed);
        // Nothing was kept, so no settings file for a resume exists.
        QVERIFY(!std::filesystem::exists(Path("blocked.csv").toStdString() + ".job"));
        QVERIFY(Button("btnAction")->isEnabled());
    }

    // The marketplace goes away for longer than the job waits: the lines
    // written are kept for a resume, and the message says so.
    void aLongOutageSaysTheLinesAreKeptForAResume() {
        SampleMarketProcess down(ZELVO_SAMPLE_MARKET, {"--outage", "5:120"});
        QVERIFY(down.ok());
        Open(0, down.base(), down.CaFile());
        std::string ini = ReadFileBytes(dir->File("db/zlv.ini"));
        // Appended after the [Market] lines that Open wrote, so the key falls in that section.
        WriteFileBytes(dir->File("db/zlv.ini"), ini + "OutageWait=1\r\n");
        Box("chkSeller")->setChecked(true);
        Edit("txtSeller")->setText("6700890");
        List("cmbInfo")->setCurrentIndex(2);
        prompter.save_files.push_back(Path("outage.csv"));
        Button("btnAction")->click();
        WaitForTheEnd();

        const std::string csv = Path("outage.csv").toStdString();
        // The lines stay in the ".part" file for a resume.
        const size_t kept = CsvLines(ReadFileBytes(csv + ".part")).size();
        QVERIFY(kept >= 2);  // the header and at least one product
        QCOMPARE(prompter.prompts.size(), size_t{1});
        QCOMPARE(prompter.prompts[0].text,
                 QString("サイトへのアクセスができませんでした。\n"
                         "しばらく時間を置いてから再度実行してください。\n"
                         "書き込んだ%1行は保存されています。"
                         "同じファイルを保存先に選ぶと、続きから再開できます。")
                     .arg(kept - 1));
        QCOMPARE(prompter.prompts[0].title, QString("Error"));
        QCOMPARE(window->LastOutcome(), JobOutcome::kUnreachable);
        QVERIFY(std::filesystem::exists(csv + ".job"));
        window.reset();
        QCOMPARE(down.Stop(), 0);
    }

    // A chosen name gets ".csv"; a file of that name is replaced only when the
    // user agrees, since the save dialog asked about another name.
    void theExtensionIsAddedAndItsFileReplacedOnlyOnYes() {
        RefusingPort port;
        Open(0, "https://127.0.0.1:" + std::to_string(port.port()) + "/");
        const std::string target = Path("list.txt.csv").toStdString();
        // A file already exists under the name the launch will produce.
        WriteFileBytes(target, "keep");

        prompter.save_files.push_back(Path("list.txt"));
        Button("btnAction")->click();
        // The window asks before replacing the file, because the save dialog was shown "list.txt",
        // not this name.
        QCOMPARE(prompter.prompts.size(), size_t{1});
        QCOMPARE(prompter.prompts[0].text,
                 QString("list.txt.csv は既に存在します。\n上書きしますか？"));
        QCOMPARE(prompter.prompts[0].default_answer, PromptAnswer::kNo);
        QVERIFY(!window->JobUnderWay());
        // With no answer given, the existing file is kept and no job starts.
        QCOMPARE(ReadFileBytes(target), std::string("keep"));

        prompter.save_files.push_back(Path("list.txt"));
        prompter.answers.push_back(PromptAnswer::kYes);
        Button("btnAction")->click();
        QVERIFY(window->JobUnderWay());
        // After Yes, the job writes to the name with ".csv" added.
        QCOMPARE(window->CsvPath(), target);
        WaitForTheEnd();
        // Agreed to, but the job reached nothing: the old file stays as it was.
        QCOMPARE(ReadFileBytes(target), std::string("keep"));
        QVERIFY(!std::filesystem::exists(target + ".part"));
        QVERIFY(!std::filesystem::exists(target + ".job"));
    }

    void checksRefuseWithTheirMessages_data() {
        QTest::addColumn<bool>("seller");
        QTest::addColumn<QString>("seller_text");
        // A null string means images are not saved; an empty or blank one means the folder was
        // left empty.
        QTest::addColumn<QString>("image_folder");  // null: images not saved
        QTest::addColumn<bool>("csv_is_folder");
        QTest::addColumn<QString>("message");
        const QString invalid = "出品者ID項目の入力が正しくありません。";
        QTest::newRow("seller empty")
            << true << "   " << QString() << false << "出品者ID項目の入力されていません。";
        QTest::newRow("seller not a number") << true << "abc" << QString() << false << invalid;
        QTest::newRow("seller zero") << true << "0" << QString() << false << invalid;
        QTest::newRow("address ends in buyer")
            << true << "https://zelvo.test/buyer/" << QString() << false << invalid;
        QTest::newRow("address without buyer")
            << true << "https://zelvo.test/shop/123" << QString() << false << invalid;
        QTest::newRow("image folder empty")
            << false << ""
            << "  " << false << "商品画像の保存先が指定されていません。";
        QTest::newRow("image folder missing")
            << false << ""
            << "/no/such/folder" << false << "指定された商品画像保存フォルダが見つかりません。";
        QTest::newRow("csv cannot be replaced")
            << false << "" << QString() << true
            << "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。";
    }
    void checksRefuseWithTheirMessages() {
        QFETCH(bool, seller);
        QFETCH(QString, seller_text);
        QFETCH(QString, image_folder);
        QFETCH(bool, csv_is_folder);
        QFETCH(QString, message);
        Open();
        Box("chkSeller")->setChecked(seller);
        Edit("txtSeller")->setText(seller_text);
        Box("chkImgSave")->setChecked(!image_folder.isNull());
        if (!image_folder.isNull()) Edit("txtDirPath")->setText(image_folder);
        // A folder where the file should go cannot be replaced by it.
        std::filesystem::create_directories(dir->path() / "taken.csv");
        prompter.save_files.push_back(Path("taken.csv"));
        const std::map<QString, bool> before = EnabledStates(window.get());

        Button("btnAction")->click();
        QCOMPARE(prompter.prompts.size(), size_t{1});
        QCOMPARE(prompter.prompts[0].text, message);
        QCOMPARE(prompter.prompts[0].title, QString("Error"));
        QCOMPARE(prompter.prompts[0].buttons, PromptButtons::kOk);
        QCOMPARE(prompter.prompts[0].icon, PromptIcon::kInformation);
        QCOMPARE(prompter.save_requests.size(), size_t{csv_is_folder ? 1u : 0u});
        QVERIFY(!window->JobUnderWay());
        // A refusal leaves every control's enabled state as it was.
        QCOMPARE(EnabledStates(window.get()), before);
        QVERIFY(std::filesystem::is_directory(dir->path() / "taken.csv"));
    }

    // What the launch normalises stays when the save dialog is cancelled, and
    // nothing starts or shows.
    void aCancelledSaveDialogStartsNothing() {
        Open();
        Edit("txtPriceMin")->setText("5000");
        Edit("txtPriceMax")->setText("1000");
        // An index of -1 becomes 0 at launch.
        List("cmbOrder")->setCurrentIndex(-1);  // as settings naming no entry leave it
        Box("chkImgSave")->setChecked(true);
        // The folder is trimmed and given a trailing slash.
        Edit("txtDirPath")->setText(" " + QString::fromStdString(dir->path().string()) + " ");
        const std::map<QString, bool> before = EnabledStates(window.get());

        Button("btnAction")->click();
        QCOMPARE(prompter.save_requests.size(), size_t{1});
        const SaveFileRequest& request = prompter.save_requests[0];
        QCOMPARE(request.title, QString("取得情報の保存先を指定してください"));
        QCOMPARE(request.filters,
                 QStringList({"CSVファイル (*.csv)", "CSV UTF-8 (BOM付き) (*.csv)"}));
        QCOMPARE(request.filter, 0);
        QCOMPARE(request.file_name, QString("ZELVO商品一覧.csv"));
        QVERIFY(prompter.prompts.empty());
        QVERIFY(!window->JobUnderWay());
        QCOMPARE(EnabledStates(window.get()), before);
        QCOMPARE(Edit("txtPriceMin")->text(), QString("1000"));
        QCOMPARE(Edit("txtPriceMax")->text(), QString("5000"));
        QCOMPARE(List("cmbOrder")->currentIndex(), 0);
        QCOMPARE(Edit("txtDirPath")->text(), QString::fromStdString(dir->path().string() + "/"));

        // Seller mode: the address becomes the bare ID before the dialog opens.
        Box("chkSeller")->setChecked(true);
        // Spaces are trimmed and the address reduced to its ID even with ".HTML" in capitals.
        Edit("txtSeller")->setText("  https://zelvo.test/buyer/123456.HTML  ");
        Button("btnAction")->click();
        QCOMPARE(Edit("txtSeller")->text(), QString("123456"));
        QCOMPARE(prompter.save_requests.size(), size_t{2});
        QVERIFY(prompter.prompts.empty());
    }

private:
    // A program folder with the shipped categories, pointed at the sample
    // marketplace (or `base`), and a window on it.
    void Open(int request_interval_ms = 0, std::string base = {}, std::string ca_file = {}) {
        dir = std::make_unique<TempDir>();
        // The window's folder holds a copy of the shipped database in "db".
        std::filesystem::create_directories(dir->path() / "db");
        std::filesystem::copy_file(ZELVO_SHIPPED_CATEGORY_DB, dir->path() / "db" / "zlv_data.db");
        if (base.empty()) base = market->base();
        if (ca_file.empty()) ca_file = market->CaFile();
        // zlv.ini holds a [Market] section with the base address, the CA file and the request
        // interval, each line ending in CR LF.
        WriteFileBytes(dir->File("db/zlv.ini"),
                       "[Market]\r\nBaseAddress=" + base + "\r\nCaFile=" + ca_file +
                           "\r\nRequestInterval=" + std::to_string(request_interval_ms) + "\r\n");
        // A fresh prompter is made before the window that receives it. The window pointer is set
        // afterwards, so questions asked while the window is being constructed get no snapshot.
        prompter = ScriptedPrompter();
        window = std::make_unique<MainWindow>(dir->path().string() + "/", prompter);
        prompter.window = window.get();
        window->show();
        QCoreApplication::processEvents();
    }

    // Polls while processing events, so the worker's notifications reach the window.
    void WaitForTheEnd() { QTRY_VERIFY_WITH_TIMEOUT(!window->JobUnderWay(), kJobLimitMs); }

    // Until its end a job writes its lines beside the CSV file, in its ".part".
    void WaitForLines(const QString& csv, size_t count) {
        // Stops waiting once enough lines are written or the job has ended. The check after it
        // reports an early end plainly, instead of letting a later step fail in an unclear way.
        QTRY_VERIFY_WITH_TIMEOUT(
            CsvLines(ReadFileBytes(csv.toStdString() + ".part")).size() >= count ||
                !window->JobUnderWay(),
            kJobLimitMs);
        QVERIFY2(window->JobUnderWay(), "the job ended before it could be stopped");
    }

    bool dir_has_settings() const {
        // A [Config] section shows that the window has written its settings.
        return ReadFileBytes(dir->File("db/zlv.ini")).find("[Config]") != std::string::npos;
    }

    // Names a file in the current test's folder.
    QString Path(const char* name) const { return QString::fromStdString(dir->File(name)); }
    QLineEdit* Edit(const char* name) { return Control<QLineEdit>(window.get(), name); }
    QComboBox* List(const char* name) { return Control<QComboBox>(window.get(), name); }
    QCheckBox* Box(const char* name) { return Control<QCheckBox>(window.get(), name); }
    QPushButton* Button(const char* name) { return Control<QPushButton>(window.get(), name); }
    QProgressBar* Bar() { return Control<QProgressBar>(window.get(), "prgBar"); }
    QString Status() { return Control<QLabel>(window.get(), "lblStatus")->text(); }

    // Started once in initTestCase and stopped in cleanupTestCase.
    std::unique_ptr<SampleMarketProcess> market;
    // Registered as the handler for file URLs until cleanupTestCase.
    OpenedUrls opened;
    std::unique_ptr<TempDir> dir;
    // Replaced by each Open. It is declared before window, so the window that uses it is destroyed
    // first.
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
};

}  // namespace zelvo::test

QTEST_MAIN(zelvo::test::JobTest)
#include "job_test.moc"
