#include "guardian.h"

#include "end_of_run.h"
#include "tell.h"

#include "tavrelpd/journal.h"
#include "tavrelpd/write_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

constexpr auto kLookForTheEndEvery = std::chrono::milliseconds(5);
constexpr auto kFirstRetryAfter = std::chrono::milliseconds(500);
constexpr auto kRetryAtLeastEvery = std::chrono::milliseconds(4000);

// A descriptor that becomes readable when the process ends, where the system has them.
FileDescriptor ProcessDescriptor(pid_t process) {
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)));
}

// Waits until the process behind `ending` has ended, or `ms` have passed (-1: however long).
bool WaitForTheEndOf(const FileDescriptor &ending, int ms) {
    pollfd ready{ending.get(), POLLIN, 0};
    int got = 0;
    while ((got = ::poll(&ready, 1, ms)) < 0 && errno == EINTR) {
    }
    return got > 0;
}

// Every signal that ends a program by default and that may be caught, and those that would stop
// it at a terminal: the guardian must outlive whatever ends the program.
void IgnoreEndingSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU,
          SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGTSTP, SIGTTIN, SIGTTOU}) {
        ::sigaction(signal, &ignore, nullptr);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        ::sigaction(signal, &ignore, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Only what the guardian needs stays open: its end of the pipe, the locks and standard error.
// Standard input and output go to /dev/null, so that nobody waits for them to close on its
// account.
void KeepOnly(std::vector<int> kept) {
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
    }
    kept.push_back(STDIN_FILENO);
    kept.push_back(STDOUT_FILENO);
    kept.push_back(STDERR_FILENO);
    std::sort(kept.begin(), kept.end());
    unsigned from = 0;
    for (const int fd : kept) {
        if (static_cast<unsigned>(fd) > from) {
            ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        }
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

// The life of the program's main thread, which alone writes the data file, in memory shared with
// the guardian: a robust mutex that the thread holds from the guardian's start until its own end.
// The system lets the mutex go, marked as left by a dead owner, as that thread ends for good, past
// its last system call and before the system takes the program's memory down, which for a program
// of the toolkit's size takes longer than a restore and comes before its pipe closes.
struct MainThreadLife {
    pthread_mutex_t held;

    // Held from now on by the calling thread; nothing where the system has no such mutexes.
    static MainThreadLife *HeldByThisThread() {
        void *shared = ::mmap(nullptr, sizeof(MainThreadLife), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            return nullptr;
        }
        auto *life = static_cast<MainThreadLife *>(shared);
        pthread_mutexattr_t kind;
        ::pthread_mutexattr_init(&kind);
        const bool held = ::pthread_mutexattr_setpshared(&kind, PTHREAD_PROCESS_SHARED) == 0 &&
                          ::pthread_mutexattr_setrobust(&kind, PTHREAD_MUTEX_ROBUST) == 0 &&
                          ::pthread_mutex_init(&life->held, &kind) == 0 &&
                          ::pthread_mutex_lock(&life->held) == 0;
        ::pthread_mutexattr_destroy(&kind);
        if (!held) {
            ::munmap(shared, sizeof(MainThreadLife));
            return nullptr;
        }
        return life;
    }
};

// What the guardian's watching thread waits for, and where it tells of it; the guardian's for as
// long as it lives.
struct MainThreadWatch {
    MainThreadLife *life;
    int told;
};

void *AwaitTheEndOfTheMainThread(void *given) {
    const auto *watch = static_cast<const MainThreadWatch *>(given);
    // Only the owner's end lets it go: the program never unlocks it.
    if (::pthread_mutex_lock(&watch->life->held) == EOWNERDEAD) {
        const char gone = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(watch->told, &gone, 1);
    }
    return nullptr;
}

// In the guardian: a descriptor that becomes readable once the program's main thread has ended
// (none without the shared mutex), from a thread that waits for the mutex to be let go: a thread
// of the system's own, on a small stack, for the guardian's memory is counted.
FileDescriptor WatchTheMainThread(MainThreadLife *life) {
    constexpr std::size_t kStack = 64 * 1024;
    int ends[2];
    if (life == nullptr || ::pipe2(ends, O_CLOEXEC) != 0) {
        return FileDescriptor();
    }
    FileDescriptor watched(ends[0]);
    auto *watch = new MainThreadWatch{life, ends[1]};
    pthread_attr_t small;
    pthread_t thread;
    ::pthread_attr_init(&small);
    ::pthread_attr_setstacksize(&small, kStack);
    ::pthread_attr_setdetachstate(&small, PTHREAD_CREATE_DETACHED);
    const bool watching = ::pthread_create(&thread, &small, AwaitTheEndOfTheMainThread, watch) == 0;
    ::pthread_attr_destroy(&small);
    if (!watching) {
        ::close(ends[1]);
        delete watch;
        return FileDescriptor();
    }
    return watched;
}

// The program's records come whole, each in one write of less than a pipe's atomic size.
bool ReadRecord(int pipe, std::string &record) {
    record.resize(kRecordSize);
    std::size_t have = 0;
    while (have < kRecordSize) {
        const ssize_t got = ::read(pipe, record.data() + have, kRecordSize - have);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return false;
        }
        have += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    return true;
}

// The next record from the program, until its pipe closes or its main thread has ended: whatever
// that thread wrote before it ended is in the pipe by then, and is read without waiting.
bool NextRecord(int pipe, const FileDescriptor &mainThreadEnded, std::string &record) {
    if (mainThreadEnded) {
        pollfd ready[] = {{pipe, POLLIN, 0}, {mainThreadEnded.get(), POLLIN, 0}};
        while (::poll(ready, 2, -1) < 0 && errno == EINTR) {
        }
        if (ready[0].revents == 0) {
            return false;
        }
    }
    return ReadRecord(pipe, record);
}

// The program has gone for good, none of its threads left in a system call.
void AwaitTheEndOf(const FileDescriptor &programEnds, pid_t program) {
    if (programEnds) {
        WaitForTheEndOf(programEnds, -1);
    }
    while (::getppid() == program) {
        std::this_thread::sleep_for(kLookForTheEndEvery);
    }
}

// The lock is still the guardian's, so no copy since has made a socket there: the one there is the
// run's own, which nothing will answer at any more.
void LeaveNoSocket(const Guardian::RunFiles &files) {
    if (files.socket) {
        ::unlink(files.socket->c_str());
    }
}

// Puts the data file back or saves its start-up content, however long it takes: while neither
// can be done (a full disk), the guardian keeps the content and tries again now and then, for as
// long as the system runs. The user hears of the first failure and of the end, not of each try.
[[noreturn]] void EndForGood(RunWrites &writes, const RunPlace &place,
                             const Guardian::RunFiles &files,
                             const std::function<void()> &awaitTheProgramsEnd) {
    WriteWitness *const nobody = nullptr; // the guardian's own writes are heard of by no one
    EndOfRun end(writes, nobody, place);
    bool toldOfAFailure = false;
    for (auto wait = kFirstRetryAfter;; wait = std::min(wait * 2, kRetryAtLeastEvery)) {
        const Settlement settlement = end.EndWithoutTheUser(KeptBy::Guardian);
        if (settlement.status || !toldOfAFailure) {
            Tell(settlement.line);
        }
        if (settlement.status) {
            // The journal, the note and the socket are the run's until the program is gone.
            awaitTheProgramsEnd();
            const std::string done = !settlement.line.empty() ? settlement.line
                                     : settlement.putBack
                                         ? "the program ended without its own end (a signal, a "
                                           "crash or a lost display), and its guardian put the "
                                           "start-up content of tavrel.dat back"
                                         : "";
            if (!done.empty()) {
                LeaveEndNote(files.folder, files.endNote, done);
            }
            RemoveJournal(files.folder, files.journal);
            LeaveNoSocket(files);
            ::_exit(0);
        }
        toldOfAFailure = true;
        std::this_thread::sleep_for(wait);
    }
}

// The guardian's whole life: it follows the program's writes until the program says the run
// has ended, or goes without saying so. The data file is the main thread's alone, so the end of
// the run begins once that thread has ended; the run's other files wait for the whole program.
[[noreturn]] void Guard(RunWrites &writes, const RunPlace &place, const Guardian::RunFiles &files,
                        int pipe, pid_t program, MainThreadLife *life) {
    // Opened while the program is surely alive, its pipe still open: the descriptor is then the
    // program's, never a later process's of the same number.
    const FileDescriptor programEnds = ProcessDescriptor(program);
    const FileDescriptor mainThreadEnded = WatchTheMainThread(life);
    std::string bytes;
    while (NextRecord(pipe, mainThreadEnded, bytes)) {
        // A record that fails its check tells nothing; what the data file may hold stays as it was.
        const std::optional<WriteRecord> record = DecodeRecord(bytes);
        if (record && record->kind == RecordKind::Ended) {
            LeaveNoSocket(files);
            ::_exit(0);
        }
        if (record) {
            Follow(*record, writes);
        }
    }
    const auto awaitTheProgramsEnd = [&programEnds, program] {
        AwaitTheEndOf(programEnds, program);
    };
    if (!mainThreadEnded) {
        // The pipe closes as the program's process goes, a moment before it is gone for good.
        awaitTheProgramsEnd();
    }
    EndForGood(writes, place, files, awaitTheProgramsEnd);
}

// Of the texts the guardian reads the start-up content alone: the others, kept from it while it is
// forked, are not in its memory at all, however large.
class TextsKeptFromTheGuardian {
public:
    explicit TextsKeptFromTheGuardian(const AppState &state) {
        for (const SharedText *text : {&state.txtData, &state.txtTavrelPD}) {
            if (!text->SameBytesAs(state.txtTavrel())) {
                kept_.push_back(text);
                text->ForChildren(false);
            }
        }
    }
    ~TextsKeptFromTheGuardian() {
        for (const SharedText *text : kept_) {
            text->ForChildren(true);
        }
    }
    TextsKeptFromTheGuardian(const TextsKeptFromTheGuardian &) = delete;
    TextsKeptFromTheGuardian &operator=(const TextsKeptFromTheGuardian &) = delete;

private:
    std::vector<const SharedText *> kept_;
};

} // namespace

std::variant<std::unique_ptr<Guardian>, std::string> Guardian::Start(const AppState &state,
                                                                     const RunPlace &place,
                                                                     std::vector<int> held,
                                                                     const RunFiles &files) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::string("cannot make a pipe for its guardian: ") + std::strerror(errno);
    }
    FileDescriptor reading(ends[0]);
    FileDescriptor writing(ends[1]);
    const pid_t program = ::getpid();
    MainThreadLife *const life = MainThreadLife::HeldByThisThread();
    const TextsKeptFromTheGuardian kept(state);
    const pid_t child = ::fork();
    if (child < 0) {
        return std::string("cannot start its guardian: ") + std::strerror(errno);
    }
    if (child == 0) {
        ::setsid();
        IgnoreEndingSignals();
        held.push_back(reading.get());
        held.push_back(files.folder);
        KeepOnly(held);
        RunWrites own = state.writes; // the start-up content stays shared with the program's
        Guard(own, place, files, reading.get(), program, life);
    }
    // A guardian that cannot keep up makes the program refuse to write, never wait.
    ::fcntl(writing.get(), F_SETFL, O_NONBLOCK);
    return std::unique_ptr<Guardian>(new Guardian(child, std::move(writing)));
}

Guardian::~Guardian() {
    Ended();
}

bool Guardian::Send(const WriteRecord &record) {
    if (!pipe_) {
        return false;
    }
    const std::string bytes = EncodeRecord(record);
    if (::write(pipe_.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        return true;
    }
    if (errno == EPIPE) {
        pipe_.Close();
        if (record.kind != RecordKind::Ended) {
            Tell("its guardian has gone, so Apply no longer writes; Exit still puts the data "
                 "file back");
        }
    }
    return false;
}

std::optional<std::string> Guardian::Before(const Fingerprint &text, const FileIdentity &file,
                                            bool /*needsNoSync*/) {
    if (Send({RecordKind::Begun, text, file})) {
        return std::nullopt;
    }
    return "its guardian could not be told of the write";
}

void Guardian::After(bool written) {
    Send({written ? RecordKind::Written : RecordKind::NotWritten, {}, {}});
}

void Guardian::Ended() {
    if (pipe_) {
        Send({RecordKind::Ended, {}, {}});
        pipe_.Close();
    }
    Reap();
}

// Waits a moment for the guardian to go, so that it leaves no zombie; one that does not go in
// that time (a stopped one) is left to the system, which takes it over at the program's end.
void Guardian::Reap() {
    constexpr int kWaitAtMostMs = 1000;
    if (process_ <= 0) {
        return;
    }
    if (const FileDescriptor ending = ProcessDescriptor(process_); ending) {
        WaitForTheEndOf(ending, kWaitAtMostMs);
    } else {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitAtMostMs);
        while (::waitpid(process_, nullptr, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (::waitpid(process_, nullptr, WNOHANG) != 0) {
        process_ = 0;
    }
}

} // namespace tavrelpd
