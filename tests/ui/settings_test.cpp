// The settings file db/zlv.ini: what the window writes on closing and what it
// restores after the start, tree ticks included.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "settings/ini_file.h"
#include "text/cp932_text.h"
#include "ui/category_tree.h"
#include "ui/window_settings.h"
#include "window_fixture.h"

namespace zelvo::test {

// Each slot runs with a fresh program folder: init makes a new fixture before every test and
// cleanup drops it afterwards.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // With a new fixture each test starts with its own folder; the first-run test shows that
    // folder has no settings yet.
    void init() { folder = std::make_unique<ProgramFolderFixture>(); }
    void cleanup() { folder.reset(); }

    // With no settings file the form opens empty, except for the default image folder and the
    // first entry of each list. Closing writes every key under [Config] in a fixed order with CRLF
    // line ends: empty values for empty texts, 0 for list indices and unticked boxes, and
    // shift-jis as the CSV encoding.
    void firstRunShowsTheFormAndClosingWritesEveryKeyInOrder() {
        auto window = folder->Open();
        QVERIFY(Text(window.get(), "txtWord").isEmpty());
        QVERIFY(Text(window.get(), "txtPriceMin").isEmpty());
        QVERIFY(Text(window.get(), "txtPriceMax").isEmpty());
        QCOMPARE(Text(window.get(), "txtDirPath"), MainWindow::DefaultImageFolder());
        QCOMPARE(List(window.get(), "cmbOrder")->currentText(), QString("人気順"));
        QCOMPARE(List(window.get(), "cmbInfo")->currentText(), QString("最新商品のみ"));
        for (QCheckBox* box : window->findChildren<QCheckBox*>()) QVERIFY(!box->isChecked());

        window->close();
        QCOMPARE(ReadFileBytes(folder->SettingsPath()),
                 "[Config]\r\n"
                 "Word=\r\nPriceMin=\r\nPriceMax=\r\nSeller=\r\n"
                 "ImageDir=" +
                     MainWindow::DefaultImageFolder().toStdString() +
                     "\r\n"
                     "Info=0\r\nOrder=0\r\nCategory=0\r\n"
                     "Condition1=0\r\nCondition2=0\r\nCondition3=0\r\nCondition4=0\r\n"
                     "Condition5=0\r\nCheckSeller=0\r\nCheckImage=0\r\nTreeList=\r\n"
                     "CsvEncoding=shift-jis\r\n");
    }

    void inputsSurviveAClosingAndAStart() {
        {
            auto window = folder->Open();
            Edit(window.get(), "txtWord")->setText("  白いワンピース　 ");
            Edit(window.get(), "txtPriceMin")->setText(" 1000");
            Edit(window.get(), "txtPriceMax")->setText("5000 ");
            Box(window.get(), "chkSeller")->setChecked(true);
            Edit(window.get(), "txtSeller")->setText("\t123456 ");
            Box(window.get(), "chkImgSave")->setChecked(true);
            Edit(window.get(), "txtDirPath")->setText("/tmp/画像/");
            List(window.get(), "cmbInfo")->setCurrentIndex(2);
            List(window.get(), "cmbOrder")->setCurrentIndex(4);
            Box(window.get(), "chkCondition2")->setChecked(true);
            Box(window.get(), "chkCondition5")->setChecked(true);
            // The category entry is chosen first, because the tree being ticked is the one built
            // for it.
            ChooseCategory(window.get(), kSixNodes);
            // Ticking node 4's family ticks node 4 and its child 5, so the saved pattern over the
            // six nodes is 000011.
            window->Tree().TickNodeFamily(4, true);
            window->close();
        }
        const std::string saved = ReadFileBytes(folder->SettingsPath());
        // Trimmed of blanks and tabs, not of the ideographic space; CP932 bytes.
        QVERIFY(saved.find("Word=" + Utf8ToCp932("白いワンピース　") + "\r\n") !=
                std::string::npos);
        // QVERIFY2 prints the missing line when a key was not written as expected.
        for (const char* line :
             {"PriceMin=1000\r\n", "PriceMax=5000\r\n", "Seller=123456\r\n", "Info=2\r\n",
              "Order=4\r\n", "Category=3\r\n", "Condition1=0\r\n", "Condition2=1\r\n",
              "Condition5=1\r\n", "CheckSeller=1\r\n", "CheckImage=1\r\n", "TreeList=000011\r\n"}) {
            QVERIFY2(saved.find(line) != std::string::npos, line);
        }

        // The second window reads the file the first one wrote; the word comes back from CP932
        // bytes with its ideographic space still there.
        auto window = folder->Open();
        QCOMPARE(Text(window.get(), "txtWord"), QString("白いワンピース　"));
        QCOMPARE(Text(window.get(), "txtPriceMin"), QString("1000"));
        QCOMPARE(Text(window.get(), "txtSeller"), QString("123456"));
        QCOMPARE(Text(window.get(), "txtDirPath"), QString("/tmp/画像/"));
        QCOMPARE(List(window.get(), "cmbInfo")->currentIndex(), 2);
        QCOMPARE(List(window.get(), "cmbOrder")->currentIndex(), 4);
        // Category=3 was saved and comes back as the kSixNodes entry, so the tree is rebuilt
        // before the ticks are restored.
        QCOMPARE(List(window.get(), "cmbCtgr")->currentIndex(), kSixNodes);
        QVERIFY(Box(window.get(), "chkCondition2")->isChecked());
        QVERIFY(!Box(window.get(), "chkCondition3")->isChecked());
        QCOMPARE(window->Tree().TickPattern(), std::string("000011"));
        // The loaded boxes applied their enable rules.
        for (const char* name :
             {"lblSeller", "txtSeller", "lblInfo", "cmbInfo", "txtDirPath", "btnDirPath"}) {
            QVERIFY2(Control(window.get(), name)->isEnabled(), name);
        }
    }

    // Each row writes Category and TreeList, then checks the tick pattern over all six nodes,
    // which level-0 nodes are expanded, the selected node and whether chkItem is checked. In the
    // rows, the first ticked node is selected and, when that is a child, its level-0 parent is
    // expanded: 0110 ticks 1 and 2, selects 1 and expands node 0.
    void tickPatternRestoresTicksExpandsAndSelects_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("treeList");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("expanded");  // level-0 nodes 0 and 4
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("selectAll");
        // Nodes: 0 ベビー服 (1 ロンパース, 2 アウター, 3 肌着), 4 おもちゃ (5 知育).
        QTest::newRow("0110") << 3 << "0110"
                              << "011000"
                              << "10" << 1 << false;
        // A ticked level-0 node is selected without expanding anything, even with all its children
        // ticked.
        QTest::newRow("parent ticked, nothing expanded") << 3 << "1111"
                                                         << "111100"
                                                         << "00" << 0 << false;
        // Only when all six nodes are ticked is chkItem checked.
        QTest::newRow("all ones") << 3 << "111111"
                                  << "111111"
                                  << "00" << 0 << true;
        // Characters past the last node are ignored.
        QTest::newRow("longer than the tree") << 3 << "11111111"
                                              << "111111"
                                              << "00" << 0 << true;
        // With nothing ticked, node 0 is still selected.
        QTest::newRow("none ticked") << 3 << "000000"
                                     << "000000"
                                     << "00" << 0 << false;
        QTest::newRow("no pattern") << 3 << ""
                                    << "000000"
                                    << "00" << 0 << false;
        // Any character other than 1 leaves its node unticked; node 5 is the only ticked one here,
        // so it is selected and its parent node 4 expanded.
        QTest::newRow("other characters untick") << 3 << "0x0001"
                                                 << "000001"
                                                 << "01" << 5 << false;
        // With category 0 the tree has no nodes, so the pattern and expansion strings stay empty
        // and no node is selected (-1).
        QTest::newRow("category 0 restores nothing") << 0 << "111111"
                                                     << ""
                                                     << "" << -1 << false;
    }
    void tickPatternRestoresTicksExpandsAndSelects() {
        QFETCH(int, category);
        QFETCH(QString, treeList);
        QFETCH(QString, ticks);
        QFETCH(QString, expanded);
        QFETCH(int, selected);
        QFETCH(bool, selectAll);
        // A minimal file with only the two keys, so every other setting loads from its fallback.
        WriteFileBytes(folder->SettingsPath(), "[Config]\r\nCategory=" + std::to_string(category) +
                                                   "\r\nTreeList=" + treeList.toStdString() +
                                                   "\r\n");
        auto window = folder->Open();
        CategoryTree& tree = window->Tree();
        QCOMPARE(List(window.get(), "cmbCtgr")->currentIndex(), category);
        QCOMPARE(QString::fromStdString(tree.TickPattern()), ticks);
        QString open;
        // Builds one character per level-0 node, in node order, from its expanded state.
        for (int i = 0; i < tree.NodeCount(); ++i) {
            if (tree.NodeLevel(i) == 0) open += tree.IsExpanded(i) ? '1' : '0';
        }
        QCOMPARE(open, expanded);
        QCOMPARE(tree.SelectedNode(), selected);
        QCOMPARE(Box(window.get(), "chkItem")->isChecked(), selectAll);
    }

    // Section and key names are matched without regard to case: [config] and word are read as
    // Config and Word.
    void keysMatchWithoutCaseAndOtherContentIsKept() {
        const std::string before =
            "; settings\r\n"
            "[Market]\r\nBaseAddress=http://127.0.0.1:8080\r\nCaFile=/etc/zelvo/ca.pem\r\n"
            "\r\n"
            "[config]\r\nword=" +
            Utf8ToCp932("鞄") +
            "\r\nColour=blue\r\n"
            "\r\n"
            "[Other]\r\nKey=value\r\n";
        WriteFileBytes(folder->SettingsPath(), before);
        auto window = folder->Open();
        QCOMPARE(Text(window.get(), "txtWord"), QString("鞄"));
        // The image folder falls back to its default only on a first run; in an existing file a
        // missing ImageDir loads as an empty text.
        QCOMPARE(Text(window.get(), "txtDirPath"), QString());  // no ImageDir: empty, no default

        const MarketSettings market = window->Market();
        // The base address is read with a trailing slash added.
        QCOMPARE(market.base_address, std::string("http://127.0.0.1:8080/"));
        QCOMPARE(market.ca_file, std::string("/etc/zelvo/ca.pem"));

        window->close();
        const std::string after = ReadFileBytes(folder->SettingsPath());
        // The comment line, the Market section and the unknown key Colour are kept as they were.
        // Keys the file lacks are appended after the section's last key, before the blank line and
        // the next section, which stays untouched at the end.
        QVERIFY(
            after.starts_with("; settings\r\n[Market]\r\nBaseAddress=http://127.0.0.1:8080\r\n"
                              "CaFile=/etc/zelvo/ca.pem\r\n\r\n[config]\r\nword=" +
                              Utf8ToCp932("鞄") + "\r\nColour=blue\r\nPriceMin=\r\n"));
        QVERIFY(
            after.ends_with("TreeList=\r\nCsvEncoding=shift-jis\r\n\r\n[Other]\r\nKey=value\r\n"));
        QVERIFY(after.find("Word=") == std::string::npos);  // the existing key was used
    }

    // No settings file at all: the base address default, no CA file and a 300 ms interval.
    void marketDefaultsWithoutTheSection() {
        const MarketSettings market = ReadMarketSettings(folder->Folder());
        QCOMPARE(market.base_address, std::string(kDefaultBaseAddress));
        QVERIFY(market.ca_file.empty());
        QCOMPARE(market.request_interval_ms, 300);
    }

    // Values from 0 to 60000 are used as given; anything outside that range or not a number keeps
    // the 300 default.
    void requestIntervalKeepsItsDefaultOutsideItsRange_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("interval");
        QTest::newRow("none") << "0" << 0;
        QTest::newRow("short") << "100" << 100;
        QTest::newRow("longest") << "60000" << 60000;
        QTest::newRow("too long") << "60001" << 300;
        QTest::newRow("negative") << "-5" << 300;
        QTest::newRow("not a number") << "fast" << 300;
    }
    void requestIntervalKeepsItsDefaultOutsideItsRange() {
        QFETCH(QString, value);
        QFETCH(int, interval);
        WriteFileBytes(folder->SettingsPath(),
                       "[Market]\r\nRequestInterval=" + value.toStdString() + "\r\n");
        QCOMPARE(ReadMarketSettings(folder->Folder()).request_interval_ms, interval);
    }

    // An unreadable Order falls back to 0, while Info=7 lies past the list's entries and leaves it
    // showing nothing (-1). A box is checked for any readable nonzero value, 2 or -1, and stays
    // unchecked for an unreadable one.
    void unreadableNumbersFallBackAndOutOfRangeListsShowNothing() {
        WriteFileBytes(folder->SettingsPath(),
                       "[Config]\r\nOrder=abc\r\nInfo=7\r\nCondition1=2\r\nCondition2=x\r\n"
                       "CheckSeller=-1\r\n");
        auto window = folder->Open();
        QCOMPARE(List(window.get(), "cmbOrder")->currentIndex(), 0);
        QCOMPARE(List(window.get(), "cmbInfo")->currentIndex(), -1);
        QVERIFY(Box(window.get(), "chkCondition1")->isChecked());
        QVERIFY(!Box(window.get(), "chkCondition2")->isChecked());
        QVERIFY(Box(window.get(), "chkSeller")->isChecked());
    }

    // Each CR and each LF is written as a space, so the text becomes one value, Word=a  [Config]
    // Category=9, and cannot start a new line. Category stays 0, and a fresh parse of the saved
    // text reads it as 0.
    void aLineBreakInATextCannotAddKeys() {
        auto window = folder->Open();
        Edit(window.get(), "txtWord")->setText("a\r\n[Config]\r\nCategory=9");
        window->close();
        const std::string saved = ReadFileBytes(folder->SettingsPath());
        QVERIFY(saved.find("Word=a  [Config]  Category=9\r\n") != std::string::npos);
        QVERIFY(saved.find("\r\nCategory=0\r\n") != std::string::npos);
        IniFile reread;
        reread.Parse(saved);
        QCOMPARE(reread.GetInt("Config", "Category", -1), 0);
    }

    void noDbFolderNoSave() {
        auto window = folder->Open();
        // The db folder is removed while the window is open; closing does not create it again, so
        // nothing is saved.
        std::filesystem::remove_all(folder->dir.path() / "db");
        window->close();
        QVERIFY(!std::filesystem::exists(folder->dir.path() / "db"));
    }

    // A settings file that cannot be written is said, with the file and the
    // system's reason; the window still closes.
    void closingSaysWhenTheSettingsCannotBeWritten() {
        // A directory at the settings path makes writing the file fail with EISDIR.
        std::filesystem::create_directory(folder->SettingsPath());  // in the file's place
        auto window = folder->Open();
        // Prompts from opening are cleared, so only the one from closing is counted.
        folder->prompter.prompts.clear();
        QVERIFY(window->close());
        QCOMPARE(folder->prompter.prompts.size(), size_t{1});
        const Prompt& told = folder->prompter.prompts[0];
        // The message gives the path and the system's text for the error code in brackets, on
        // separate lines.
        QCOMPARE(told.text, QString::fromStdString("設定ファイルを保存できませんでした。\n" +
                                                   folder->SettingsPath() + "\n(" +
                                                   std::generic_category().message(EISDIR) + ")"));
        QCOMPARE(told.title, QString("Error"));
        QCOMPARE(told.buttons, PromptButtons::kOk);
        QCOMPARE(told.icon, PromptIcon::kInformation);
        // The directory is still there: the failed save removed nothing.
        QVERIFY(std::filesystem::is_directory(folder->SettingsPath()));
    }

    void longValuesAreCutWhenRead() {
        // A value of 3001 characters, the slash included, longer than kMaxValue.
        WriteFileBytes(folder->SettingsPath(),
                       "[Config]\r\nImageDir=/" + std::string(3000, 'd') + "\r\n");
        auto window = folder->Open();
        QCOMPARE(Text(window.get(), "txtDirPath").size(), qsizetype{IniFile::kMaxValue});
    }

private:
    static QLineEdit* Edit(QWidget* window, const char* name) {
        return Control<QLineEdit>(window, name);
    }
    static QString Text(QWidget* window, const char* name) { return Edit(window, name)->text(); }
    static QComboBox* List(QWidget* window, const char* name) {
        return Control<QComboBox>(window, name);
    }
    static QCheckBox* Box(QWidget* window, const char* name) {
        return Control<QCheckBox>(window, name);
    }
    // After setting the entry, the window's cmbCtgrClick handler is called directly, so what the
    // window does for that entry runs before the test ticks the tree.
    static void ChooseCategory(MainWindow* window, int entry) {
        List(window, "cmbCtgr")->setCurrentIndex(entry);
        window->cmbCtgrClick();
    }

    // Owned per test: made in init and dropped in cleanup.
    std::unique_ptr<ProgramFolderFixture> folder;
};

}  // namespace zelvo::test

QTEST_MAIN(zelvo::test::SettingsTest)
#include "settings_test.moc"
