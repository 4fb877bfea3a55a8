// The real message boxes behind the window's questions and statements: their
// default button, icon and buttons, and what Escape and Enter answer.
#include "ui/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/temp_dir.h"
#include "ui/qt_translations.h"
#include "ui/window_texts.h"

// Registers PromptAnswer with Qt's meta-type system, which QTest::addColumn and QFETCH need to
// carry it as a column type; the other columns stay plain ints so they need no registration.
Q_DECLARE_METATYPE(zelvo::PromptAnswer)

namespace zelvo::test {
namespace {

// The box as it was shown, read from inside its own event loop.
struct Shown {
    // Set only once the box was seen; it stays false when the retries run out, and the test checks
    // it first so the other fields are not compared while still holding their defaults.
    bool found = false;
    QWidget* parent = nullptr;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Mapped back from the default button widget to its standard button, so it can be compared
    // with the data row's int.
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    bool application_modal = false;
    bool on_top = false;
};

// Once the box is up, notes what it shows and presses `key` on it. A box that
// never comes up is looked for a bounded number of times; then every open box
// is closed, so that the test fails instead of waiting.
void PressOnTheBox(Shown& shown, Qt::Key key, int attempts = 300) {
    // The single shot fires from inside the box's own nested event loop, because the prompter call
    // blocks until the box closes. Each miss schedules another check 10 ms later with one attempt
    // fewer, so the default 300 attempts wait about three seconds.
    QTimer::singleShot(10, [&shown, key, attempts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Counts as not up when the active modal widget is not a QMessageBox or the box is not yet
        // visible.
        if (box == nullptr || !box->isVisible()) {
            if (attempts > 0) {
                PressOnTheBox(shown, key, attempts - 1);
                return;
            }
            // done(-1) ends each open box's exec, so the blocked prompter call returns and the
            // test reaches its checks with found still false.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* open = qobject_cast<QMessageBox*>(widget)) open->done(-1);
            }
            return;
        }
        shown.found = true;
        shown.parent = box->parentWidget();
        shown.text = box->text();
        shown.title = box->windowTitle();
        shown.icon = box->icon();
        shown.buttons = box->standardButtons();
        // With no default button set, the null widget maps to NoButton.
        shown.default_button = box->standardButton(box->defaultButton());
        shown.application_modal = box->windowModality() == Qt::ApplicationModal;
        shown.on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // In a QMessageBox, Escape triggers the escape button and Return the default button; the
        // box closes and its answer goes back through the prompter.
        QTest::keyClick(box, key);
    });
}

// Passes the window's prompts on to the real boxes and keeps the answer, so
// that statements, whose helper returns nothing, can be checked too.
class AnswerKeeper : public Prompter {
public:
    explicit AnswerKeeper(Prompter& real) : real_(real) {}
    // Stores the answer before returning it, so a caller that throws the answer away, as Inform
    // does, can still be checked. A later Ask overwrites the earlier answer.
    PromptAnswer Ask(const Prompt& prompt) override {
        answer = real_.Ask(prompt);
        return *answer;
    }
    // The dialogs are passed through unchanged; only Ask keeps its answer.
    std::optional<QString> ChooseFolder(const QString& title) override {
        return real_.ChooseFolder(title);
    }
    std::optional<ChosenFile> ChooseSaveFile(const SaveFileRequest& request) override {
        return real_.ChooseSaveFile(request);
    }

    // Stays empty until the first Ask, so a test where no question reached the real prompter sees
    // an empty optional.
    std::optional<PromptAnswer> answer;

private:
    // Held by reference: the real prompter must outlive the keeper.
    Prompter& real_;
};

// The window's prompts, made as the window makes them.
enum class WindowPrompt { kCompletion, kReplace, kCancel, kStatement };

// The completion and replace questions pass kNo as their default; the cancel question passes none,
// and the data rows show its box defaults to Yes. The statement goes through Inform instead of
// Confirm.
void Show(Prompter& prompter, WindowPrompt which) {
    switch (which) {
        case WindowPrompt::kCompletion:
            Confirm(prompter, QString::fromUtf8(texts::kDoneQuestion),
                    QString::fromUtf8(texts::kDoneTitle), PromptAnswer::kNo);
            return;
        case WindowPrompt::kReplace:
            // arg puts the file name into the question's placeholder; the text test shows it at
            // the start of the message.
            Confirm(prompter, QString::fromUtf8(texts::kReplaceQuestion).arg("list.csv"),
                    QString::fromUtf8(texts::kReplaceTitle), PromptAnswer::kNo);
            return;
        case WindowPrompt::kCancel:
            Confirm(prompter, QString::fromUtf8(texts::kCancelQuestion),
                    QString::fromUtf8(texts::kCancelTitle));
            return;
        case WindowPrompt::kStatement:
            Inform(prompter, QString::fromUtf8(texts::kFileMissing),
                   QString::fromUtf8(texts::kErrorTitle));
            return;
    }
}

}  // namespace

class PrompterTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the prompt, the key pressed, the expected answer, and the default button,
    // icon and button set the box must show.
    void keysAnswerAsTheBoxesSay_data() {
        QTest::addColumn<int>("prompt");  // WindowPrompt
        QTest::addColumn<int>("key");
        QTest::addColumn<PromptAnswer>("answer");
        QTest::addColumn<int>("default_button");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        // The OR of the two flags as an int, compared with int(shown.buttons).
        const int yes_no = QMessageBox::Yes | QMessageBox::No;
        const int question = QMessageBox::Question;
        const int information = QMessageBox::Information;
        const int done = int(WindowPrompt::kCompletion);
        const int replace = int(WindowPrompt::kReplace);
        const int cancel = int(WindowPrompt::kCancel);
        const int statement = int(WindowPrompt::kStatement);
        // For completion and replace both keys answer No, because No is the default as well as the
        // escape answer.
        QTest::newRow("completion, Escape") << done << int(Qt::Key_Escape) << PromptAnswer::kNo
                                            << int(QMessageBox::No) << question << yes_no;
        QTest::newRow("completion, Enter") << done << int(Qt::Key_Return) << PromptAnswer::kNo
                                           << int(QMessageBox::No) << question << yes_no;
        QTest::newRow("replace, Escape") << replace << int(Qt::Key_Escape) << PromptAnswer::kNo
                                         << int(QMessageBox::No) << question << yes_no;
        QTest::newRow("replace, Enter") << replace << int(Qt::Key_Return) << PromptAnswer::kNo
                                        << int(QMessageBox::No) << question << yes_no;
        // A question whose default is Yes: Escape still answers No.
        QTest::newRow("cancel, Escape") << cancel << int(Qt::Key_Escape) << PromptAnswer::kNo
                                        << int(QMessageBox::Yes) << question << yes_no;
        // Enter follows the default, so on this box Enter answers Yes while Escape answered No.
        QTest::newRow("cancel, Enter") << cancel << int(Qt::Key_Return) << PromptAnswer::kYes
                                       << int(QMessageBox::Yes) << question << yes_no;
        // A statement has Ok as its only button, so Escape and Enter both answer Ok.
        QTest::newRow("statement, Escape")
            << statement << int(Qt::Key_Escape) << PromptAnswer::kOk << int(QMessageBox::Ok)
            << information << int(QMessageBox::Ok);
        QTest::newRow("statement, Enter")
            << statement << int(Qt::Key_Return) << PromptAnswer::kOk << int(QMessageBox::Ok)
            << information << int(QMessageBox::Ok);
    }
    void keysAnswerAsTheBoxesSay() {
        QFETCH(int, prompt);
        QFETCH(int, key);
        QFETCH(PromptAnswer, answer);
        QFETCH(int, default_button);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        // The owner is shown so that the box gets a visible parent and the test can check it is
        // the owner.
        QWidget owner;
        owner.show();
        QtPrompter real(&owner);
        AnswerKeeper prompter(real);
        Shown shown;

        // The timer must be armed before Show, because Show blocks in the box's event loop; with
        // the order swapped nothing would press the key and the test would hang.
        PressOnTheBox(shown, static_cast<Qt::Key>(key));
        Show(prompter, static_cast<WindowPrompt>(prompt));

        QVERIFY2(shown.found, "no message box came up");
        // Compared as optionals, so a missing Ask shows up as an empty answer rather than a
        // default value.
        QCOMPARE(prompter.answer, std::optional<PromptAnswer>(answer));
        QCOMPARE(int(shown.default_button), default_button);
        QCOMPARE(int(shown.icon), icon);
        QCOMPARE(int(shown.buttons), buttons);
        QCOMPARE(shown.parent, &owner);
        QVERIFY(shown.application_modal);
        QVERIFY(shown.on_top);
    }

    void theBoxShowsTheTextAndTitle() {
        // Built without a parent, so the box must have none either.
        QtPrompter prompter;
        Shown shown;
        PressOnTheBox(shown, Qt::Key_Escape);
        Show(prompter, WindowPrompt::kReplace);
        QVERIFY(shown.found);
        // The replace question with the file name filled in, and a line break between its two
        // sentences.
        QCOMPARE(shown.text, QString("list.csv は既に存在します。\n上書きしますか？"));
        QCOMPARE(shown.title, QString("上書き確認"));
        QCOMPARE(shown.parent, nullptr);
    }

    // The save dialog offers the file types with the one asked for selected,
    // and says under which type the file was chosen.
    void theSaveDialogTellsTheFileTypeChosen() {
        // A real temporary folder, so the dialog can accept a path inside it.
        test::TempDir dir;
        const QString folder = QString::fromStdString(dir.path().string());
        const QStringList filters = {QString::fromUtf8(texts::kSaveFilter),
                                     QString::fromUtf8(texts::kSaveFilterUtf8)};
        QStringList offered;
        QString selected;
        // After 50 ms the dialog's offered and selected filters are read before anything is
        // changed; then the first filter is selected, a path is typed into the file name field
        // found by its object name, and the dialog's accept slot is invoked by name.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Returns without touching anything when the active modal widget is not a QFileDialog.
            if (dialog == nullptr) return;
            offered = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            dialog->selectNameFilter(filters[0]);
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(folder + "/list.csv");
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QtPrompter prompter;
        const std::optional<ChosenFile> chosen =
            prompter.ChooseSaveFile({"title", filters, 1, "proposed.csv"});
        QCOMPARE(offered, filters);
        QCOMPARE(selected, filters[1]);
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->path, folder + "/list.csv");
        // 0, not the 1 asked for, because the timer switched the filter before accepting.
        QCOMPARE(chosen->filter, 0);
    }

    // Last: Qt's Japanese texts stay installed for the rest of the process.
    void qtsOwnButtonsSpeakJapanese() {
        // Skips when the translations cannot be installed, since the buttons would then keep Qt's
        // own default texts.
        if (!InstallQtJapaneseTexts(*QCoreApplication::instance())) {
            QSKIP("Qt's Japanese translations (qt6-translations-l10n) are not installed");
        }
        QStringList buttons;
        // Collects every button text and then presses Escape, which closes the box.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            for (QAbstractButton* button : box->buttons()) buttons << button->text();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QtPrompter prompter;
        Show(prompter, WindowPrompt::kCompletion);
        // Sorted so the check does not depend on the order of the box's buttons; the & in each
        // text marks its mnemonic key.
        buttons.sort();
        QCOMPARE(buttons, QStringList({"いいえ(&N)", "はい(&Y)"}));
    }
};

}  // namespace zelvo::test

QTEST_MAIN(zelvo::test::PrompterTest)
#include "prompter_test.moc"
