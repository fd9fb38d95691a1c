#include "one_copy.h"

#include "exit_status.h"
#include "tell.h"

#include "tavrelpd/recovery_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

constexpr int kAnswerWaitMs = 5000;
constexpr int kLockPollMs = 20;
constexpr auto kFirstPauseWhenBusy = std::chrono::milliseconds(10);
constexpr auto kLongestPauseWhenBusy = std::chrono::milliseconds(400);

// Reads errno when called, so it belongs right after the call that failed.
std::string Because(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The run's files in the folder of locks: a name of the data folder's device and inode, and what
// each file is.
constexpr std::string_view kNameStart = "tavrelpd-";
constexpr std::string_view kLockEnd = ".lock";
constexpr std::string_view kJournalEnd = ".journal";

std::string NameFor(const struct stat &folder, std::string_view kind) {
    return "/" + std::string(kNameStart) + std::to_string(folder.st_dev) + "-" +
           std::to_string(folder.st_ino) + std::string(kind);
}

// Strictly less, which leaves room for the terminating null: with Linux's 108 bytes, a path of 107
// fits and one of 108 does not.
bool FitsASocketAddress(const std::string &path) {
    return path.size() < sizeof(sockaddr_un::sun_path);
}

} // namespace

// The user's own state folder, which only the user may write and which no environment of a
// session (su, cron, ssh without a login manager) takes away: the first of the places that keep
// recovery files that can be made private.
std::variant<std::pair<std::string, FileDescriptor>, CannotLock> OpenLockPlace() {
    // Gathers why each place tried was refused; it is reported only when no place can be opened.
    std::string whyNot;
    for (const RecoveryPlace &place : UsualRecoveryPlaces()) {
        if (!place.made) {
            continue;
        }
        auto opened = OpenPrivateFolder(place.folder);
        if (auto *folder = std::get_if<FileDescriptor>(&opened)) {
            return std::pair{place.folder, std::move(*folder)};
        }
        whyNot += (whyNot.empty() ? "" : "; ") + std::get<std::string>(opened);
    }
    return CannotLock{kCannotKeepSafe, "no private folder of this user's for its lock" +
                                           (whyNot.empty() ? std::string() : ": " + whyNot)};
}

namespace {

// Where the first copy answers: the runtime folder where it is the user's own and private,
// otherwise beside the lock; nowhere where neither fits a socket's address.
std::optional<std::string> SocketPlace(const std::string &lockFolder, const std::string &name) {
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
        struct stat info {};
        // The mode must give group and others nothing: 0700 passes, while 0750 leaves 050 and
        // sends the search on to the lock's folder.
        if (runtime[0] == '/' && ::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
            FitsASocketAddress(runtime + name)) {
            return runtime + name;
        }
    }
    if (FitsASocketAddress(lockFolder + name)) {
        return lockFolder + name;
    }
    return std::nullopt;
}

// The lock file tells second copies where the first answers, whatever their own environment.
// Readers stop at the first line end, so the line is written over the old one and the file cut
// only where the old one was longer: mostly it is the same line, and nothing need be freed.
void Advertise(int lock, const std::optional<std::string> &socketPath) {
    // Call this only with the lock held, or two copies could write over each other. Without a
    // socket the line is a lone newline, which Advertised reads as no path. When a line of 20
    // bytes replaces one of 30, the file is cut to 20; if the cut fails, the old tail lies beyond
    // the newline, where it is not read.
    const std::string line = socketPath.value_or("") + "\n";
    struct stat info {};
    if (::pwrite(lock, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()) &&
        ::fstat(lock, &info) == 0 && info.st_size > static_cast<off_t>(line.size())) {
        [[maybe_unused]] const int cut = ::ftruncate(lock, static_cast<off_t>(line.size()));
    }
}

std::optional<std::string> Advertised(int lock) {
    // Holds the longest path that fits an address and its newline. A file with no newline in that
    // stretch, such as one just created and still empty, counts as naming no socket.
    char buffer[sizeof(sockaddr_un::sun_path) + 1];
    const ssize_t got = ::pread(lock, buffer, sizeof buffer, 0);
    const std::string_view line(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t end = line.find('\n');
    if (end == std::string_view::npos || end == 0) {
        return std::nullopt;
    }
    return std::string(line.substr(0, end));
}

// Where the kernel's lists of locks name the folder: its device and inode.
std::string LockedPlace(const struct stat &folder) {
    char where[64];
    std::snprintf(where, sizeof where, "%02x:%02x:%llu", major(folder.st_dev), minor(folder.st_dev),
                  static_cast<unsigned long long>(folder.st_ino));
    return where;
}

// The holder and the place of a line of the kernel's list of locks, where it is a flock.
std::optional<std::pair<long, std::string>> FlockOf(const std::string &line) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, place;
    long holder = 0;
    if (!(fields >> number >> kind >> mode >> access >> holder >> place) || kind != "FLOCK") {
        return std::nullopt;
    }
    return std::pair{holder, place};
}

// Whether the process `holder` of this user's has the folder open with its flock, as its own
// descriptors show: the kernel goes on naming a lock's maker after it has gone, and the number
// may by then be another process's.
bool HoldsItsFlock(long holder, const std::string &where) {
    const std::string process = "/proc/" + std::to_string(holder);
    struct stat owner {};
    if (::stat(process.c_str(), &owner) != 0 || owner.st_uid != ::geteuid()) {
        return false;
    }
    std::error_code unreadable;
    for (const auto &entry : std::filesystem::directory_iterator(process + "/fdinfo", unreadable)) {
        std::ifstream info(entry.path());
        for (std::string line; std::getline(info, line);) {
            if (line.starts_with("lock:")) {
                const auto flock = FlockOf(line.substr(5));
                if (flock && flock->second == where) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Whether a process of this user's holds the folder's own lock: another copy of the same user,
// run with another state folder (a sandbox, sudo -E, another login's environment), which the
// lock in the state folder cannot meet. A holder that cannot be told counts as someone else.
bool ThisUserHoldsTheFolder(const struct stat &folder) {
    const std::string where = LockedPlace(folder);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        const auto flock = FlockOf(line);
        if (flock && flock->second == where && flock->first > 0 &&
            HoldsItsFlock(flock->first, where)) {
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
    auto place = OpenLockPlace();
    if (const auto *cannot = std::get_if<CannotLock>(&place)) {
        return *cannot;
    }
    auto &[lockFolder, lockFolderFd] = std::get<std::pair<std::string, FileDescriptor>>(place);
    FileDescriptor lock(::openat(lockFolderFd.get(), NameFor(info, kLockEnd).c_str() + 1,
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat lockInfo {};
    if (!lock || ::fstat(lock.get(), &lockInfo) != 0) {
        return CannotLock{kCannotKeepSafe,
                          Because("cannot open its lock in " + Readable(lockFolder))};
    }
    if (!S_ISREG(lockInfo.st_mode) || lockInfo.st_uid != ::geteuid()) {
        return CannotLock{kCannotKeepSafe,
                          "its lock in " + Readable(lockFolder) + " is not a file of this user's"};
    }
    const std::optional<std::string> socketPath = SocketPlace(lockFolder, NameFor(info, ".socket"));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const std::optional<std::string> advertised = Advertised(lock.get());
        return InUse{advertised ? advertised : socketPath};
    }
    // Anyone who may read the folder can hold its own lock, so another's holding it stops
    // nobody; this user's holding it is another copy of this user's.
    const bool folderLocked = ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0;
    if (!folderLocked && ThisUserHoldsTheFolder(info)) {
        return InUse{socketPath};
    }
    Advertise(lock.get(), socketPath);
    return Locked{std::move(lock),
                  std::move(folder),
                  std::move(lockFolderFd),
                  lockFolder,
                  NameFor(info, kJournalEnd).substr(1),
                  NameFor(info, ".ended").substr(1),
                  socketPath,
                  !folderLocked};
}

// The time left is worked out anew after each interrupting signal, so signals cannot stretch the
// wait. Past the deadline it becomes 0 and poll looks once. An error or hang-up counts as ready
// too, and the caller's next call on the socket meets it.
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

bool IsJournalName(std::string_view name) {
    return name.starts_with(kNameStart) && name.ends_with(kJournalEnd);
}

std::optional<FileDescriptor> HoldLockOfJournal(int place, const std::string &journal) {
    std::string_view stem = journal;
    if (stem.ends_with(kJournalEnd)) {
        stem.remove_suffix(kJournalEnd.size());
    }
    const std::string name = std::string(stem) + std::string(kLockEnd);
    FileDescriptor lock(::openat(place, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock) {
        return errno == ENOENT ? std::optional<FileDescriptor>(FileDescriptor()) : std::nullopt;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    return lock;
}

// The kernel supplies these credentials, so the answer does not depend on what the peer says. If
// they cannot be had, the peer counts as somebody else's.
bool PeerIsThisUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

// Tries at least once, even with a wait of 0. With 50 ms and quick attempts, it tries at about 0,
// 20, 40 and 60 ms, the last one past the deadline. CannotLock is returned at once.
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

namespace {

// One request to the first copy; nothing where it is busy with others (its queue of callers full,
// or this one let go unanswered), so that the caller may ask again.
std::optional<Reply> AskOnce(const std::string &socketPath, const Tokens &tokens,
                             std::chrono::steady_clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        return Reply::NoAnswer;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) !=
            0 &&
        !(errno == EINPROGRESS && Ready(socket.get(), POLLOUT, deadline))) {
        return errno == EAGAIN ? std::nullopt : std::optional(Reply::NoAnswer);
    }
    if (!PeerIsThisUser(socket.get())) {
        return Reply::NotBelieved;
    }
    const std::string request = ComeForwardRequest(tokens);
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return std::nullopt;
    }
    std::string reply;
    char buffer[64];
    bool closed = false;
    while (reply.find('\n') == std::string::npos && Ready(socket.get(), POLLIN, deadline)) {
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            closed = true;
            break;
        }
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    const std::optional<Answer> answer = ReadAnswer(reply);
    if (!answer) {
        return closed ? std::nullopt : std::optional(Reply::NoAnswer);
    }
    switch (*answer) {
    case Answer::Raised:
        return Reply::Raised;
    case Answer::Asked:
        return Reply::Asked;
    case Answer::NoToken:
        return Reply::NoToken;
    }
    return Reply::NoAnswer;
}

} // namespace

// A first copy that many copies ask at once answers them a few at a time: each asks again, a
// little later each time, until the first copy answers or the time is up.
Reply AskToComeForward(const std::string &socketPath, const Tokens &tokens) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    for (auto pause = kFirstPauseWhenBusy;; pause = std::min(pause * 2, kLongestPauseWhenBusy)) {
        if (const std::optional<Reply> reply = AskOnce(socketPath, tokens, deadline)) {
            return *reply;
        }
        if (std::chrono::steady_clock::now() + pause >= deadline) {
            return Reply::NoAnswer;
        }
        std::this_thread::sleep_for(pause);
    }
}

} // namespace tavrelpd
