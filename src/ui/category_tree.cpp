/*
 * Shows a two-level category list as a checkable QTreeWidget and reads and sets it by index. Fill
 * creates one item per category, parent before children, and stores in each item its category code
 * and its position in nodes_, so that IndexOf maps an item back to its index without a search.
 * Every tick this class sets runs with setting_ticks_ raised, so NodeToggled ignores it. Only a
 * user's change to column 0 applies the family rule and then the select-all rule.
 */
#include "ui/category_tree.h"

#include <QCheckBox>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>


namespace zelvo {
namespace {

// The code is stored as qlonglong so that 64-bit codes survive the QVariant; the index role holds
// the item's position in nodes_.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;

// Suspends painting while many nodes change at once.
class UpdatesSuspended {
public:
    // Painting comes back on in the destructor, whatever it was before.
    explicit UpdatesSuspended(QWidget* widget) : widget_(widget) {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { widget_->setUpdatesEnabled(true); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* widget_;
};

}  // namespace

CategoryTree::CategoryTree(QTreeWidget* view, QCheckBox* select_all, QObject* parent)
    : QObject(parent), view_(view), select_all_(select_all) {
    connect(view_, &QTreeWidget::itemChanged, this, &CategoryTree::NodeToggled);
}

void CategoryTree::Clear() {
    const QScopedValueRollback guard(setting_ticks_, true);
    nodes_.clear();
    categories_.clear();
    view_->clear();
}

void CategoryTree::Fill(const std::vector<CategoryNode>& tree) {
    // Clear empties categories_, so the copy of `tree` has to follow it.
    Clear();
    categories_ = tree;
    const QScopedValueRollback guard(setting_ticks_, true);
    const UpdatesSuspended suspended(view_);
    const auto add = [this](QTreeWidgetItem* item, const CategoryNode& category) {
        item->setText(0, QString::fromStdString(" " + category.name));
        item->setData(0, kCodeRole, QVariant::fromValue<qlonglong>(category.code));
        // The index is read before push_back, so it equals the item's own position. A second-level
        // node with two children gets 0, its children 1 and 2, and the next second-level node 3.
        item->setData(0, kIndexRole, static_cast<int>(nodes_.size()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        nodes_.push_back(item);
    };
    for (const CategoryNode& second : tree) {
        auto* parent = new QTreeWidgetItem(view_);
        add(parent, second);
        // Only two levels are built; children of a third-level category get no nodes.
        for (const CategoryNode& third : second.children) add(new QTreeWidgetItem(parent), third);
    }
}

int CategoryTree::NodeLevel(int node) const {
    return nodes_.at(node)->parent() ? 1 : 0;
}

int CategoryTree::NodeParent(int node) const {
    const QTreeWidgetItem* parent = nodes_.at(node)->parent();
    return parent ? IndexOf(parent) : -1;
}

std::int64_t CategoryTree::NodeCode(int node) const {
    return nodes_.at(node)->data(0, kCodeRole).toLongLong();
}

std::string CategoryTree::NodeCaption(int node) const {
    return nodes_.at(node)->text(0).toStdString();
}

std::vector<int> CategoryTree::TickedNodes() const {
    std::vector<int> ticked;
    for (int i = 0; i < NodeCount(); ++i) {
        if (IsNodeTicked(i)) ticked.push_back(i);
    }
    return ticked;
}

bool CategoryTree::IsNodeTicked(int node) const {
    return nodes_.at(node)->checkState(0) != Qt::Unchecked;
}

void CategoryTree::SetNodeTicked(int node, bool ticked) {
    SetItemTicked(nodes_.at(node), ticked);
}

// QScopedValueRollback restores the previous value, so nested calls leave the flag raised until
// the outermost one returns.
void CategoryTree::SetItemTicked(QTreeWidgetItem* item, bool ticked) {
    const QScopedValueRollback guard(setting_ticks_, true);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void CategoryTree::TickAll(bool ticked) {
    for (QTreeWidgetItem* item : nodes_) SetItemTicked(item, ticked);
}

// A partially checked child counts as ticked, because only Qt::Unchecked stops the parent from
// being ticked.
void CategoryTree::UpdateParentTick(int node, bool ticked) {
    QTreeWidgetItem* parent = nodes_.at(node)->parent();
    if (parent == nullptr) return;
    if (!ticked) {
        SetItemTicked(parent, false);
        return;
    }
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->checkState(0) == Qt::Unchecked) return;
    }
    SetItemTicked(parent, true);
}

// For a level-0 node UpdateParentTick returns at once; for a level-1 node the node is ticked
// first, so the sibling check already sees its new state.
void CategoryTree::TickNodeFamily(int node, bool ticked) {
    QTreeWidgetItem* item = nodes_.at(node);
    SetItemTicked(item, ticked);
    UpdateParentTick(node, ticked);
    for (int i = 0; i < item->childCount(); ++i) SetItemTicked(item->child(i), ticked);
}

void CategoryTree::SyncSelectAll() {
    const auto unticked = [](const QTreeWidgetItem* item) {
        return item->checkState(0) == Qt::Unchecked;
    };
    // Blocking the box's signals keeps its toggled handler from running on these changes.
    const QSignalBlocker quiet(select_all_);
    if (select_all_->isChecked()) {
        if (std::any_of(nodes_.begin(), nodes_.end(), unticked)) select_all_->setChecked(false);
        return;
    }
    // Level-0 nodes are not looked at in this direction.
    const bool all_children_ticked =
        std::none_of(nodes_.begin(), nodes_.end(), [&unticked](const QTreeWidgetItem* item) {
            return item->parent() != nullptr && unticked(item);
        });
    if (all_children_ticked) select_all_->setChecked(true);
}

std::string CategoryTree::TickPattern() const {
    std::string pattern;
    pattern.reserve(nodes_.size());
    // Three nodes with only node 0 ticked give "100".
    for (int i = 0; i < NodeCount(); ++i) pattern.push_back(IsNodeTicked(i) ? '1' : '0');
    return pattern;
}

void CategoryTree::ExpandAll(bool expand) {
    if (nodes_.empty()) return;
    {
        const UpdatesSuspended suspended(view_);
        for (QTreeWidgetItem* item : nodes_) item->setExpanded(expand);
    }
    // Selecting node 0 and scrolling it to the top follow only after painting is back on.
    SelectNode(0);
    view_->scrollToItem(nodes_.front(), QAbstractItemView::PositionAtTop);
}

void CategoryTree::SetExpanded(int node, bool expanded) {
    nodes_.at(node)->setExpanded(expanded);
}

bool CategoryTree::IsExpanded(int node) const {
    return nodes_.at(node)->isExpanded();
}

void CategoryTree::SelectNode(int node) {
    view_->setCurrentItem(nodes_.at(node));
}

int CategoryTree::SelectedNode() const {
    const QTreeWidgetItem* current = view_->currentItem();
    return current ? IndexOf(current) : -1;
}

void CategoryTree::NodeToggled(QTreeWidgetItem* item, int column) {
    // Ticks set by this class and changes to other columns never propagate.
    if (setting_ticks_ || column != 0) return;
    const int node = IndexOf(item);
    if (node < 0) return;
    // By the time itemChanged arrives, Qt has already applied the user's new state, so the family
    // takes that state.
    TickNodeFamily(node, IsNodeTicked(node));
    SyncSelectAll();
}

int CategoryTree::IndexOf(const QTreeWidgetItem* item) const {
    const QVariant index = item->data(0, kIndexRole);
    // An item without the index role gives -1, and callers then skip it.
    return index.isValid() ? index.toInt() : -1;
}

}  // namespace zelvo
