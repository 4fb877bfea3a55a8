#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zelvo {

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder) {
    const QString dir = folder.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                            : folder;
    path_ = QDir(dir).filePath(name);
}

SingleInstanceLock::~SingleInstanceLock() {
    Unlock();
}

bool SingleInstanceLock::TryLock() {
    if (lock_ && lock_->isLocked()) return true;
    lock_ = std::make_unique<QLockFile>(path_);
    // Age alone never makes the lock stale: the program may run for days.
    // Only an owner that is no longer running does.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0);
}

void SingleInstanceLock::Unlock() {
    if (lock_) lock_->unlock();
    lock_.reset();
}

void SetApplicationNameFromExecutable() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString name = exe.isSymLink() ? QFileInfo(exe.symLinkTarget()).fileName() : QString();
    if (!name.isEmpty()) QCoreApplication::setApplicationName(name);
}

}  // namespace zelvo
