// The top-level list and the category tree's handlers.
#include <QToolButton>

#include "catalogue/category_database.h"
#include "catalogue/category_tree.h"
#include "ui/category_tree.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"

namespace zelvo {

void MainWindow::FillTopCategories() {
    ui->cmbCtgr->clear();
    if (!db_) return;
    for (const std::string& name : ReadTopCategoryNames(*db_)) {
        ui->cmbCtgr->addItem(QString::fromStdString(name));
    }
    if (ui->cmbCtgr->count() > 0) ui->cmbCtgr->setCurrentIndex(0);
}

void MainWindow::FillCategoryTree() {
    tree_->Clear();
    const int index = ui->cmbCtgr->currentIndex();
    // The first entry stands for all categories: no tree to choose from.
    const bool has_tree = index > 0;
    ui->chkItem->setEnabled(has_tree);
    ui->spbCollapse->setEnabled(has_tree);
    ui->spbExpand->setEnabled(has_tree);
    if (!has_tree || !db_) return;
    try {
        const std::optional<std::int64_t> code = zelvo::ReadTopCategoryCode(*db_, index);
        if (!code) return;
        tree_->Fill(BuildCategoryTree(ReadCategoryTreeRows(*db_, *code)));
    } catch (const DatabaseError& error) {
        tree_->Clear();
        ShowDatabaseError(error);
    }
}

// The window's general error handling for a statement that failed: its text,
// and the program goes on. A database that another program holds is only
// busy, and the user is told to try again.
void MainWindow::ShowDatabaseError(const DatabaseError& error) {
    const QString what = QString::fromUtf8(error.what());
    Inform(prompter_, error.busy() ? QString::fromUtf8(texts::kDatabaseBusy).arg(what) : what,
           QString::fromUtf8(texts::kErrorTitle));
}

void MainWindow::cmbCtgrClick() {
    FillCategoryTree();
    ui->chkItem->setChecked(false);
    if (tree_->NodeCount() > 0) {
        tree_->SelectNode(0);
        ui->TreeView->setFocus();
    }
}

void MainWindow::chkItemClick() {
    tree_->TickAll(ui->chkItem->isChecked());
}

void MainWindow::spbButtonClick() {
    const auto* button = qobject_cast<const QToolButton*>(sender());
    if (button == nullptr || tree_->NodeCount() == 0) return;
    // Tag 1 ("-") expands, Tag 2 ("+") collapses.
    tree_->ExpandAll(button->property("Tag").toInt() == 1);
    ui->TreeView->setFocus();
}

}  // namespace zelvo
