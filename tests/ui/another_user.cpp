// What another user's program may do to a running copy, done until it is killed:
//   another_user flock PATH       takes flock(2) on PATH, which anyone who may read it can
//   another_user read-lock PATH   takes an fcntl read lock on PATH, which blocks write locks
//   another_user answer PATH      listens on a socket at PATH and answers every caller "raised"
//   another_user ask PATH         asks through the socket at PATH as a second copy would, prints
//                                 the answer or "nothing", and ends
// Prints "ready" once it holds its lock or listens.

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void Ready() {
    std::puts("ready");
    std::fflush(stdout);
}

[[noreturn]] void Wait() {
    for (;;) {
        ::pause();
    }
}

sockaddr_un Address(const char *path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return address;
}

int Lock(const char *how, const char *path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK);
    struct flock region {};
    region.l_type = F_RDLCK;
    region.l_whence = SEEK_SET;
    if (fd < 0 || (std::strcmp(how, "flock") == 0 ? ::flock(fd, LOCK_EX | LOCK_NB)
                                                  : ::fcntl(fd, F_SETLK, &region)) != 0) {
        std::perror(path);
        return 1;
    }
    Ready();
    Wait();
}

int Answer(const char *path) {
    const sockaddr_un address = Address(path);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listening, 8) != 0) {
        std::perror(path);
        return 1;
    }
    ::chmod(path, 0777);
    Ready();
    for (;;) {
        const int caller = ::accept(listening, nullptr, nullptr);
        ::send(caller, "raised\n", 7, MSG_NOSIGNAL);
        ::close(caller);
    }
}

int Ask(const char *path) {
    const sockaddr_un address = Address(path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        std::perror(path);
        return 1;
    }
    ::send(socket, "show - -\n", 9, MSG_NOSIGNAL);
    std::string answer;
    char buffer[64];
    pollfd readable{socket, POLLIN, 0};
    while (::poll(&readable, 1, 3000) > 0) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    std::puts(answer.empty() ? "nothing" : answer.c_str());
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s flock|read-lock|answer|ask PATH\n", argv[0]);
        return 2;
    }
    const std::string how = argv[1];
    if (how == "answer") {
        return Answer(argv[2]);
    }
    if (how == "ask") {
        return Ask(argv[2]);
    }
    return Lock(argv[1], argv[2]);
}
