#include "one_copy.h"

#include "exit_status.h"
#include "tell.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

constexpr int kAnswerWaitMs = 3000;
constexpr int kLockPollMs = 20;

std::string Because(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The longest name put in the runtime folder, so that a socket there fits its address.
std::string NameFor(const struct stat &folder, std::string_view kind) {
    return "/tavrelpd-" + std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino) +
           std::string(kind);
}

bool FitsASocketAddress(const std::string &path) {
    return path.size() < sizeof(sockaddr_un::sun_path);
}

// A folder only this user may enter.
bool IsPrivateFolder(const struct stat &info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR where it is the user's own and private; otherwise a folder of the user's own
// under the temp folder, made private, and refused if it is anyone else's or a link.
std::variant<std::string, CannotLock> RuntimeFolder(const std::string &longestName) {
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
        struct stat info {};
        if (runtime[0] == '/' && ::lstat(runtime, &info) == 0 && IsPrivateFolder(info) &&
            FitsASocketAddress(runtime + longestName)) {
            return std::string(runtime);
        }
    }
    const char *temporary = std::getenv("TMPDIR");
    std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    std::string own = base + "/tavrelpd-" + std::to_string(::geteuid());
    if (!FitsASocketAddress(own + longestName)) {
        own = "/tmp/tavrelpd-" + std::to_string(::geteuid());
    }
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        return CannotLock{kCannotKeepSafe, Because("cannot make " + Readable(own))};
    }
    struct stat info {};
    if (::lstat(own.c_str(), &info) != 0) {
        return CannotLock{kCannotKeepSafe, Because("cannot look at " + Readable(own))};
    }
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
        ::chmod(own.c_str(), 0700);
        info.st_mode &= ~mode_t{077};
    }
    if (!IsPrivateFolder(info)) {
        return CannotLock{kCannotKeepSafe, Readable(own) +
                                               " is not a private folder of this user's, so the "
                                               "program has no safe place for its lock; set "
                                               "XDG_RUNTIME_DIR to one"};
    }
    return own;
}

// Whether a process of this user's holds a lock on the folder itself, as /proc/locks tells: it is
// then a copy of this user's that another runtime folder keeps apart from this one.
bool HeldByThisUser(const struct stat &folder) {
    std::ifstream locks("/proc/locks");
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", ::major(folder.st_dev),
                  ::minor(folder.st_dev), static_cast<unsigned long long>(folder.st_ino));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, where;
        fields >> number >> kind >> advisory >> access >> pid >> where;
        struct stat process {};
        if (kind == "FLOCK" && where == device && ::stat(("/proc/" + pid).c_str(), &process) == 0 &&
            process.st_uid == ::geteuid()) {
            return true;
        }
    }
    return false;
}

LockResult TryLock(const std::string &folderPath) {
    FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0) {
        return CannotLock{kBadCommandLine,
                          Because("cannot open the folder " + Readable(folderPath))};
    }
    auto runtime = RuntimeFolder(NameFor(info, ".socket"));
    if (const auto *cannot = std::get_if<CannotLock>(&runtime)) {
        return *cannot;
    }
    const std::string place = std::get<std::string>(runtime);
    const std::string socketPath = place + NameFor(info, ".socket");
    FileDescriptor lock(::open((place + NameFor(info, ".lock")).c_str(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        return CannotLock{kCannotKeepSafe, Because("cannot open its lock in " + Readable(place))};
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return InUse{socketPath};
    }
    const bool folderLocked = ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0;
    if (!folderLocked && HeldByThisUser(info)) {
        return InUse{};
    }
    return Locked{std::move(lock), std::move(folder), socketPath, !folderLocked};
}

bool Ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, events, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (got >= 0 || errno != EINTR) {
            return got > 0;
        }
    }
}

} // namespace

bool PeerIsThisUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

LockResult LockFolder(const std::string &folder, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        LockResult result = TryLock(folder);
        if (!std::holds_alternative<InUse>(result) ||
            std::chrono::steady_clock::now() >= deadline) {
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
    }
}

Reply AskToComeForward(const std::string &socketPath, const Tokens &tokens) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    if (!socket) {
        return Reply::NoAnswer;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) !=
            0 &&
        !(errno == EINPROGRESS && Ready(socket.get(), POLLOUT, deadline))) {
        return Reply::NoAnswer;
    }
    if (!PeerIsThisUser(socket.get())) {
        return Reply::NotBelieved;
    }
    const std::string request = ComeForwardRequest(tokens);
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return Reply::NoAnswer;
    }
    std::string reply;
    char buffer[64];
    while (reply.find('\n') == std::string::npos && Ready(socket.get(), POLLIN, deadline)) {
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    const std::optional<Answer> answer = ReadAnswer(reply);
    return !answer ? Reply::NoAnswer : *answer == Answer::Raised ? Reply::Raised : Reply::Flashed;
}

} // namespace tavrelpd
