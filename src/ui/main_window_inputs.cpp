// Enable rules (also of the running state), the busy cursor, the clear button, the image folder
// choice and the keyword's double-click.
#include <QApplication>
#include <QDir>

#include "ui/category_tree.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"

namespace zelvo {

// Builds the user's home folder with the platform's separators and a trailing separator, so on
// Windows "C:/Users/me" becomes "C:\Users\me\".
QString MainWindow::DefaultImageFolder() {
    QString home = QDir::toNativeSeparators(QDir::homePath());
    if (!home.endsWith(QDir::separator())) home += QDir::separator();
    return home;
}

void MainWindow::chkSellerClick() {
    // The filters of grp01 and the tree stay enabled: a seller job ignores them.
    const bool on = ui->chkSeller->isChecked();
    // Only the seller's own label, fields and list follow the box; ticking it enables all four,
    // unticking disables them.
    QWidget* const seller_controls[] = {ui->lblSeller, ui->lblInfo, ui->txtSeller, ui->cmbInfo};
    for (QWidget* widget : seller_controls) widget->setEnabled(on);
}

void MainWindow::chkImgSaveClick() {
    const bool on = ui->chkImgSave->isChecked();
    ui->btnDirPath->setEnabled(on);
    ui->txtDirPath->setEnabled(on);
}

// Some controls listed here are not re-enabled by EnableInputs' list: the seller and image-folder
// controls are restored there only through their boxes' rules.
void MainWindow::DisableInputs() {
    ui->btnAction->setEnabled(false);
    ui->btnClear->setEnabled(false);
    QWidget* const inputs[] = {
        ui->btnDirPath,    ui->lblWord,       ui->lblPrice,      ui->lblPriceBar,
        ui->lblOrder,      ui->lblCtgr,       ui->lblSeller,     ui->lblInfo,
        ui->txtWord,       ui->txtPriceMin,   ui->txtPriceMax,   ui->txtSeller,
        ui->txtDirPath,    ui->cmbOrder,      ui->cmbCtgr,       ui->cmbInfo,
        ui->chkCondition1, ui->chkCondition2, ui->chkCondition3, ui->chkCondition4,
        ui->chkCondition5, ui->chkSeller,     ui->chkImgSave,    ui->chkItem,
        ui->TreeView,      ui->spbCollapse,   ui->spbExpand};
    for (QWidget* input : inputs) input->setEnabled(false);
    // Hides any hint already showing and keeps new hints from appearing while work runs.
    SetHintsEnabled(false);
}

void MainWindow::EnableInputs() {
    ui->btnAction->setEnabled(true);
    ui->btnClear->setEnabled(true);
    QWidget* const inputs[] = {ui->lblWord,       ui->lblPrice,      ui->lblPriceBar,
                               ui->lblOrder,      ui->lblCtgr,       ui->txtWord,
                               ui->txtPriceMin,   ui->txtPriceMax,   ui->cmbOrder,
                               ui->cmbCtgr,       ui->chkCondition1, ui->chkCondition2,
                               ui->chkCondition3, ui->chkCondition4, ui->chkCondition5,
                               ui->chkSeller,     ui->chkImgSave,    ui->TreeView};
    for (QWidget* input : inputs) input->setEnabled(true);
    // The tree's own rule: nothing to select or fold with all categories.
    const bool has_tree = ui->cmbCtgr->currentIndex() > 0;
    for (QWidget* tree_control :
         {static_cast<QWidget*>(ui->chkItem), static_cast<QWidget*>(ui->spbCollapse),
          static_cast<QWidget*>(ui->spbExpand)}) {
        tree_control->setEnabled(has_tree);
    }
    SetHintsEnabled(true);
    // These calls must come after the blanket enable above: they set the seller and folder
    // controls from their boxes, so an unticked box leaves them disabled.
    chkSellerClick();
    chkImgSaveClick();
}

void MainWindow::SetBusyCursor(bool busy) {
    // Qt stacks override cursors, so the guard keeps each set paired with one restore; a repeated
    // busy call would otherwise leave a cursor that one restore cannot remove.
    if (busy == busy_cursor_) return;
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
    busy_cursor_ = busy;
}

void MainWindow::btnClearClick() {
    if (!Confirm(prompter_, QString::fromUtf8(texts::kClearQuestion),
                 QString::fromUtf8(texts::kClearTitle))) {
        return;
    }
    ui->lblStatus->setPalette(QPalette());  // back to the inherited text colour
    ui->lblStatus->clear();
    ui->lblStatus->setToolTip({});

    ui->txtWord->clear();
    ui->txtPriceMin->clear();
    ui->txtPriceMax->clear();
    ui->txtSeller->clear();
    // The folder field goes back to the home folder, not to empty.
    ui->txtDirPath->setText(DefaultImageFolder());

    ui->lblSeller->setEnabled(false);
    ui->lblInfo->setEnabled(false);
    ui->cmbInfo->setEnabled(false);
    ui->cmbOrder->setCurrentIndex(0);

    // Their handlers untick the nodes and apply the enable rules.
    for (QCheckBox* box :
         {ui->chkCondition1, ui->chkCondition2, ui->chkCondition3, ui->chkCondition4,
          ui->chkCondition5, ui->chkItem, ui->chkSeller, ui->chkImgSave}) {
        box->setChecked(false);
    }
    // The tree is rebuilt only when the category actually changes back to all categories.
    if (ui->cmbCtgr->currentIndex() != 0) {
        ui->cmbCtgr->setCurrentIndex(0);
        FillCategoryTree();
    }
    ui->txtWord->setFocus();
}

void MainWindow::btnDirPathClick() {
    const std::optional<QString> folder =
        prompter_.ChooseFolder(QString::fromUtf8(texts::kImageFolderTitle));
    // A cancelled or empty choice leaves the field as it was.
    if (!folder || folder->isEmpty()) return;
    QString path = QDir::toNativeSeparators(*folder);
    // As in DefaultImageFolder, the path always ends in a separator, so on Windows "D:/pics" is
    // shown as "D:\pics\".
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    ui->txtDirPath->setText(path);
}

void MainWindow::txtWordDblClick() {
    ui->txtWord->selectAll();
}

}  // namespace zelvo
