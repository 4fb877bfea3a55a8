// The user's inputs in db/zlv.ini, section [Config]; every other key and
// section of the file is kept as it is.
#include <QFile>
#include <filesystem>

#include "settings/ini_file.h"
#include "text/cp932_text.h"
#include "ui/category_tree.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/window_texts.h"
#include "ui_main_window.h"

namespace zelvo {
namespace {

// The save dialog's file type last chosen: "shift-jis" or "utf-8".
constexpr std::string_view kCsvEncodingKey = "CsvEncoding";

constexpr std::string_view kCondition[] = {"Condition1", "Condition2", "Condition3", "Condition4",
                                           "Condition5"};

}  // namespace

void MainWindow::LoadSettings() {
    IniFile ini;
    if (!ini.Load(SettingsFile(program_folder_))) return;
    const auto text = [&ini](std::string_view key) {
        return QString::fromStdString(Cp932ToUtf8(ini.GetOr(kConfigSection, key, "")));
    };
    // Texts go in unchanged: no trimming on the way back.
    ui->txtWord->setText(text("Word"));
    ui->txtPriceMin->setText(text("PriceMin"));
    ui->txtPriceMax->setText(text("PriceMax"));
    ui->txtSeller->setText(text("Seller"));
    ui->txtDirPath->setText(text("ImageDir"));
    // An index outside the list leaves it with no selection.
    ui->cmbInfo->setCurrentIndex(ini.GetInt(kConfigSection, "Info", 0));
    ui->cmbOrder->setCurrentIndex(ini.GetInt(kConfigSection, "Order", 0));

    QCheckBox* const conditions[] = {ui->chkCondition1, ui->chkCondition2, ui->chkCondition3,
                                     ui->chkCondition4, ui->chkCondition5};
    for (size_t i = 0; i < std::size(kCondition); ++i) {
        conditions[i]->setChecked(ini.GetBool(kConfigSection, kCondition[i], false));
    }
    // Their handlers apply the enable rules to the loaded state.
    ui->chkSeller->setChecked(ini.GetBool(kConfigSection, "CheckSeller", false));
    ui->chkImgSave->setChecked(ini.GetBool(kConfigSection, "CheckImage", false));
    csv_encoding_ = CsvEncodingNamed(ini.GetOr(kConfigSection, kCsvEncodingKey, ""))
                        .value_or(CsvEncoding::kShiftJis);

    // The tick pattern belongs to the stored top-level category; with the
    // first entry (or none) the tree stays empty and the pattern is not read.
    const int category = ini.GetInt(kConfigSection, "Category", 0);
    if (category > 0) {
        ui->cmbCtgr->setCurrentIndex(category);
        FillCategoryTree();
        RestoreTreeTicks(ini.GetOr(kConfigSection, "TreeList", ""));
    }
}

// Ticks node i when character i of `pattern` is "1"; shows the ticked
// categories whose parent is not ticked by expanding the parent, and selects
// the first ticked node.
void MainWindow::RestoreTreeTicks(const std::string& pattern) {
    CategoryTree& tree = *tree_;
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
    if (!std::filesystem::is_directory(program_folder_ + "db", error)) return;
    const std::string path = SettingsFile(program_folder_);
    IniFile ini;
    ini.Load(path);

    const auto text = [&ini](std::string_view key, const QString& value) {
        ini.Set(kConfigSection, key, SettingsText(value.toStdString()));
    };
    const auto number = [&ini](std::string_view key, int value) {
        ini.Set(kConfigSection, key, std::to_string(value));
    };
    const auto flag = [&ini](std::string_view key, const QCheckBox* box) {
        ini.Set(kConfigSection, key, box->isChecked() ? "1" : "0");
    };
    text("Word", ui->txtWord->text());
    text("PriceMin", ui->txtPriceMin->text());
    text("PriceMax", ui->txtPriceMax->text());
    text("Seller", ui->txtSeller->text());
    text("ImageDir", ui->txtDirPath->text());
    number("Info", ui->cmbInfo->currentIndex());
    number("Order", ui->cmbOrder->currentIndex());
    number("Category", ui->cmbCtgr->currentIndex());
    const QCheckBox* const conditions[] = {ui->chkCondition1, ui->chkCondition2, ui->chkCondition3,
                                           ui->chkCondition4, ui->chkCondition5};
    for (size_t i = 0; i < std::size(kCondition); ++i) flag(kCondition[i], conditions[i]);
    flag("CheckSeller", ui->chkSeller);
    flag("CheckImage", ui->chkImgSave);
    ini.Set(kConfigSection, "TreeList", tree_->TickPattern());
    ini.Set(kConfigSection, kCsvEncodingKey, CsvEncodingName(csv_encoding_));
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
