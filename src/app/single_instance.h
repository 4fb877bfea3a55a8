// One copy of zelvo-search per user: a lock file in the user's runtime
// folder, held for the life of the process.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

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

// Sets the application's name to the running executable's file name, which
// is how the lock file names its owner and how a process is told apart from
// an unrelated one that got the same id later. Needs no application object.
void SetApplicationNameFromExecutable();

}  // namespace zelvo
