// zelvo-search: the window. One copy per user: a second start brings the
// running window to the front and ends at once with exit code 1. Exit code 0 after a normal run, 2
// when the category database is missing or unusable, 3 after an unexpected error.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/command_line.h"
#include "app/single_instance.h"
#include "app/taskbar_progress.h"
#include "app/terminal_texts.h"
#include "catalogue/database_seed.h"
#include "settings/exit_codes.h"
#include "settings/program_folder.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/qt_translations.h"

namespace {

// The window's progress on the launcher button, where the desktop offers one.
void ConnectTaskbar(zelvo::MainWindow& window) {
    if (!zelvo::InitializeTaskbarAPI()) return;
    QObject::connect(
        &window, &zelvo::MainWindow::taskbarProgressChanged, &window,
        [](quint64 completed, quint64 total) { zelvo::SetTaskbarProgressValue(completed, total); });
    QObject::connect(&window, &zelvo::MainWindow::taskbarProgressCleared, &window, [] {
        zelvo::SetTaskbarProgressState(zelvo::TaskBarProgressState::kNoProgress);
    });
}

// What a second start asks for: the window restored, on top and active.
void BringToFront(QWidget& window) {
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
    // Where the window manager refuses to hand over the focus, the taskbar
    // entry still asks for attention.
    QApplication::alert(&window);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered on the terminal, without a display and without the lock.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << zelvo::VersionLine("zelvo-search") << "\n";
            return zelvo::kExitOk;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << zelvo::Say(zelvo::Msg::kSearchDescription);
            return zelvo::kExitOk;
        }
    }
    // Before the application object, so that a second copy ends without
    // connecting to the display.
    zelvo::SetApplicationNameFromExecutable();
    zelvo::SingleInstanceLock lock;
    if (!lock.TryLock()) {
        zelvo::AskRunningInstanceToShow(lock);
        return zelvo::kExitAlreadyRunning;
    }

    int exit_code = 0;
    {
        QApplication app(argc, argv);
        // The title the taskbar shows is the window's, "ZELVO商品情報取得ソフト". No
        // application display name: the platform would append it to every
        // message box's title.
        QGuiApplication::setDesktopFileName(QStringLiteral("zelvo-search"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/zelvo-search.png")));
        QApplication::setFont(zelvo::MainWindow::DefaultFont());
        zelvo::InstallQtJapaneseTexts(app);

        try {
            zelvo::QtPrompter prompter;
            zelvo::MainWindow window(zelvo::ProgramFolder(zelvo::SeedCategoryDatabase), prompter);
            prompter.SetOwner(&window);
            QObject::connect(&window, &zelvo::MainWindow::endRequested, &app,
                             [](int code) { QCoreApplication::exit(code); });
            ConnectTaskbar(window);
            zelvo::ListenForShowRequests(
                lock, [&window] { BringToFront(window); }, &window);

            window.move(0, 0);
            window.show();
            exit_code = QApplication::exec();
        } catch (const std::exception& error) {
            // Shown, and the lock still released; the exit code says it failed.
            QMessageBox::critical(nullptr, QStringLiteral("Error"),
                                  QString::fromLocal8Bit(error.what()));
            exit_code = zelvo::kExitFailed;
        }
    }
    lock.Unlock();
    return exit_code;
}
