// The category tree: filling from the database, the tick rules by mouse,
// space key and code, select-all, the top-level list and expand/collapse.
#include "ui/category_tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTreeWidget>

#include "launch/job_builder.h"
#include "text/cp932_text.h"
#include "window_fixture.h"

namespace zelvo::test {

// Qt Test calls init before each test slot and cleanup after it, so every test starts with a fresh
// program folder and a window opened on it.
class CategoryTreeTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder = std::make_unique<ProgramFolderFixture>();
        window = folder->Open();
        // These pointers are looked up by object name and belong to the window. They dangle once
        // cleanup has destroyed it.
        view = Control<QTreeWidget>(window.get(), "TreeView");
        select_all = Control<QCheckBox>(window.get(), "chkItem");
    }
    void cleanup() {
        // The window is destroyed before the folder it was opened on.
        window.reset();
        folder.reset();
    }

    void treeGroupsAdjacentRowsOnly() {
        // kGrouped's rows show that grouping merges only adjacent rows with the same top-level
        // name.
        Choose(kGrouped);
        CategoryTree& tree = window->Tree();
        const struct {
            int level;
            const char* caption;
            // The index of the parent node, or -1 for a level-0 node.
            int parent;
            std::int64_t code;
        } expected[] = {
            {0, " トップス", -1, 100101},
            {1, " Tシャツ", 0, 10010101},
            {1, " シャツ", 0, 10010102},
            {0, " ボトムス", -1, 100102},
            {1, " スカート", 3, 10010201},
            // the name comes back after another one: a second node
            {0, " トップス", -1, 100101},
            {1, " ニット", 5, 10010103},
            // no third level: the placeholder child repeats its parent
            {0, " 浴衣", -1, 100103},
            {1, " 浴衣", 7, 100103},
        };
        QCOMPARE(tree.NodeCount(), int(std::size(expected)));
        for (int i = 0; i < tree.NodeCount(); ++i) {
            const auto& node = expected[i];
            QCOMPARE(tree.NodeLevel(i), node.level);
            QCOMPARE(tree.NodeCaption(i), std::string(node.caption));
            QCOMPARE(tree.NodeParent(i), node.parent);
            QCOMPARE(tree.NodeCode(i), node.code);
            // A freshly filled tree has every node unticked and collapsed.
            QVERIFY(!tree.IsNodeTicked(i));
            QVERIFY(!tree.IsExpanded(i));
        }
        // Four top-level items, because the two separate "トップス" groups count as two. Item 2 is the
        // second of them, and its first child is "ニット".
        QCOMPARE(view->topLevelItemCount(), 4);
        QCOMPARE(view->topLevelItem(2)->child(0)->text(0), QString(" ニット"));

        // The job reads the same nodes with captions in CP932.
        const std::vector<CategoryTreeNode> job = FlattenCategoryTree(tree.Categories());
        QCOMPARE(job.size(), std::size(expected));
        QCOMPARE(job[6].Text, Utf8ToCp932(" ニット"));
        QCOMPARE(job[6].Parent, 5);
        QCOMPARE(job[6].Level, 1);
        QCOMPARE(job[6].CategoryCode, 10010103LL);
    }

    void topLevelEntryDecidesTreeAndItsControls_data() {
        // The columns are the entry to choose, the node count it must give, and whether chkItem,
        // spbCollapse and spbExpand are enabled. "All categories" leaves an empty tree with those
        // controls disabled, while an entry without rows leaves an empty tree with them enabled.
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all categories") << kAllCategories << 0 << false;
        QTest::newRow("a category") << kSmall << 5 << true;
        QTest::newRow("a category without rows") << kEmpty << 0 << true;
    }
    void topLevelEntryDecidesTreeAndItsControls() {
        QFETCH(int, entry);
        QFETCH(int, nodes);
        QFETCH(bool, enabled);
        // Starting from a filled tree with select-all ticked proves that choosing another entry
        // clears both the ticks and the box.
        Choose(kGrouped);  // start from a full tree with a tick
        select_all->setChecked(true);
        Choose(entry);
        QCOMPARE(window->Tree().NodeCount(), nodes);
        QCOMPARE(view->topLevelItemCount() > 0, nodes > 0);
        for (const char* name : {"chkItem", "spbCollapse", "spbExpand"}) {
            QCOMPARE(Control(window.get(), name)->isEnabled(), enabled);
        }
        QVERIFY(!select_all->isChecked());
        for (int i = 0; i < nodes; ++i) QVERIFY(!window->Tree().IsNodeTicked(i));
        // The first node is selected when the tree has nodes; otherwise the selection is -1.
        QCOMPARE(window->Tree().SelectedNode(), nodes > 0 ? 0 : -1);
    }

    void choosingAnEntryFocusesTheTree() {
        window->activateWindow();
        // The window must be active before the focus check below can pass, so the test waits for
        // that first.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Choose(kSmall);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view));
        QCOMPARE(window->Tree().SelectedNode(), 0);
    }

    // kSmall: 0 パンツ (1 デニム, 2 チノ), 3 バッグ (4 リュック).
    void parentTickCarriesToItsChildren() {
        Choose(kSmall);
        ClickBox(0);
        // The pattern has one character per node in node order, with '1' for ticked. Ticking node
        // 0 also ticks its children 1 and 2, and unticking it clears all three.
        QCOMPARE(Ticks(), std::string("11100"));
        ClickBox(0);
        QCOMPARE(Ticks(), std::string("00000"));
        // Select-all stays off because the second family, nodes 3 and 4, was never ticked.
        QVERIFY(!select_all->isChecked());
    }

    void lastChildTicksItsParentAndAnyUntickUnticksIt() {
        Choose(kSmall);
        ClickBox(1);
        // A single child's tick leaves its parent alone while a sibling is still unticked.
        QCOMPARE(Ticks(), std::string("01000"));
        ClickBox(2);
        // Node 2 completes the family, so parent 0 is ticked as well.
        QCOMPARE(Ticks(), std::string("11100"));
        ClickBox(1);
        // Unticking child 1 unticks parent 0, but sibling 2 keeps its own tick.
        QCOMPARE(Ticks(), std::string("00100"));  // the sibling keeps its tick
    }

    void selectAllFollowsTheNodesWithoutTouchingThem() {
        Choose(kSmall);
        QSignalSpy handler(select_all, &QCheckBox::toggled);
        // Ticking 1 and 2 ticks parent 0 and ticking 4 ticks parent 3, so all five nodes end up
        // ticked and select-all follows.
        for (int node : {1, 2, 4}) ClickBox(node);
        QCOMPARE(Ticks(), std::string("11111"));
        QVERIFY(select_all->isChecked());

        ClickBox(4);
        QVERIFY(!select_all->isChecked());
        QCOMPARE(Ticks(), std::string("11100"));
        // The spy on toggled stays empty, so the box's state changed without toggled being emitted
        // and without its handler touching the nodes.
        QVERIFY(handler.isEmpty());  // changed without its handler
    }

    void selectAllWithALevelZeroNodeLeftUnticked() {
        Choose(kSmall);
        window->Tree().SetNodeTicked(1, true);
        window->Tree().SetNodeTicked(2, true);
        window->Tree().SetNodeTicked(4, true);
        // SetNodeTicked changes only its own node. Even with level-0 nodes 0 and 3 unticked, this
        // first sync from an unticked box ticks it.
        window->Tree().SyncSelectAll();
        QVERIFY(select_all->isChecked());
        QCOMPARE(Ticks(), std::string("01101"));  // SetNodeTicked propagates nothing

        window->Tree().SyncSelectAll();  // ticked, and a level-0 node is unticked
        // The same call with the box already ticked and a level-0 node unticked unticks the box.
        // In neither case does it change a node.
        QVERIFY(!select_all->isChecked());
        QCOMPARE(Ticks(), std::string("01101"));
    }

    void selectAllBoxTicksAndUnticksEveryNode() {
        Choose(kGrouped);
        ClickBox(1);
        // A user click on select-all ticks every one of the nine nodes, whatever was ticked
        // before, and a second click clears them all.
        select_all->click();
        QCOMPARE(Ticks(), std::string(9, '1'));
        select_all->click();
        QCOMPARE(Ticks(), std::string(9, '0'));
        select_all->setChecked(true);  // from code, as the settings do
        // setChecked from code ticks the nodes too, unlike the silent syncs above.
        QCOMPARE(Ticks(), std::string(9, '1'));
    }

    void clickOnACaptionChangesNoTick() {
        Choose(kSmall);
        ClickBox(1);
        QTreeWidgetItem* item = Item(3);
        const QRect row = view->visualItemRect(item);
        // Clicking the middle of the row hits the caption rather than the check indicator, so node
        // 3 is only selected.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(row.left() + row.width() / 2, row.center().y()));
        QCOMPARE(window->Tree().SelectedNode(), 3);
        QCOMPARE(Ticks(), std::string("01000"));
        QVERIFY(!select_all->isChecked());
    }

    void spaceKeyTogglesWithTheSameRules() {
        Choose(kSmall);
        view->setFocus();
        window->Tree().SelectNode(0);
        // Space toggles the selected node with the same family rules as a click: node 0 takes its
        // children along.
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(Ticks(), std::string("11100"));
        window->Tree().SelectNode(4);
        QTest::keyClick(view, Qt::Key_Space);
        // Ticking node 4 completes the second family, so every node is ticked and select-all
        // follows.
        QCOMPARE(Ticks(), std::string("11111"));
        QVERIFY(select_all->isChecked());
        QTest::keyClick(view, Qt::Key_Space);
        // Space again on node 4 unticks it, its parent 3 and the select-all box.
        QCOMPARE(Ticks(), std::string("11100"));
        QVERIFY(!select_all->isChecked());
    }

    void familyRulesFromCode() {
        // Node 0 has children 1, 2 and 3, and node 4 has child 5. TickNodeFamily applies the same
        // rules as a click: the third child ticks the parent.
        Choose(kSixNodes);  // 0 (1, 2, 3), 4 (5)
        CategoryTree& tree = window->Tree();
        tree.TickNodeFamily(1, true);
        tree.TickNodeFamily(2, true);
        QCOMPARE(Ticks(), std::string("011000"));
        tree.TickNodeFamily(3, true);
        QCOMPARE(Ticks(), std::string("111100"));
        // UpdateParentTick on a level-0 node changes nothing, since such a node has no parent.
        tree.UpdateParentTick(0, false);  // a level-0 node has no parent
        QCOMPARE(Ticks(), std::string("111100"));
        tree.TickNodeFamily(4, true);
        tree.TickNodeFamily(2, false);
        // Ticking 4 ticks 5, and unticking child 2 also unticks its parent 0, leaving 1, 3, 4 and
        // 5 ticked.
        QCOMPARE(Ticks(), std::string("010111"));
        QCOMPARE(tree.TickPattern(), std::string("010111"));
    }

    void expandAndCollapseButtons() {
        Choose(kGrouped);
        // Scrolling to the bottom and selecting the last node first makes the move back to node 0
        // and to the top visible below.
        view->scrollToBottom();
        window->Tree().SelectNode(8);
        Control<QToolButton>(window.get(), "spbExpand")->click();  // "-"
        for (int i : {0, 3, 5, 7}) QVERIFY(window->Tree().IsExpanded(i));
        // Expanding moves the selection to node 0 and the view back to its top, so the item at the
        // view's top-left is node 0.
        QCOMPARE(window->Tree().SelectedNode(), 0);
        QCOMPARE(view->itemAt(QPoint(5, 2)), Item(0));

        Control<QToolButton>(window.get(), "spbCollapse")->click();  // "+"
        for (int i : {0, 3, 5, 7}) QVERIFY(!window->Tree().IsExpanded(i));
        QCOMPARE(window->Tree().SelectedNode(), 0);

        // Not from a button, or on an empty tree: nothing happens.
        window->spbButtonClick();
        Choose(kAllCategories);
        // On an empty tree the button is enabled by force so that its click reaches the handler.
        // The node count must stay 0.
        Control<QToolButton>(window.get(), "spbExpand")->setEnabled(true);
        Control<QToolButton>(window.get(), "spbExpand")->click();
        QCOMPARE(window->Tree().NodeCount(), 0);
    }

private:
    // Picks a top-level entry as the user does.
    void Choose(int entry) {
        auto* list = Control<QComboBox>(window.get(), "cmbCtgr");
        list->setCurrentIndex(entry);
        // setCurrentIndex does not emit activated, which Qt reserves for user interaction, so the
        // test emits it itself to run the window's handler.
        emit list->activated(entry);
    }

    QTreeWidgetItem* Item(int node) {
        // QTreeWidgetItemIterator walks in pre-order and, by default, includes the children of
        // collapsed items, so the n-th step is node n.
        QTreeWidgetItemIterator it(view);
        for (int i = 0; i < node; ++i) ++it;
        return *it;
    }

    // Clicks a node's check box, expanding its parent first so it can be seen.
    void ClickBox(int node) {
        // A child under a collapsed parent has no visible rectangle, so its parent is expanded and
        // the item scrolled into view before measuring.
        QTreeWidgetItem* item = Item(node);
        if (item->parent()) item->parent()->setExpanded(true);
        view->scrollToItem(item);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualItemRect(item);
        option.features =
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text(0);
        option.font = view->font();
        // The style computes where the check indicator lies for an option that mirrors the row.
        // Clicking the centre of that rectangle toggles the tick instead of only selecting the
        // row.
        const QRect box =
            view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }

    std::string Ticks() const { return window->Tree().TickPattern(); }

    std::unique_ptr<ProgramFolderFixture> folder;
    std::unique_ptr<MainWindow> window;
    QTreeWidget* view = nullptr;
    QCheckBox* select_all = nullptr;
};

}  // namespace zelvo::test

QTEST_MAIN(zelvo::test::CategoryTreeTest)
#include "category_tree_test.moc"
