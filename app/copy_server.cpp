#include "copy_server.h"

#include "one_copy.h"
#include "tell.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

constexpr int kMostCallers = 4;
constexpr int kRequestWithinMs = 1500;
constexpr int kWatchEveryMs = 2000;
constexpr int kBacklog = 64;

} // namespace

// One second copy on the line: it has a moment to ask, and is answered once.
class CopyServer::Caller : public QObject {
public:
    Caller(FileDescriptor socket, CopyServer &server)
        : QObject(&server), socket_(std::move(socket)), server_(server),
          readable_(new QSocketNotifier(socket_.get(), QSocketNotifier::Read, this)) {
        ++server_.callers_;
        // Counted off by the server's own connection, which goes with the server: the callers
        // that the server's end deletes must not touch it.
        connect(this, &QObject::destroyed, &server, [&server] { --server.callers_; });
        connect(readable_, &QSocketNotifier::activated, this, &Caller::Read);
        QTimer::singleShot(kRequestWithinMs, this, [this] {
            if (!asked_) {
                deleteLater();
            }
        });
    }
    ~Caller() override {
        delete readable_; // before the socket it watches is closed
    }

private:
    void Read() {
        char buffer[256];
        const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                deleteLater();
            }
            return;
        }
        request_.append(buffer, static_cast<std::size_t>(got));
        if (request_.find('\n') == std::string::npos) {
            if (request_.size() > kLongestRequest) {
                deleteLater();
            }
            return;
        }
        readable_->setEnabled(false);
        const std::optional<Tokens> tokens = ReadRequest(request_);
        if (!tokens) {
            deleteLater();
            return;
        }
        asked_ = true;
        server_.comeForward_(*tokens, [caller = QPointer<Caller>(this)](Answer answer) {
            if (caller) {
                const std::string line = AnswerLine(answer);
                ::send(caller->socket_.get(), line.data(), line.size(),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
                caller->deleteLater();
            }
        });
    }

    FileDescriptor socket_;
    CopyServer &server_;
    QSocketNotifier *readable_;
    std::string request_;
    bool asked_ = false;
};

CopyServer::CopyServer(std::string path, ComeForward comeForward, QObject *parent)
    : QObject(parent), path_(std::move(path)), comeForward_(std::move(comeForward)),
      watch_(new QTimer(this)) {
    Listen();
    connect(watch_, &QTimer::timeout, this, &CopyServer::CheckTheSocketFile);
    watch_->start(kWatchEveryMs);
}

CopyServer::~CopyServer() {
    delete notifier_;
    struct stat info {};
    if (listening_ && ::lstat(path_.c_str(), &info) == 0 && info.st_ino == inode_ &&
        info.st_dev == device_) {
        ::unlink(path_.c_str());
    }
}

// This copy holds the folder's lock, so whatever stands at the socket's place is a socket that
// an earlier copy left, or this one's own.
void CopyServer::Listen() {
    delete notifier_;
    notifier_ = nullptr;
    listening_ = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    ::unlink(path_.c_str());
    struct stat info {};
    if (!listening_ ||
        ::bind(listening_.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) !=
            0 ||
        ::listen(listening_.get(), kBacklog) != 0 || ::lstat(path_.c_str(), &info) != 0) {
        // Said once, not at every look that finds it still so.
        if (reachable_) {
            Tell("a second copy cannot reach this one for now: " + Readable(path_) + ": " +
                 std::strerror(errno));
        }
        reachable_ = false;
        listening_ = FileDescriptor();
        return;
    }
    reachable_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    notifier_ = new QSocketNotifier(listening_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CopyServer::TakeCallers);
}

void CopyServer::CheckTheSocketFile() {
    struct stat info {};
    if (!listening_ || ::lstat(path_.c_str(), &info) != 0 || info.st_ino != inode_ ||
        info.st_dev != device_) {
        Listen();
    } else if (!notifier_->isEnabled()) {
        notifier_->setEnabled(true);
    }
}

void CopyServer::TakeCallers() {
    for (;;) {
        FileDescriptor caller(
            ::accept4(listening_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!caller) {
            if (errno == EMFILE || errno == ENFILE) {
                // No descriptor to take the caller with: wait for the next look rather than be
                // woken at once, for ever, by the same caller.
                notifier_->setEnabled(false);
            }
            return;
        }
        if (PeerIsThisUser(caller.get()) && callers_ < kMostCallers) {
            new Caller(std::move(caller), *this);
        }
    }
}

} // namespace tavrelpd
