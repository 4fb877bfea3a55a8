// The user's inputs in db/zlv.ini, section [Config]; every other key and
// section of the file is kept as it is.
#include <QFile>
#include <filesystem>

#include "platform/paths.h"
#include "settings/ini_file.h"
#include "text/cp932_text.h"
#include "ui/category_tree.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"

namespace zelvo {

void MainWindow::LoadSettings() {
    IniFile ini;
    if (!ini.Load(SettingsFile(program_folder_))) return;
    const JobInputs in = GetConfig(ini);
    // Texts go in unchanged: no trimming on the way back.
    ui->txtWord->setText(QString::fromStdString(in.Word));
    ui->txtPriceMin->setText(QString::fromStdString(in.PriceMin));
    ui->txtPriceMax->setText(QString::fromStdString(in.PriceMax));
    ui->txtSeller->setText(QString::fromStdString(in.Seller));
    ui->txtDirPath->setText(QString::fromStdString(in.ImageDir));
    // An index outside the list leaves it with no selection.
    ui->cmbInfo->setCurrentIndex(in.Info);
    ui->cmbOrder->setCurrentIndex(in.Order);

    ShowConditions(in);
    // Their handlers apply the enable rules to the loaded state.
    ui->chkSeller->setChecked(in.CheckSeller);
    ui->chkImgSave->setChecked(in.CheckImage);
    csv_encoding_ = in.Encoding;

    // The ticks belong to the stored top-level category; with the first
    // entry (or none) the tree stays empty and the ticks are not read.
    if (in.Category > 0) {
        ui->cmbCtgr->setCurrentIndex(in.Category);
        FillCategoryTree();
        RestoreTreeTicks(in.CategoryList);
    }
}

void MainWindow::ShowConditions(const JobInputs& in) {
    ui->chkCondition1->setChecked(in.Condition1);
    ui->chkCondition2->setChecked(in.Condition2);
    ui->chkCondition3->setChecked(in.Condition3);
    ui->chkCondition4->setChecked(in.Condition4);
    ui->chkCondition5->setChecked(in.Condition5);
}

// Ticks the nodes of `ticked` (indices outside the tree are left out); shows
// the ticked categories whose parent is not ticked by expanding the parent,
// and selects the first ticked node. Every node ticked: "all" is ticked.
void MainWindow::RestoreTreeTicks(const std::vector<int>& ticked) {
    CategoryTree& tree = *tree_;
    std::string pattern(static_cast<size_t>(tree.NodeCount()), '0');
    for (const int index : ticked) {
        if (index >= 0 && index < tree.NodeCount()) pattern[static_cast<size_t>(index)] = '1';
    }
    int select = 0;
    if (!pattern.empty()) {
        bool some_unticked = false;
        for (int i = 0; i < tree.NodeCount(); ++i) {
            if (static_cast<size_t>(i) < pattern.size() && pattern[i] == '1') {
                tree.SetNodeTicked(i, true);
            } else {
                some_unticked = true;
            }
        }
        if (some_unticked) {
            select = -1;
            for (int i = 0; i < tree.NodeCount(); ++i) {
                if (!tree.IsNodeTicked(i)) continue;
                if (select < 0) select = i;
                const int parent = tree.NodeParent(i);
                if (parent >= 0 && !tree.IsNodeTicked(parent)) tree.SetExpanded(parent, true);
            }
            if (select < 0) select = 0;
        } else {
            ui->chkItem->setChecked(true);  // its handler ticks every node again
        }
    }
    if (tree.NodeCount() > 0) tree.SelectNode(select);
}

void MainWindow::SaveSettings() {
    // No db folder, no settings: nothing is created elsewhere.
    std::error_code error;
    if (!std::filesystem::is_directory(platform::PathFromUtf8(program_folder_ + "db"), error))
        return;
    const std::string path = SettingsFile(program_folder_);
    IniFile ini;
    ini.Load(path);

    JobInputs in = InputsFromControls();
    in.Encoding = csv_encoding_;
    PutConfig(ini, in);
    // The window closes after this: a file that cannot be written is said,
    // so that the user knows the inputs will not come back.
    std::string reason;
    if (!ini.Save(path, &reason)) {
        Inform(prompter_,
               QString::fromUtf8(texts::kSettingsNotSaved)
                   .arg(QFile::decodeName(path.c_str()), QString::fromStdString(reason)),
               QString::fromUtf8(texts::kErrorTitle));
    }
}

}  // namespace zelvo
