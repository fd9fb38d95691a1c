#include "one_copy.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

const QByteArray kRequest = QByteArrayLiteral("show your window\n");
const QByteArray kAnswer = QByteArrayLiteral("shown\n");
constexpr int kWaitMs = 3000;

// Named after the folder's device and inode, so every path to the folder meets the same socket.
// The runtime folder is the user's own; elsewhere the user's id keeps users apart.
QString SocketPath(const struct stat &folder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString place = QDir::isAbsolutePath(runtime)
                              ? runtime + QStringLiteral("/tavrelpd-")
                              : QDir::tempPath() + QStringLiteral("/tavrelpd-%1-").arg(::getuid());
    return place + QStringLiteral("%1-%2").arg(folder.st_dev).arg(folder.st_ino);
}

bool RunBySameUser(const QLocalSocket &peer) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

void Answer(QLocalSocket *peer, const std::function<void()> &show) {
    if (peer->bytesAvailable() < kRequest.size()) {
        return;
    }
    if (peer->read(kRequest.size()) == kRequest) {
        show();
        peer->write(kAnswer);
    }
    peer->disconnectFromServer();
}

} // namespace

std::variant<Locked, InUse, CannotOpen> LockFolder(const QString &folder) {
    FileDescriptor opened(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!opened || ::fstat(opened.get(), &info) != 0) {
        return CannotOpen{QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return InUse{SocketPath(info)};
        }
        return CannotOpen{QString::fromLocal8Bit(std::strerror(errno))};
    }
    return Locked{std::move(opened), SocketPath(info)};
}

bool AskToShowWindow(const QString &socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kWaitMs)) {
        return false;
    }
    socket.write(kRequest);
    while (socket.bytesAvailable() < kAnswer.size() && socket.waitForReadyRead(kWaitMs)) {
    }
    return socket.read(kAnswer.size()) == kAnswer;
}

void AnswerOtherCopies(QObject &context, const QString &socketPath, std::function<void()> show) {
    auto *server = new QLocalServer(&context);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // This copy holds the folder's lock, so a socket left there is one a killed copy left.
    QLocalServer::removeServer(socketPath);
    if (!server->listen(socketPath)) {
        return; // a second copy then says that it cannot reach this one
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, show] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (!RunBySameUser(*peer)) {
                peer->abort();
                continue;
            }
            QObject::connect(peer, &QLocalSocket::readyRead, peer,
                             [peer, show] { Answer(peer, show); });
            Answer(peer, show);
        }
    });
}

} // namespace tavrelpd
