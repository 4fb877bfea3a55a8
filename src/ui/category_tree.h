// The category selection tree: the second- and third-level categories of one
// top-level category in a QTreeWidget with check boxes, and the tick rules
// that tie nodes, parents and the select-all box together.
//
// Nodes are addressed by index, their position in display order over both
// levels (each second-level node followed by its children). The index
// interface uses no Qt types, so the job launch can read the tree as it is.
// Everything here runs on the window's thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/category_tree.h"

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace zelvo {

class CategoryTree : public QObject {
    Q_OBJECT

public:
    // `select_all` is the window's chkItem; its own handler is the window's.
    CategoryTree(QTreeWidget* view, QCheckBox* select_all, QObject* parent = nullptr);

    // Removes every node.
    void Clear();
    // Replaces the nodes with `tree`: captions " " + name, every node
    // unticked and collapsed.
    void Fill(const std::vector<CategoryNode>& tree);

    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    // 0 for a second-level category, 1 for a third-level one.
    int NodeLevel(int node) const;
    // The index of a level-1 node's parent; -1 for a level-0 node.
    int NodeParent(int node) const;
    std::int64_t NodeCode(int node) const;
    std::string NodeCaption(int node) const;  // UTF-8, with its leading blank
    // The categories the tree was filled with; their display order is the
    // nodes' index order (see FlattenCategoryTree for the job's view).
    const std::vector<CategoryNode>& Categories() const { return categories_; }
    // The indices of every ticked node, in index order.
    std::vector<int> TickedNodes() const;

    // A node counts as ticked in any state but unticked.
    bool IsNodeTicked(int node) const;
    // Sets one node's tick and nothing else.
    void SetNodeTicked(int node, bool ticked);
    // Every node, both levels, without any propagation.
    void TickAll(bool ticked);

    // One level up: unticking a child unticks its parent; ticking one ticks
    // the parent only when all of the parent's children are then ticked.
    void UpdateParentTick(int node, bool ticked);
    // The node, its parent's tick (UpdateParentTick) and its direct children.
    void TickNodeFamily(int node, bool ticked);
    // Brings the select-all box in line with the nodes without running its
    // handler: unticked when any node is unticked, ticked when every level-1
    // node is ticked.
    void SyncSelectAll();

    // "1" per ticked node and "0" per other node, in index order.
    std::string TickPattern() const;

    // Expands or collapses every level-0 node with all below it, then
    // selects node 0 and scrolls it to the top. Does nothing on an empty tree.
    void ExpandAll(bool expand);
    void SetExpanded(int node, bool expanded);
    bool IsExpanded(int node) const;
    // Makes the node the current, selected one.
    void SelectNode(int node);
    // The current node's index, or -1.
    int SelectedNode() const;

private:
    // A tick changed by the user (mouse or space key): the family and
    // select-all rules follow. Changes made by this class are not user toggles.
    void NodeToggled(QTreeWidgetItem* item, int column);
    void SetItemTicked(QTreeWidgetItem* item, bool ticked);
    int IndexOf(const QTreeWidgetItem* item) const;

    QTreeWidget* view_;
    QCheckBox* select_all_;
    std::vector<QTreeWidgetItem*> nodes_;  // owned by view_, in index order
    std::vector<CategoryNode> categories_;
    bool setting_ticks_ = false;
};

}  // namespace zelvo
