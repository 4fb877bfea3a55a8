// Shared pieces of the window tests: a Prompter that records and answers,
// a temporary program folder with a fresh copy of a small category database,
// and lookup of controls by object name.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_fixture.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/prompter.h"

namespace zelvo::test {

class RecordingPrompter : public Prompter {
public:
    PromptAnswer Ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        if (answers.empty()) return prompt.default_answer;
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<QString> ChooseFolder(const QString& title) override {
        folder_titles.push_back(title);
        if (folders.empty()) return std::nullopt;
        const QString folder = folders.front();
        folders.pop_front();
        if (folder.isNull()) return std::nullopt;
        return folder;
    }

    std::optional<ChosenFile> ChooseSaveFile(const SaveFileRequest& request) override {
        save_requests.push_back(request);
        if (save_files.empty()) return std::nullopt;
        const QString file = save_files.front();
        save_files.pop_front();
        if (file.isNull()) return std::nullopt;
        return ChosenFile{file, save_filter};
    }

    std::vector<Prompt> prompts;
    std::deque<PromptAnswer> answers;  // then the default button
    std::vector<QString> folder_titles;
    std::deque<QString> folders;  // a null QString, and then every further choice: cancel
    std::vector<SaveFileRequest> save_requests;
    std::deque<QString> save_files;  // as folders
    int save_filter = 0;             // the file type every file is chosen under
};

// Top-level list positions of the fixture catalogue.
inline constexpr int kAllCategories = 0;
inline constexpr int kGrouped = 1;   // grouping of adjacent rows, a placeholder child
inline constexpr int kSmall = 2;     // two families: 3 and 2 nodes
inline constexpr int kSixNodes = 3;  // a family of four and one of two
inline constexpr int kEmpty = 4;     // a top-level category without rows

inline CategoryCatalogue WindowCatalogue() {
    return {
        {{1, 0, "全カテゴリ"},
         {2, 1001, "レディース"},
         {3, 1002, "メンズ"},
         {4, 1003, "ベビー・キッズ"},
         {5, 1004, "空の分類"}},
        {{1001, 100101, "トップス"},
         {1001, 100102, "ボトムス"},
         {1001, 100103, "浴衣"},
         {1002, 100201, "パンツ"},
         {1002, 100202, "バッグ"},
         {1003, 100301, "ベビー服"},
         {1003, 100302, "おもちゃ"}},
        {// "トップス" comes back after "ボトムス": a second node of that name.
         {1001, 100101, 10010101, "Tシャツ"},
         {1001, 100101, 10010102, "シャツ"},
         {1001, 100102, 10010201, "スカート"},
         {1001, 100101, 10010103, "ニット"},
         {1001, 100103, 100103, "浴衣"},  // placeholder: no third level of its own
         {1002, 100201, 10020101, "デニム"},
         {1002, 100201, 10020102, "チノ"},
         {1002, 100202, 10020201, "リュック"},
         {1003, 100301, 10030101, "ロンパース"},
         {1003, 100301, 10030102, "アウター"},
         {1003, 100301, 10030103, "肌着"},
         {1003, 100302, 10030201, "知育"}},
    };
}

// A program folder with db/ and, unless told otherwise, db/zlv_data.db.
class ProgramFolderFixture {
public:
    enum class Database { kFixture, kMissing, kNotADatabase };

    explicit ProgramFolderFixture(Database database = Database::kFixture) {
        std::filesystem::create_directories(dir.path() / "db");
        switch (database) {
            case Database::kFixture: {
                SqliteDb db = CreateCategoryDatabase(DatabasePath());
                StoreCatalogue(db, WindowCatalogue());
                break;
            }
            case Database::kNotADatabase:
                WriteFileBytes(DatabasePath(), "this is not a database\n");
                break;
            case Database::kMissing:
                break;
        }
    }

    std::string Folder() const { return dir.path().string() + "/"; }
    std::string DatabasePath() const { return dir.File("db/zlv_data.db"); }
    std::string SettingsPath() const { return dir.File("db/zlv.ini"); }
    bool SettingsExist() const { return std::filesystem::exists(SettingsPath()); }

    // A window on this folder. Shown, it has run its start check.
    std::unique_ptr<MainWindow> Open(bool show = true) {
        auto window = std::make_unique<MainWindow>(Folder(), prompter);
        if (show) {
            window->show();
            QCoreApplication::processEvents();
        }
        return window;
    }

    TempDir dir;
    RecordingPrompter prompter;
};

// The control of `window` with this object name and kind; a missing one ends
// the test program, as nothing after it could run.
template <typename T = QWidget>
T* Control(QWidget* window, const char* name) {
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s of the expected kind", name);
    return control;
}

// Every form control that has a name, with its enabled state.
inline std::map<QString, bool> EnabledStates(QWidget* window) {
    std::map<QString, bool> states;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith("qt_")) continue;
        states[name] = widget->isEnabled();
    }
    return states;
}

}  // namespace zelvo::test
