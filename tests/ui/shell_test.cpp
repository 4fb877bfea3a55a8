// zelvo-search's shell: the single-instance lock (in this process and with
// the program itself) and the launcher progress messages.
#include <signal.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/single_instance.h"
#include "app/taskbar_progress.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#if !defined(ZELVO_SEARCH) || !defined(ZELVO_SHIPPED_CATEGORY_DB)
#error "zelvo-search and the shipped database must be given"
#endif

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

// The first line of the lock file: its owner's process id.
std::string LockOwner(const std::string& path) {
    const std::string text = ReadFileBytes(path);
    return text.substr(0, text.find('\n'));
}

// Until `done` holds or the time is up; returns `done`'s last answer.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        QTest::qWait(20);
    }
    return true;
}

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetApplicationNameFromExecutable(); }

    void oneHolderAtATime() {
        TempDir dir;
        const QString folder = QString::fromStdString(dir.path().string());
        SingleInstanceLock first(kSingleInstanceName, folder);
        SingleInstanceLock second(kSingleInstanceName, folder);
        QCOMPARE(first.FilePath(), folder + "/Zelvo_Search");
        QVERIFY(first.TryLock());
        QVERIFY(!second.TryLock());
        first.Unlock();
        QVERIFY(second.TryLock());
    }

    void theLockOfAnEndedProcessIsTakenOver() {
        TempDir dir;
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        // A process id that no running process has.
        WriteFileBytes(dir.File("Zelvo_Search"),
                       "2147483646\n" + QCoreApplication::applicationName().toStdString() + "\n" +
                           host + "\n");
        SingleInstanceLock lock(kSingleInstanceName, QString::fromStdString(dir.path().string()));
        QVERIFY(lock.TryLock());
        QCOMPARE(LockOwner(dir.File("Zelvo_Search")), std::to_string(getpid()));
    }

    // A knock on the lock holder's socket reaches it, once per knock; with
    // nobody listening, the knock says so.
    void aKnockReachesTheLockHolder() {
        TempDir dir;
        SingleInstanceLock lock(kSingleInstanceName, QString::fromStdString(dir.path().string()));
        QVERIFY(lock.TryLock());
        QVERIFY(!AskRunningInstanceToShow(lock));
        int shown = 0;
        QObject owner;
        QVERIFY(ListenForShowRequests(
                    lock, [&shown] { ++shown; }, &owner) != nullptr);
        for (int knock = 1; knock <= 2; ++knock) {
            std::atomic<int> answered{-1};
            std::thread second([&] { answered = AskRunningInstanceToShow(lock) ? 1 : 0; });
            QVERIFY(WaitUntil([&] { return answered >= 0; }));
            second.join();
            QCOMPARE(answered.load(), 1);
            QCOMPARE(shown, knock);
        }
    }

    // A second zelvo-search ends at once with 1 and says nothing while the
    // first runs (it has knocked on the first's socket); once the first has ended (killed: its lock
    // stays behind), a new one starts and takes the lock.
    void aSecondCopyEndsWhileTheFirstRuns() {
        TempDir dir;
        namespace fs = std::filesystem;
        fs::create_directories(dir.path() / "app" / "db");
        fs::copy_file(ZELVO_SEARCH, dir.path() / "app" / "zelvo-search");
        fs::copy_file(ZELVO_SHIPPED_CATEGORY_DB, dir.path() / "app" / "db" / "zlv_data.db");
        fs::create_directories(dir.path() / "run");
        fs::permissions(dir.path() / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string program = dir.File("app/zelvo-search");
        const std::string lock = dir.File("run/Zelvo_Search");

        ChildProcess first({program}, {dir.File("first.out"), dir.File("first.err")});
        QVERIFY(first.started());
        QVERIFY(WaitUntil([&] { return !LockOwner(lock).empty() || first.Ended(); }));
        QVERIFY2(!first.Ended(), ReadFileBytes(dir.File("first.err")).c_str());
        const std::string first_owner = LockOwner(lock);

        {
            ChildProcess second({program}, {dir.File("second.out"), dir.File("second.err")});
            QCOMPARE(second.Wait(20s), std::optional<int>(1));
            QCOMPARE(ReadFileBytes(dir.File("second.out")), std::string());
            QCOMPARE(ReadFileBytes(dir.File("second.err")), std::string());
        }
        QVERIFY(!first.Ended());
        QCOMPARE(LockOwner(lock), first_owner);
        // The first copy listens for a knock soon after it has taken the lock.
        QVERIFY(WaitUntil([&] { return fs::exists(lock + ".socket"); }));

        first.Signal(SIGTERM);
        QVERIFY(first.Wait(20s).has_value());
        ChildProcess third({program}, {dir.File("third.out"), dir.File("third.err")});
        QVERIFY(WaitUntil([&] { return LockOwner(lock) != first_owner || third.Ended(); }));
        QVERIFY2(!third.Ended(), ReadFileBytes(dir.File("third.err")).c_str());
        third.Signal(SIGTERM);
        QVERIFY(third.Wait(20s).has_value());
    }

    void launcherUpdateNamesTheEntryAndItsProperties() {
        const QDBusMessage message =
            LauncherEntryUpdate({{"progress", 0.25}, {"progress-visible", true}});
        QCOMPARE(message.type(), QDBusMessage::SignalMessage);
        QVERIFY(message.path().startsWith("/com/canonical/unity/launcherentry/"));
        QCOMPARE(message.interface(), QString("com.canonical.Unity.LauncherEntry"));
        QCOMPARE(message.member(), QString("Update"));
        QCOMPARE(message.arguments().size(), 2);
        QCOMPARE(message.arguments()[0].toString(), QString("application://zelvo-search.desktop"));
        const QVariantMap properties = message.arguments()[1].toMap();
        QCOMPARE(properties.value("progress").toDouble(), 0.25);
        QCOMPARE(properties.value("progress-visible").toBool(), true);
    }

    // Run once with no session bus and once under a private one (see CMake).
    void taskbarOperationsNeedASessionBus() {
        const bool bus = qEnvironmentVariableIsSet("ZELVO_TEST_SESSION_BUS");
        QCOMPARE(InitializeTaskbarAPI(), bus);
        QCOMPARE(SetTaskbarProgressValue(1, 3), bus);
        QCOMPARE(SetTaskbarProgressState(TaskBarProgressState::kNoProgress), bus);
        QCOMPARE(SetTaskbarOverlayIcon(QIcon(), "x"), false);  // no overlay on a launcher
    }
};

}  // namespace zelvo::test

QTEST_GUILESS_MAIN(zelvo::test::ShellTest)
#include "shell_test.moc"
