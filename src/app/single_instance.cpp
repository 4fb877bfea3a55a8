#include "app/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cstring>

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
    // Plain sockets: the second copy has no application object and no display.
    const QByteArray path = QFile::encodeName(SocketPath(lock));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(sizeof kShowRequest - 1)) {
        pollfd wait{fd, POLLIN, 0};
        char reply[4] = {};
        answered = ::poll(&wait, 1, 2000) == 1 && ::recv(fd, reply, sizeof reply, 0) > 0;
    }
    ::close(fd);
    return answered;
}

void SetApplicationNameFromExecutable() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString name = exe.isSymLink() ? QFileInfo(exe.symLinkTarget()).fileName() : QString();
    if (!name.isEmpty()) QCoreApplication::setApplicationName(name);
}

}  // namespace zelvo
