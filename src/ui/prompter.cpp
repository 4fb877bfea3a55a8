/*
 * Implements the prompt helpers and the Qt-backed Prompter. Inform and Confirm only build a Prompt
 * and hand it to whichever Prompter they are given, so the calling code depends on the interface
 * alone. QtPrompter turns each Prompt into a QMessageBox and each chooser request into a
 * non-native QFileDialog, all parented to owner_. Ask maps the icon through BoxIcon, runs the box
 * modally and turns the pressed standard button back into a PromptAnswer. The two choosers return
 * nullopt when the dialog is cancelled or yields an empty selection.
 */
#include "ui/prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QToolButton>
#include <algorithm>

namespace zelvo {

void Inform(Prompter& prompter, const QString& text, const QString& title) {
    prompter.Ask({text, title, PromptButtons::kOk, PromptIcon::kInformation, PromptAnswer::kOk});
}

bool Confirm(Prompter& prompter, const QString& text, const QString& title,
             PromptAnswer default_answer) {
    // True only for kYes; a question closed with Escape comes back from Ask as kNo, so it counts
    // as a refusal.
    return prompter.Ask({text, title, PromptButtons::kYesNo, PromptIcon::kQuestion,
                         default_answer}) == PromptAnswer::kYes;
}

namespace {

// kNone, and any value the switch does not list, ends in NoIcon.
QMessageBox::Icon BoxIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::kInformation:
            return QMessageBox::Information;
        case PromptIcon::kQuestion:
            return QMessageBox::Question;
        case PromptIcon::kNone:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

PromptAnswer QtPrompter::Ask(const Prompt& prompt) {
    QMessageBox box(BoxIcon(prompt.icon), prompt.title, prompt.text, QMessageBox::NoButton, owner_);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (prompt.buttons == PromptButtons::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Only kNo makes No the default button; kYes or kOk makes it Yes.
        box.setDefaultButton(prompt.default_answer == PromptAnswer::kNo ? QMessageBox::No
                                                                        : QMessageBox::Yes);
        // Escape or closing the box presses No, which is why a dismissed question reads as kNo.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int pressed = box.exec();
    // An OK box answers kOk whatever exec returned, even when it was closed without pressing OK.
    if (prompt.buttons == PromptButtons::kOk) return PromptAnswer::kOk;
    return pressed == QMessageBox::Yes ? PromptAnswer::kYes : PromptAnswer::kNo;
}

std::optional<QString> QtPrompter::ChooseFolder(const QString& title) {
    // Qt's own dialog, so that its new-folder button can be taken away.
    QFileDialog dialog(owner_, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // findChild gives null when the dialog has no child of that name, and then nothing is hidden.
    if (auto* make_folder = dialog.findChild<QToolButton*>("newFolderButton")) {
        make_folder->hide();
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return chosen.front();
}

std::optional<ChosenFile> QtPrompter::ChooseSaveFile(const SaveFileRequest& request) {
    QFileDialog dialog(owner_, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(request.filters);
    // An index outside the list is ignored and the dialog keeps its own initial filter.
    if (request.filter >= 0 && request.filter < request.filters.size()) {
        dialog.selectNameFilter(request.filters[request.filter]);
    }
    // A name typed without an extension gets ".csv" before the dialog checks
    // whether it would replace a file, so the question is about the real file.
    dialog.setDefaultSuffix("csv");
    dialog.selectFile(request.file_name);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    // indexOf gives -1 for a filter not in the list, and std::max clamps that to 0. Example:
    // filters {A, B} with B chosen gives 1.
    return ChosenFile{chosen.front(),
                      std::max<int>(0, request.filters.indexOf(dialog.selectedNameFilter()))};
}

}  // namespace zelvo
