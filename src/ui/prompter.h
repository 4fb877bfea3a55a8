// Every message box and chooser the window opens goes through a Prompter, so
// that the window's questions can be answered without a screen.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zelvo {

enum class PromptButtons { kOk, kYesNo };
enum class PromptIcon { kNone, kInformation, kQuestion };
enum class PromptAnswer { kOk, kYes, kNo };

struct Prompt {
    QString text;
    QString title;
    PromptButtons buttons = PromptButtons::kOk;
    PromptIcon icon = PromptIcon::kInformation;
    PromptAnswer default_answer = PromptAnswer::kOk;
};

// A file name to save under, asked for with the dialog's title, its file
// types ("CSVファイル (*.csv)" ...), the one shown first and a proposed name.
struct SaveFileRequest {
    QString title;
    QStringList filters;
    int filter = 0;
    QString file_name;
};

// The file chosen, and the position of the file type it was chosen under.
struct ChosenFile {
    QString path;
    int filter = 0;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // Shows a modal box, kept on top of other windows, and returns the
    // button pressed (kNo when a question is dismissed).
    virtual PromptAnswer Ask(const Prompt& prompt) = 0;

    // Lets the user pick an existing folder; nullopt when cancelled.
    virtual std::optional<QString> ChooseFolder(const QString& title) = 0;

    // Lets the user name a file to save; asks before an existing file is
    // chosen. Returns the full path, or nullopt when cancelled.
    virtual std::optional<ChosenFile> ChooseSaveFile(const SaveFileRequest& request) = 0;
};

// A statement: OK button and the information icon.
void Inform(Prompter& prompter, const QString& text, const QString& title);
// A question: Yes and No with the question icon. Returns true on Yes.
bool Confirm(Prompter& prompter, const QString& text, const QString& title,
             PromptAnswer default_answer = PromptAnswer::kYes);

// The real boxes and dialogs, owned by `owner` (may be null).
class QtPrompter final : public Prompter {
public:
    explicit QtPrompter(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }

    PromptAnswer Ask(const Prompt& prompt) override;
    std::optional<QString> ChooseFolder(const QString& title) override;
    std::optional<ChosenFile> ChooseSaveFile(const SaveFileRequest& request) override;

private:
    QWidget* owner_;
};

}  // namespace zelvo
