// The window's layout, enable rules, clear, folder choice, hints, start check
// and the hidden harvest buttons.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/stop_request.h"
#include "settings/exit_codes.h"
#include "ui/category_tree.h"
#include "window_fixture.h"

namespace zelvo::test {
namespace {

// Lists the names whose enabled state differs between two snapshots. It walks `after` in std::map
// order, so names come out sorted: a change to txtSeller and cmbInfo gives {"cmbInfo",
// "txtSeller"}. Every name in `after` must also be in `before`, since at() throws
// std::out_of_range for a missing key.
QStringList Changed(const std::map<QString, bool>& before, const std::map<QString, bool>& after) {
    QStringList changed;
    for (const auto& [name, enabled] : after) {
        if (before.at(name) != enabled) changed << name;
    }
    return changed;
}

// Types text character by character, as a keyboard or input method delivers it.
void Type(QWidget* widget, const QString& text) {
    // Each character goes out as a press and then a release, with key code 0 and the character as
    // the event text. Only handling that reads the text sees it, such as validators and length
    // limits. Both events are delivered synchronously, so the field's text can be checked on the
    // next line.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Clicks a check box on its indicator, as a user does.
void ClickBox(QCheckBox* box) {
    // Qt Test clicks at the widget's centre unless given a point. The point (6, 8) lands on the
    // indicator at the left of the 17-pixel-high boxes rather than on their label. A real click
    // emits clicked as well as toggled, unlike setChecked.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
}

// Hands the test's page source to the window, which owns what it is given.
class ForwardingSource : public PageSource {
public:
    // The window takes the source it is given as a unique_ptr. This wrapper lets the test keep its
    // own source alive and inspect it after the harvest. The target is only referenced, so it must
    // outlive the wrapper.
    explicit ForwardingSource(PageSource& target) : target_(target) {}
    FetchResult FetchPageToFile(const std::string& address, const std::string& path) override {
        return target_.FetchPageToFile(address, path);
    }
    FetchResult DownloadFileTo(const std::string& address, const std::string& path) override {
        return target_.DownloadFileTo(address, path);
    }

private:
    // Not owned; every call is passed on unchanged.
    PageSource& target_;
};

// Holds the fetch of one address until it is opened, or until the harvest's
// stop is requested (which then aborts it, as the fetcher does), and notes
// the threads that fetch.
class GateSource : public PageSource {
public:
    // The stop request is held by reference and read on the fetching thread, so it must outlive
    // every fetch made through this source.
    GateSource(PageSource& target, std::string held, const StopRequest& stop)
        : target_(target), held_(std::move(held)), stop_(stop) {}

    // The caller's thread is recorded before anything else, so Threads() also shows a fetch that
    // is still held. A held fetch polls in 10 ms slices because the stop request cannot wake
    // `opened_`. Each slice re-checks open, stop and the 60-second limit. Ending by stop or by the
    // limit removes whatever is at `path` and answers NoAnswer("aborted"); once opened, the fetch
    // falls through to the real source.
    FetchResult FetchPageToFile(const std::string& address, const std::string& path) override {
        {
            // `threads_` is written on the fetching thread and read by the test's thread through
            // Threads(), so both take this mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        if (address == held_) {
            // This is set before the lock is taken and is atomic, so the test can poll Waiting()
            // from its own thread without contending for the mutex.
            waiting_.store(true);
            std::unique_lock<std::mutex> lock(mutex_);
            // Bounded, so that a fault cannot hang the test.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The condition is checked again after every timed wait, so spurious wakeups and
            // missed notifications only cost one 10 ms slice.
            while (!open_ && !stop_.Requested() && std::chrono::steady_clock::now() < give_up) {
                opened_.wait_for(lock, std::chrono::milliseconds(10));
            }
            // Reached with `open_` false after either a stop request or the 60-second limit; both
            // are treated as an aborted fetch.
            if (!open_) {
                // std::filesystem::remove returns false rather than throwing when nothing is at
                // `path`, so this also works when the fetch never wrote anything.
                std::filesystem::remove(path);
                return FetchResult::NoAnswer("aborted");
            }
        }
        // Addresses other than the held one, and the held one once opened, go straight to the
        // wrapped source.
        return target_.FetchPageToFile(address, path);
    }
    FetchResult DownloadFileTo(const std::string& address, const std::string& path) override {
        return target_.DownloadFileTo(address, path);
    }

    bool Waiting() const { return waiting_.load(); }
    // `open_` is set under the same mutex the waiter holds while it checks, so the flag cannot
    // change between the waiter's check and its wait. notify_all then ends the current wait early
    // instead of after its 10 ms slice.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // Returns a copy taken under the lock, so the caller can use it while fetches continue.
    std::set<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    PageSource& target_;
    const std::string held_;
    const StopRequest& stop_;
    // Stays true once set, even after the held fetch has ended; it only tells that the held
    // address was reached.
    std::atomic<bool> waiting_{false};
    std::mutex mutex_;
    std::condition_variable opened_;
    // Guarded by `mutex_`, together with `threads_`.
    bool open_ = false;
    std::set<std::thread::id> threads_;
};

// Looks only at the folder's direct entries, not subfolders. rfind with position 0 is a
// starts-with test: "page-1.html" counts as a page file, while "mypage-1" does not.
// directory_iterator throws if the folder does not exist.
bool NoPageFileIn(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("page-", 0) == 0) return false;
    }
    return true;
}

}  // namespace

// Qt Test runs each private slot as one test case, calling init before it and cleanup after it. A
// slot whose name ends in _data supplies the rows for the slot of the same name.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh program folder and a fresh window are made for each test, so no state, prompt record
    // or database change carries over from one test to the next.
    void init() {
        folder = std::make_unique<ProgramFolderFixture>();
        window = folder->Open();
    }
    // The window is destroyed while the folder fixture it was opened from still exists.
    void cleanup() {
        window.reset();
        folder.reset();
    }

    // Equal minimum and maximum sizes mean the window cannot be resized. The flags keep minimise,
    // the system menu and close, but not maximise.
    void windowIsFixedWithoutMaximise() {
        QCOMPARE(window->windowTitle(), QString("ZELVO商品情報取得ソフト"));
        QCOMPARE(window->size(), QSize(576, 428));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    }

    // Each row's tag is a control's object name; the test slot looks the control up by that tag. A
    // bounds width of -1 means only the position is checked.
    void controlsSitWhereTheLayoutPutsThem_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");  // width -1: sized to its text
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, const char* parent, QRect bounds, const char* text) {
            QTest::newRow(name) << QString(parent) << bounds << QString(text);
        };
        row("grp01", "FrmMain", {8, 12, 249, 168}, " 商品データ絞り込み設定 ");
        row("lblWord", "grp01", {12, 24, -1, -1}, "キーワード : ");
        row("txtWord", "grp01", {80, 20, 156, 20}, "");
        row("lblPrice", "grp01", {12, 50, -1, -1}, "価格範囲 :");
        row("txtPriceMin", "grp01", {80, 46, 72, 20}, "");
        row("lblPriceBar", "grp01", {155, 50, -1, -1}, "-");
        row("txtPriceMax", "grp01", {164, 46, 72, 20}, "");
        row("lblOrder", "grp01", {12, 76, -1, -1}, "出力順序 :");
        row("cmbOrder", "grp01", {80, 72, 156, 20}, "人気順");
        row("chkCondition1", "grp01", {12, 104, 92, 17}, " SALE商品");
        row("chkCondition2", "grp01", {138, 104, 98, 17}, " 即発送可能");
        row("chkCondition3", "grp01", {12, 122, 120, 17}, " ノーブランドを除く");
        row("chkCondition4", "grp01", {138, 122, 98, 17}, " 関税負担なし");
        row("chkCondition5", "grp01", {12, 140, 133, 17}, " 購入不可商品を含む");
        row("grp02", "FrmMain", {8, 186, 249, 144}, " その他設定 ");
        row("chkSeller", "grp02", {12, 20, 191, 17}, " 特定出品者から商品情報を取得");
        row("img01", "grp02", {218, 21, 17, 17}, "");
        row("lblSeller", "grp02", {12, 44, -1, -1}, "出品者ID/URL : ");
        row("txtSeller", "grp02", {103, 40, 133, 20}, "");
        row("lblInfo", "grp02", {12, 70, -1, -1}, "取得情報選択 : ");
        row("cmbInfo", "grp02", {103, 66, 133, 20}, "最新商品のみ");
        row("chkImgSave", "grp02", {12, 92, 129, 17}, " 商品画像を保存する");
        row("img02", "grp02", {155, 93, 17, 17}, "");
        row("txtDirPath", "grp02", {12, 112, 196, 20}, "");
        row("btnDirPath", "grp02", {210, 112, 25, 20}, "...");
        row("lblCtgr", "FrmMain", {271, 15, -1, -1}, "大分類の指定 :");
        row("cmbCtgr", "FrmMain", {269, 31, 300, 20}, "全カテゴリ");
        row("chkItem", "FrmMain", {269, 68, 121, 14}, " 全選択 / 全解除");
        row("spbCollapse", "FrmMain", {538, 68, 15, 15}, "+");
        row("spbExpand", "FrmMain", {554, 68, 15, 15}, "-");
        row("TreeView", "FrmMain", {269, 85, 300, 308}, "");
        row("btnAction", "FrmMain", {8, 337, 125, 28}, "取得開始 (&R)");
        row("btnClear", "FrmMain", {133, 337, 124, 28}, "クリア (&N)");
        row("btnCancel", "FrmMain", {8, 365, 249, 28}, "キャンセル (&C)");
        row("prgBar", "FrmMain", {0, 410, 576, 18}, "");
        row("btnGetCategory2", "FrmMain", {467, -1, 30, 18}, "ｶﾃ2");
        row("btnGetCategory3", "FrmMain", {497, -1, 30, 18}, "ｶﾃ3");
    }
    // Labels sized to their text are checked only at their top-left corner. The shown text is read
    // according to the control's type. Check boxes and tool buttons are QAbstractButtons, so their
    // text is read by the button branch. Controls of none of these types, such as the tree and the
    // progress bar, compare an empty string.
    void controlsSitWhereTheLayoutPutsThem() {
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        QFETCH(QString, text);
        QWidget* control = Control(window.get(), QTest::currentDataTag());
        QCOMPARE(control->parentWidget()->objectName(), parent);
        if (bounds.width() < 0) {
            QCOMPARE(control->pos(), bounds.topLeft());
        } else {
            QCOMPARE(control->geometry(), bounds);
        }
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
        if (auto* box = qobject_cast<QGroupBox*>(control)) shown = box->title();
        if (auto* list = qobject_cast<QComboBox*>(control)) shown = list->currentText();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) shown = edit->text();
        // The folder field's default comes from MainWindow::DefaultImageFolder(), so the table's
        // empty entry is replaced with that value.
        if (control->objectName() == "txtDirPath") text = MainWindow::DefaultImageFolder();
        QCOMPARE(shown, text);
    }

    // The status text starts as two ideographic spaces (U+3000). geometry().right() is x + width -
    // 1, so adding 1 gives the exclusive right edge. That edge, 568, is 8 pixels inside the
    // 576-pixel-wide window.
    void statusLineIsRightAlignedOnTheBar() {
        auto* status = Control<QLabel>(window.get(), "lblStatus");
        QCOMPARE(status->text(), QString("\u3000\u3000"));
        QCOMPARE(status->geometry().right() + 1, 568);
        QCOMPARE(status->y(), 396);
        QVERIFY(status->alignment().testFlag(Qt::AlignRight));
        QVERIFY(!Control<QProgressBar>(window.get(), "prgBar")->isTextVisible());
    }

    // Items are read by index, so both the text and the order of each list are checked.
    void listsHoldTheirEntries() {
        const auto entries = [this](const char* name) {
            auto* list = Control<QComboBox>(window.get(), name);
            QStringList items;
            for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
            return items;
        };
        QCOMPARE(entries("cmbOrder"), QStringList({"人気順", "新着順", "価格の安い順",
                                                   "価格の高い順", "購入期限が近い順"}));
        QCOMPARE(entries("cmbInfo"),
                 QStringList({"最新商品のみ", "注文実績のみ", "商品と実績両方"}));
        QCOMPARE(entries("cmbCtgr"),
                 QStringList({"全カテゴリ", "レディース", "メンズ", "ベビー・キッズ", "空の分類"}));
        QCOMPARE(Control<QComboBox>(window.get(), "cmbCtgr")->maxVisibleItems(), 40);
    }

    // The focus chain is circular and holds every widget, including labels and the controls' inner
    // children. The walk keeps only the listed names, in the order they come, and stops when it
    // returns to txtWord. The expand and collapse buttons still sit in the chain, so their NoFocus
    // policy is checked separately to show they are skipped by Tab.
    void tabKeyFollowsTheTable() {
        const QStringList expected = {
            "txtWord",       "txtPriceMin",     "txtPriceMax",    "cmbOrder",      "chkCondition1",
            "chkCondition2", "chkCondition3",   "chkCondition4",  "chkCondition5", "chkSeller",
            "txtSeller",     "cmbInfo",         "chkImgSave",     "txtDirPath",    "btnDirPath",
            "cmbCtgr",       "chkItem",         "TreeView",       "btnAction",     "btnClear",
            "btnCancel",     "btnGetCategory2", "btnGetCategory3"};
        QStringList chain;
        QWidget* widget = Control(window.get(), "txtWord");
        do {
            if (expected.contains(widget->objectName())) chain << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != Control(window.get(), "txtWord"));
        QCOMPARE(chain, expected);
        QCOMPARE(Control(window.get(), "spbExpand")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(Control(window.get(), "spbCollapse")->focusPolicy(), Qt::NoFocus);
    }

    void controlsStartInTheFormsStates() {
        const QStringList disabled = {"lblSeller", "txtSeller", "lblInfo", "cmbInfo", "txtDirPath",
                                      "btnDirPath", "btnCancel", "btnGetCategory2",
                                      "btnGetCategory3",
                                      // the first top-level entry has no tree
                                      "chkItem", "spbCollapse", "spbExpand"};
        // This is an exclusive-or check: each control must be enabled exactly when it is not in
        // the disabled list. The failure message names the control.
        for (const auto& [name, enabled] : EnabledStates(window.get())) {
            QVERIFY2(enabled != disabled.contains(name), qPrintable(name));
        }
        QVERIFY(Control(window.get(), "btnGetCategory2")->isHidden());
        QVERIFY(Control(window.get(), "btnGetCategory3")->isHidden());
        // The Tag properties hold fixed values that the shown code does not explain further; the
        // test only pins them.
        QCOMPARE(Control(window.get(), "spbExpand")->property("Tag").toInt(), 1);
        QCOMPARE(Control(window.get(), "spbCollapse")->property("Tag").toInt(), 2);
        QCOMPARE(Control(window.get(), "txtPriceMin")->property("Tag").toInt(), 1);
        QCOMPARE(Control(window.get(), "txtPriceMax")->property("Tag").toInt(), 2);
        auto* tree = Control<QTreeWidget>(window.get(), "TreeView");
        QCOMPARE(tree->indentation(), 15);
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }

    // The first two checks read the requested family names. The rest check the font actually used:
    // it must draw a kanji, its family is reported on failure, and the pixel sizes are fixed per
    // control.
    void fontsAreJapanese() {
        // The window asks for the Japanese fonts by name and lands on one that
        // the machine has.
        QCOMPARE(MainWindow::DefaultFont().families().front(), QString("ＭＳ Ｐゴシック"));
        QCOMPARE(MainWindow::FixedFont().families().front(), QString("ＭＳ ゴシック"));
        const QFontInfo used(window->font());
        QVERIFY2(QFontMetrics(window->font()).inFont(QChar(u'取')), qPrintable(used.family()));
        QCOMPARE(window->font().pixelSize(), 12);
        QCOMPARE(Control(window.get(), "TreeView")->font().pixelSize(), 13);
        QCOMPARE(Control(window.get(), "spbExpand")->font().pixelSize(), 20);
        // Fixed pitch by its glyphs (the IPA fonts do not flag themselves as such).
        const QFontMetrics fixed(Control(window.get(), "txtDirPath")->font());
        // Comparing the advance of a narrow and a wide glyph shows fixed pitch whatever the font
        // reports about itself.
        QCOMPARE(fixed.horizontalAdvance('i'), fixed.horizontalAdvance('W'));
    }

    // Every row is typed key by key into both price fields. Anything that is not an ASCII digit is
    // dropped, and digits beyond the seventh are refused, so "123456789" keeps "1234567".
    void priceFieldsTakeSevenDigitsOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits") << "5000"
                                << "5000";
        QTest::newRow("letters and minus refused") << "-1a2b3"
                                                   << "123";
        QTest::newRow("eighth digit refused") << "123456789"
                                              << "1234567";
        QTest::newRow("full-width digits refused") << "１２3"
                                                   << "3";
    }
    // The same typing goes into each price field, and each field must also be right-aligned with
    // input methods switched off.
    void priceFieldsTakeSevenDigitsOnly() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        for (const char* name : {"txtPriceMin", "txtPriceMax"}) {
            auto* edit = Control<QLineEdit>(window.get(), name);
            Type(edit, typed);
            QCOMPARE(edit->text(), kept);
            QVERIFY(edit->alignment().testFlag(Qt::AlignRight));
            // With input methods off, text can only come in key by key and so through the digit
            // check.
            QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
        }
    }

    // The tag is the field's object name and the value is its maximum length in characters.
    void editsStopAtTheirLimits_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("txtWord") << 30;
        QTest::newRow("txtSeller") << 45;
    }
    void editsStopAtTheirLimits() {
        QFETCH(int, limit);
        auto* edit = Control<QLineEdit>(window.get(), QTest::currentDataTag());
        // txtSeller starts disabled, and a disabled widget ignores key events, so it is switched
        // on first. For txtWord, 35 characters are typed and 30 are kept.
        edit->setEnabled(true);
        Type(edit, QString(limit + 5, u'あ'));
        QCOMPARE(edit->text(), QString(limit, u'あ'));
    }

    // Both the user's click and setChecked from code must drive the same enable rule. The lists
    // are sorted because Changed returns names in map order.
    void boxesEnableExactlyTheirControls_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("fromCode");
        QTest::addColumn<QStringList>("controls");
        const QStringList seller = {"cmbInfo", "lblInfo", "lblSeller", "txtSeller"};
        const QStringList image = {"btnDirPath", "txtDirPath"};
        QTest::newRow("chkSeller clicked") << "chkSeller" << false << seller;
        QTest::newRow("chkSeller set from code") << "chkSeller" << true << seller;
        QTest::newRow("chkImgSave clicked") << "chkImgSave" << false << image;
        QTest::newRow("chkImgSave set from code") << "chkImgSave" << true << image;
    }
    // The enabled states are snapshotted while idle, and the box is toggled on and then off.
    // `toggle` also checks that each step really changed the box's state.
    void boxesEnableExactlyTheirControls() {
        QFETCH(QString, box);
        QFETCH(bool, fromCode);
        QFETCH(QStringList, controls);
        auto* check = Control<QCheckBox>(window.get(), qPrintable(box));
        const auto toggle = [&](bool on) {
            if (fromCode) {
                check->setChecked(on);
            } else {
                ClickBox(check);
            }
            QCOMPARE(check->isChecked(), on);
        };
        const std::map<QString, bool> idle = EnabledStates(window.get());
        toggle(true);
        // The changed names must be exactly the box's controls: no more and no fewer.
        QStringList changed = Changed(idle, EnabledStates(window.get()));
        QCOMPARE(changed, controls);
        for (const QString& name : controls)
            QVERIFY(Control(window.get(), qPrintable(name))->isEnabled());
        toggle(false);
        // Turning the box off must return every control to its idle state, not only the ones it
        // turned on.
        QVERIFY(Changed(idle, EnabledStates(window.get())).isEmpty());
    }

    // The window is activated and the test waits for it, because QApplication::focusWidget() stays
    // null while no window is active. Without this, the final focus check could not pass.
    void clearAnsweredYesRestoresTheDefaults() {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        FillEveryInput();

        // The fake prompter answers each prompt from this queue in order; one yes is given for the
        // single confirmation.
        folder->prompter.answers = {PromptAnswer::kYes};
        Control<QPushButton>(window.get(), "btnClear")->click();

        QCOMPARE(folder->prompter.prompts.size(), size_t{1});
        const Prompt& asked = folder->prompter.prompts.front();
        QCOMPARE(asked.text, QString("設定した条件を初期化します。\nよろしいですか？"));
        QCOMPARE(asked.title, QString("変更確認"));
        QCOMPARE(asked.buttons, PromptButtons::kYesNo);
        QCOMPARE(asked.icon, PromptIcon::kQuestion);
        QCOMPARE(asked.default_answer, PromptAnswer::kYes);

        for (const char* name : {"txtWord", "txtPriceMin", "txtPriceMax", "txtSeller"}) {
            QVERIFY2(Control<QLineEdit>(window.get(), name)->text().isEmpty(), name);
        }
        QCOMPARE(Control<QLineEdit>(window.get(), "txtDirPath")->text(),
                 MainWindow::DefaultImageFolder());
        QVERIFY(Control<QLabel>(window.get(), "lblStatus")->text().isEmpty());
        QCOMPARE(Control<QComboBox>(window.get(), "cmbOrder")->currentIndex(), 0);
        // FillEveryInput set this list to index 2, and clearing leaves it there.
        QCOMPARE(Control<QComboBox>(window.get(), "cmbInfo")->currentIndex(), 2);  // not reset
        for (const char* name : {"chkCondition1", "chkCondition2", "chkCondition3", "chkCondition4",
                                 "chkCondition5", "chkItem", "chkSeller", "chkImgSave"}) {
            QVERIFY2(!Control<QCheckBox>(window.get(), name)->isChecked(), name);
        }
        for (const char* name : {"lblSeller", "lblInfo", "txtSeller", "cmbInfo", "txtDirPath",
                                 "btnDirPath", "chkItem", "spbCollapse", "spbExpand"}) {
            QVERIFY2(!Control(window.get(), name)->isEnabled(), name);
        }
        // Choosing all categories goes with an empty tree, which is why chkItem and the expand and
        // collapse buttons end up disabled.
        QCOMPARE(Control<QComboBox>(window.get(), "cmbCtgr")->currentIndex(), kAllCategories);
        QCOMPARE(window->Tree().NodeCount(), 0);
        QCOMPARE(QApplication::focusWidget(), Control(window.get(), "txtWord"));
    }

    // The enabled snapshot is taken after filling, so it is compared with the filled state, not
    // with the start-up state.
    void clearAnsweredNoChangesNothing() {
        FillEveryInput();
        const std::map<QString, bool> before = EnabledStates(window.get());
        folder->prompter.answers = {PromptAnswer::kNo};
        Control<QPushButton>(window.get(), "btnClear")->click();

        QCOMPARE(folder->prompter.prompts.size(), size_t{1});
        QCOMPARE(Control<QLineEdit>(window.get(), "txtWord")->text(), QString("ワンピース"));
        QCOMPARE(Control<QLineEdit>(window.get(), "txtDirPath")->text(), QString("/data/"));
        QCOMPARE(Control<QLabel>(window.get(), "lblStatus")->text(), QString("前回の状態"));
        QVERIFY(Control<QCheckBox>(window.get(), "chkItem")->isChecked());
        // Five nodes are left from the small category chosen in FillEveryInput. Node 4 being
        // ticked shows that the tick from chkItem reached the tree and is kept.
        QCOMPARE(window->Tree().NodeCount(), 5);
        QVERIFY(window->Tree().IsNodeTicked(4));
        QVERIFY(Changed(before, EnabledStates(window.get())).isEmpty());
    }

    // A null QString and an empty one are distinct in Qt. Both rows must leave the field as it
    // was. A chosen path gets a trailing separator unless it already ends in one, so "/" stays
    // "/".
    void folderChoiceEndsWithASeparator_data() {
        QTest::addColumn<QString>("chosen");  // null: cancelled
        QTest::addColumn<QString>("shown");
        QTest::newRow("separator added") << "/home/me/pictures"
                                         << "/home/me/pictures/";
        QTest::newRow("kept when there") << "/home/me/pictures/"
                                         << "/home/me/pictures/";
        QTest::newRow("the root as it is") << "/"
                                           << "/";
        QTest::newRow("cancelled") << QString() << "/before/";
        QTest::newRow("nothing returned") << QString("") << "/before/";
    }
    void folderChoiceEndsWithASeparator() {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        // btnDirPath is disabled until image saving is ticked, and click() does nothing on a
        // disabled button.
        Control<QCheckBox>(window.get(), "chkImgSave")->setChecked(true);
        Control<QLineEdit>(window.get(), "txtDirPath")->setText("/before/");
        // The prompter hands out this path as the chosen folder and records the dialog's title,
        // which is checked next.
        folder->prompter.folders = {chosen};
        Control<QPushButton>(window.get(), "btnDirPath")->click();
        QCOMPARE(folder->prompter.folder_titles,
                 std::vector<QString>{"商品画像の保存先を指定して下さい。"});
        QCOMPARE(Control<QLineEdit>(window.get(), "txtDirPath")->text(), shown);
    }

    void doubleClickSelectsTheWholeKeyword() {
        auto* word = Control<QLineEdit>(window.get(), "txtWord");
        word->setText("白 ワンピース long");
        // The double click lands 8 pixels in, on the first word. Yet the whole text, spaces
        // included, must be selected, not just the word under the cursor.
        QTest::mouseDClick(word, Qt::LeftButton, {}, QPoint(8, word->height() / 2));
        QCOMPARE(word->selectedText(), word->text());
    }

    // Each icon carries its hint as a tooltip. Hints are switched off and on at run time through
    // the window.
    void hintsShowAtOnceAndCanBeSwitchedOff() {
        auto* seller_icon = Control<QLabel>(window.get(), "img01");
        auto* image_icon = Control<QLabel>(window.get(), "img02");
        QCOMPARE(seller_icon->toolTip(),
                 QString("出品者ID/URL指定時は他の絞り込み条件は適用されません。"));
        QCOMPARE(image_icon->toolTip(),
                 QString("商品画像を含めて取得する場合は取得時間が増加します。"));
        QVERIFY(!seller_icon->pixmap().isNull());
        QVERIFY(window->HintsEnabled());

        // A synthetic enter event at (8, 8) in the icon's coordinates, with its matching global
        // point. It is sent synchronously, so a hint that appears at once is visible on the next
        // line.
        const auto enter = [](QWidget* icon) {
            const QPointF local(8, 8);
            QEnterEvent event(local, local, icon->mapToGlobal(local));
            QCoreApplication::sendEvent(icon, &event);
        };
        enter(image_icon);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), image_icon->toolTip());

        window->SetHintsEnabled(false);
        // QTRY_VERIFY polls with the event loop running, so a tooltip that hides through queued
        // events still has time to go.
        QTRY_VERIFY(!QToolTip::isVisible());
        enter(seller_icon);
        QVERIFY(!QToolTip::isVisible());

        window->SetHintsEnabled(true);
        enter(seller_icon);
        QCOMPARE(QToolTip::text(), seller_icon->toolTip());
        // Hidden here so the tip does not stay up into the next test.
        QToolTip::hideText();
    }

    // The database kind travels as an int and is cast back in the test. A %1 in the text stands
    // for the database file's path. The unreadable file adds its own error text in parentheses,
    // while a held file gets a different message and title.
    void aStartWithoutAUsableDatabaseEndsWithoutSettings_data() {
        QTest::addColumn<int>("database");
        QTest::addColumn<bool>("held");     // another program holds the file
        QTest::addColumn<QString>("text");  // %1: the database file
        QTest::addColumn<QString>("title");
        const QString fixed =
            "DBファイルの設定が正しくありません。\n管理者に確認してください。\n%1";
        QTest::newRow("missing") << int(ProgramFolderFixture::Database::kMissing) << false << fixed
                                 << "設定エラー";
        QTest::newRow("not a database") << int(ProgramFolderFixture::Database::kNotADatabase)
                                        << false << fixed + "\n(file is not a database)"
                                        << "設定エラー";
        // Busy, not broken: nothing to repair, only to wait for.
        QTest::newRow("held by another program")
            << int(ProgramFolderFixture::Database::kFixture) << true
            << "カテゴリデータベースは他のプログラムが使用中です。\n"
               "しばらく待ってから、もう一度起動してください。\n%1"
            << "Error";
    }
    // The window's general error handling: a failed statement shows its own
    // text, and the window stays. A database that another program holds is
    // said to be busy, to be tried again.
    void aFailedTreeFillShowsTheStatementsErrorAndGoesOn_data() {
        // For a dropped table the message is the statement's own text, so only the table name is
        // checked. A held database gets the fixed busy message.
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("text");  // null: the statement's own text, naming the table
        QTest::newRow("a table gone") << false << QString();
        QTest::newRow("held by another program")
            << true
            << "カテゴリデータベースは他のプログラムが使用中です。\n"
               "しばらく待ってから、もう一度お試しください。\n(database is locked)";
    }
    // A second connection either keeps an exclusive transaction open or drops the third-level
    // table before the tree is filled. The transaction lasts until `other` is destroyed at the end
    // of the test. Prompts from opening are cleared so that only the fill's message is counted.
    void aFailedTreeFillShowsTheStatementsErrorAndGoesOn() {
        QFETCH(bool, held);
        QFETCH(QString, text);
        MainWindow* shown = window.get();
        QSignalSpy ended(shown, &MainWindow::endRequested);
        SqliteDb other = OpenCategoryDatabase(folder->DatabasePath(), true);
        if (held) {
            other.Execute("BEGIN EXCLUSIVE");  // until the end of the test
        } else {
            other.Execute("DROP TABLE T03_Category3");
        }
        folder->prompter.prompts.clear();
        Control<QComboBox>(shown, "cmbCtgr")->setCurrentIndex(kSmall);
        // cmbCtgrClick is called directly, so the fill runs synchronously here.
        shown->cmbCtgrClick();

        QCOMPARE(folder->prompter.prompts.size(), size_t{1});
        const Prompt& told = folder->prompter.prompts.front();
        if (text.isNull()) {
            QVERIFY2(told.text.contains("T03_Category3"), qPrintable(told.text));
        } else {
            QCOMPARE(told.text, text);
        }
        QCOMPARE(told.title, QString("Error"));
        QCOMPARE(told.icon, PromptIcon::kInformation);
        QCOMPARE(shown->Tree().NodeCount(), 0);
        // A failed fill shows its message and leaves the window as it was. The database still
        // counts as found, endRequested is not emitted, and the window stays visible.
        QVERIFY(shown->DatabaseFound());
        QCOMPARE(ended.size(), 0);
        QVERIFY(shown->isVisible());
    }

    void aStartWithoutAUsableDatabaseEndsWithoutSettings() {
        QFETCH(int, database);
        QFETCH(bool, held);
        QFETCH(QString, text);
        QFETCH(QString, title);
        // A program folder with the given database kind and a settings file whose bytes are
        // checked again after the window has gone.
        ProgramFolderFixture broken(static_cast<ProgramFolderFixture::Database>(database));
        WriteFileBytes(broken.dir.File("db/zlv.ini"), "[Config]\r\nWord=keep\r\n");
        std::optional<SqliteDb> holder;
        if (held) {
            // The lock is taken before the window opens and released right after, so only the
            // window's start meets the busy database.
            holder.emplace(OpenCategoryDatabase(broken.DatabasePath(), true));
            holder->Execute("BEGIN EXCLUSIVE");
        }
        std::unique_ptr<MainWindow> shown = broken.Open(false);
        holder.reset();
        QSignalSpy ended(shown.get(), &MainWindow::endRequested);
        QVERIFY(!shown->DatabaseFound());
        QCOMPARE(Control<QComboBox>(shown.get(), "cmbCtgr")->count(), 0);
        QVERIFY(Control<QLabel>(shown.get(), "img01")->toolTip().isEmpty());

        shown->show();
        // The database check runs from the event loop after show, not during show itself.
        QVERIFY(broken.prompter.prompts.empty());  // the check waits for the window
        QCoreApplication::processEvents();

        QCOMPARE(broken.prompter.prompts.size(), size_t{1});
        const Prompt& told = broken.prompter.prompts.front();
        QCOMPARE(told.text, text.arg(QString::fromStdString(broken.DatabasePath())));
        QCOMPARE(told.title, title);
        QCOMPARE(told.buttons, PromptButtons::kOk);
        QCOMPARE(told.icon, PromptIcon::kInformation);
        QCOMPARE(ended.size(), 1);
        // Every kind of unusable database ends with the same exit code.
        QCOMPARE(ended.front().front().toInt(), kExitDatabaseMissing);
        QVERIFY(Control<QLineEdit>(shown.get(), "txtWord")->text().isEmpty());  // not read

        shown->close();
        shown.reset();
        // The file is byte for byte as written, so nothing was saved on close for a window whose
        // start failed.
        QCOMPARE(ReadFileBytes(broken.SettingsPath()), std::string("[Config]\r\nWord=keep\r\n"));
    }

    // Settings are not read at construction or during show itself; they arrive only once queued
    // events run. A later hide and show does not read them again, so the user's typing is kept.
    void settingsAreLoadedOnceAfterTheWindowIsShown() {
        ProgramFolderFixture fresh;
        WriteFileBytes(fresh.SettingsPath(), "[Config]\r\nWord=abc\r\n");
        std::unique_ptr<MainWindow> later = fresh.Open(false);
        auto* word = Control<QLineEdit>(later.get(), "txtWord");
        QVERIFY(word->text().isEmpty());
        later->show();
        QVERIFY(word->text().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(word->text(), QString("abc"));

        word->setText("typed");
        later->hide();
        later->show();
        QCoreApplication::processEvents();
        QCOMPARE(word->text(), QString("typed"));
        QVERIFY(fresh.prompter.prompts.empty());
    }

    void harvestButtonsRebuildTheLowerLevels() {
        // The settings hold the address without a trailing slash; the factory records it with one,
        // as the last check shows.
        WriteFileBytes(folder->SettingsPath(), "[Market]\r\nBaseAddress=https://zelvo.test\r\n");
        const CategoryCatalogue served = AwkwardCatalogue();
        FakeMarketplace market("https://zelvo.test/", RenderCategoryPages(served));
        std::vector<std::string> bases;
        // The window calls this factory once per harvest, with the market settings it read, and
        // owns the source it returns.
        window->SetHarvestPageSource([&](const MarketSettings& settings, const StopRequest&) {
            bases.push_back(settings.base_address);
            return std::make_unique<ForwardingSource>(market);
        });

        window->btnGetCategory2Click();
        QTRY_VERIFY(!window->HarvestUnderWay());
        QCOMPARE(folder->prompter.prompts.size(), size_t{1});
        // The second-level harvest ends with one message and no icon, and it leaves the status
        // line empty.
        QCOMPARE(folder->prompter.prompts[0].text, QString("終了"));
        QCOMPARE(folder->prompter.prompts[0].icon, PromptIcon::kNone);
        QVERIFY(Control<QLabel>(window.get(), "lblStatus")->text().isEmpty());

        window->btnGetCategory3Click();
        QTRY_VERIFY(!window->HarvestUnderWay());
        QCOMPARE(folder->prompter.prompts.size(), size_t{1});  // no message after the third level
        // The third-level harvest gives no message but leaves its page count, 5 of 5 pages, on the
        // status line and on the bar.
        QCOMPARE(Control<QLabel>(window.get(), "lblStatus")->text(), QString("5/5ページ"));
        QCOMPARE(Control<QProgressBar>(window.get(), "prgBar")->value(), 5);
        // Two harvests, two factory calls, each with the slash-terminated base address.
        QCOMPARE(bases, std::vector<std::string>(2, "https://zelvo.test/"));

        SqliteDb db(folder->DatabasePath(), SqliteDb::Mode::kReadOnly);
        QCOMPARE(ReadCategory2Rows(db), served.second);
        QCOMPARE(ReadCategory3Rows(db), served.third);
        // The harvest's own page file went to db/ and is gone with its end.
        QVERIFY(!std::filesystem::exists(folder->dir.File("tmp.dat")));
        // Both checks look at fixed places in the program folder after the harvest's end.
        QVERIFY(NoPageFileIn(folder->dir.path() / "db"));
    }

    // The pages are fetched on the harvest's own thread: while one of them is
    // held, the window paints its progress, its inputs are off, and it writes
    // the rows once the page has come.
    void aHarvestFetchesOnItsOwnThreadWhileTheWindowShowsItsProgress() {
        // The factory dereferences `gate` only when a harvest starts, so assigning a new gate
        // before each click decides which gate that harvest uses. `never` is never requested, so a
        // held fetch ends only through Open or the 60-second limit.
        const CategoryCatalogue served = AwkwardCatalogue();
        FakeMarketplace market(std::string(kDefaultBaseAddress), RenderCategoryPages(served));
        std::unique_ptr<GateSource> gate;
        window->SetHarvestPageSource([&](const MarketSettings&, const StopRequest&) {
            return std::make_unique<ForwardingSource>(*gate);
        });
        StopRequest never;
        gate = std::make_unique<GateSource>(market, "", never);
        // The second-level harvest runs to its end before the held third-level harvest starts.
        window->btnGetCategory2Click();
        QTRY_VERIFY(!window->HarvestUnderWay());

        gate = std::make_unique<GateSource>(
            market, std::string(kDefaultBaseAddress) + "r/-C100102/", never);
        const std::map<QString, bool> idle = EnabledStates(window.get());
        window->btnGetCategory3Click();
        // The harvest is under way as soon as the click returns, with the listed inputs off, while
        // its fetches run elsewhere.
        QVERIFY(window->HarvestUnderWay());
        for (const char* input : {"btnAction", "btnClear", "txtWord", "cmbCtgr", "TreeView"}) {
            QVERIFY2(!Control(window.get(), input)->isEnabled(), input);
        }
        QTRY_VERIFY(gate->Waiting());
        auto* status = Control<QLabel>(window.get(), "lblStatus");
        // The status and bar update while the held fetch blocks its thread, so they are painted
        // from the window's thread. Two pages come before the held one.
        QTRY_COMPARE(status->text(), QString("2/5ページ"));
        QCOMPARE(Control<QProgressBar>(window.get(), "prgBar")->value(), 2);

        gate->Open();
        QTRY_VERIFY(!window->HarvestUnderWay());
        QCOMPARE(status->text(), QString("5/5ページ"));
        QVERIFY(Changed(idle, EnabledStates(window.get())).isEmpty());
        // No fetch ran on the test's thread, and every fetch of this harvest ran on a single
        // thread.
        QVERIFY(!gate->Threads().count(std::this_thread::get_id()));
        QCOMPARE(gate->Threads().size(), size_t{1});
        SqliteDb db(folder->DatabasePath(), SqliteDb::Mode::kReadOnly);
        QCOMPARE(ReadCategory3Rows(db), served.third);
    }

    // Closing the window during a harvest stops it: the page under way is cut
    // short, nothing is written and nothing more is said.
    void closingDuringAHarvestStopsItAndKeepsTheDatabase() {
        FakeMarketplace market(std::string(kDefaultBaseAddress),
                               RenderCategoryPages(AwkwardCatalogue()));
        // The gate is made by the window's factory with the harvest's own stop request, so closing
        // the window can release the held fetch. The window owns it, and this pointer only
        // observes it.
        GateSource* gate = nullptr;
        window->SetHarvestPageSource([&](const MarketSettings&, const StopRequest& stop) {
            auto source = std::make_unique<GateSource>(
                market, std::string(kDefaultBaseAddress) + "r/-C1001/", stop);
            gate = source.get();
            return source;
        });
        window->btnGetCategory2Click();
        // The factory has already run by the time the click returns.
        QVERIFY(gate != nullptr);
        QTRY_VERIFY(gate->Waiting());

        QVERIFY(window->close());
        // Right after close returns, the harvest is no longer under way.
        QVERIFY(!window->HarvestUnderWay());
        // Runs any queued events, so a message posted by the stopped harvest would show up in the
        // prompt check below.
        QCoreApplication::processEvents();
        QVERIFY(folder->prompter.prompts.empty());
        QVERIFY(NoPageFileIn(folder->dir.path() / "db"));
        SqliteDb db(folder->DatabasePath(), SqliteDb::Mode::kReadOnly);
        // The database still holds the catalogue it had when the window opened.
        QCOMPARE(ReadCatalogue(db), WindowCatalogue());
    }

    void aFailedHarvestSaysSoAndKeepsTheDatabase() {
        // The market serves no pages, and the first category page cannot be reached, so the
        // harvest fails on it.
        FakeMarketplace market(std::string(kDefaultBaseAddress), {});
        market.unreachable.insert(std::string(kDefaultBaseAddress) + "r/-C1001/");
        window->SetHarvestPageSource([&](const MarketSettings&, const StopRequest&) {
            return std::make_unique<ForwardingSource>(market);
        });

        window->btnGetCategory2Click();
        QTRY_VERIFY(!window->HarvestUnderWay());
        QCOMPARE(folder->prompter.prompts.size(), size_t{1});
        QCOMPARE(folder->prompter.prompts[0].title, QString("Error"));
        QVERIFY(!folder->prompter.prompts[0].text.isEmpty());
        SqliteDb db(folder->DatabasePath(), SqliteDb::Mode::kReadOnly);
        // The second-level rows the window opened with are still there after the failure.
        QCOMPARE(ReadCategory2Rows(db), WindowCatalogue().second);
    }

    // With no save path given, clicking Start only asks for one; no state changes, no message
    // appears and no job starts.
    void aStartWhoseSaveDialogIsCancelledChangesNothing() {
        const std::map<QString, bool> before = EnabledStates(window.get());
        Control<QPushButton>(window.get(), "btnAction")->click();
        QCOMPARE(folder->prompter.save_requests.size(), size_t{1});
        QVERIFY(Changed(before, EnabledStates(window.get())).isEmpty());
        QVERIFY(folder->prompter.prompts.empty());
        QVERIFY(!window->JobUnderWay());
    }

private:
    // Every input away from its default, with a tree of five ticked nodes.
    void FillEveryInput() {
        Control<QLineEdit>(window.get(), "txtWord")->setText("ワンピース");
        Control<QLineEdit>(window.get(), "txtPriceMin")->setText("1000");
        Control<QLineEdit>(window.get(), "txtPriceMax")->setText("5000");
        // The seller box is ticked before its text is set, so that the field is enabled as it
        // would be for a user.
        Control<QCheckBox>(window.get(), "chkSeller")->setChecked(true);
        Control<QLineEdit>(window.get(), "txtSeller")->setText("123456");
        // Likewise, image saving is ticked before the folder is typed.
        Control<QCheckBox>(window.get(), "chkImgSave")->setChecked(true);
        Control<QLineEdit>(window.get(), "txtDirPath")->setText("/data/");
        Control<QComboBox>(window.get(), "cmbOrder")->setCurrentIndex(2);
        Control<QComboBox>(window.get(), "cmbInfo")->setCurrentIndex(2);
        for (const char* name : {"chkCondition1", "chkCondition2", "chkCondition3", "chkCondition4",
                                 "chkCondition5"}) {
            Control<QCheckBox>(window.get(), name)->setChecked(true);
        }
        Control<QLabel>(window.get(), "lblStatus")->setText("前回の状態");
        // Choosing the small category and running the fill directly builds the five-node tree that
        // the clear tests count.
        Control<QComboBox>(window.get(), "cmbCtgr")->setCurrentIndex(kSmall);
        window->cmbCtgrClick();
        // Ticked last, once the tree exists, so the tick can reach its nodes.
        Control<QCheckBox>(window.get(), "chkItem")->setChecked(true);
    }

    // Declared before `window`, so default destruction would also destroy the window first, which
    // is the order cleanup uses explicitly.
    std::unique_ptr<ProgramFolderFixture> folder;
    std::unique_ptr<MainWindow> window;
};

}  // namespace zelvo::test

// QTEST_MAIN creates the QApplication and runs every test slot. The .moc include is needed because
// a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(zelvo::test::MainWindowTest)
#include "main_window_test.moc"
