#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "platform/folders.h"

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

namespace {

QString SocketPath(const SingleInstanceLock& lock) {
    return lock.FilePath() + QStringLiteral(".socket");
}

constexpr char kShowRequest[] = "show\n";

}  // namespace

QLocalServer* ListenForShowRequests(const SingleInstanceLock& lock, std::function<void()> show,
                                    QObject* parent) {
    const QString path = SocketPath(lock);
    // The lock is ours, so a socket file there is one an ended copy left.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(parent);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return nullptr;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, show] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             &QLocalSocket::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, show] {
                if (socket->readAll().contains('\n')) {
                    socket->write("ok\n");
                    socket->flush();
                    show();
                }
            });
        }
    });
    return server;
}

bool AskRunningInstanceToShow(const SingleInstanceLock& lock) {
    // The blocking calls need no event loop: the second copy has no
    // application object and no display.
    constexpr int kWaitMs = 2000;
    QLocalSocket socket;
    socket.connectToServer(SocketPath(lock));
    if (!socket.waitForConnected(kWaitMs)) return false;
    constexpr qint64 kRequestSize = sizeof kShowRequest - 1;
    if (socket.write(kShowRequest, kRequestSize) != kRequestSize ||
        !socket.waitForBytesWritten(kWaitMs)) {
        return false;
    }
    return socket.waitForReadyRead(kWaitMs) && !socket.readAll().isEmpty();
}

void SetApplicationNameFromExecutable() {
    const QString name = QFileInfo(QFile::decodeName(platform::ProgramFile().c_str())).fileName();
    if (!name.isEmpty()) QCoreApplication::setApplicationName(name);
}

}  // namespace zelvo
