// One copy of zelvo-search per user: a lock file in the user's runtime
// folder, held for the life of the process.
#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QObject;

namespace zelvo {

// The lock's name, as the program has always called it.
inline constexpr char kSingleInstanceName[] = "Zelvo_Search";

class SingleInstanceLock {
public:
    // The lock file `name` in `folder`; an empty folder means the user's
    // runtime folder (XDG_RUNTIME_DIR).
    explicit SingleInstanceLock(const QString& name = kSingleInstanceName,
                                const QString& folder = {});
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True iff this process now holds the lock. It is refused at once while
    // another live process holds it; the lock of a process that has ended is
    // taken over. Call after the application name is set (see
    // SetApplicationNameFromExecutable): the owner is recognised by it.
    bool TryLock();
    // Gives the lock up; also done by the destructor.
    void Unlock();

    const QString& FilePath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// A second start brings the running window to the front: the copy that holds
// the lock listens on a local socket beside the lock file (its path plus
// ".socket"), and a second start knocks there before it ends.

// Listens for knocks (after the application object exists) and calls `show`
// on the calling thread for each. Returns null when it cannot listen; the
// program runs on without. The server belongs to `parent`.
QLocalServer* ListenForShowRequests(const SingleInstanceLock& lock, std::function<void()> show,
                                    QObject* parent);

// Knocks on the running copy's socket; needs no application object and waits
// at most a moment. Returns true iff the running copy took the knock.
bool AskRunningInstanceToShow(const SingleInstanceLock& lock);

// Sets the application's name to the running executable's file name, which
// is how the lock file names its owner and how a process is told apart from
// an unrelated one that got the same id later. Needs no application object.
void SetApplicationNameFromExecutable();

}  // namespace zelvo
