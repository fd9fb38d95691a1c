#pragma once

#include "request.h"

#include "tavrelpd/file_descriptor.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrelpd {

// One copy of the program works in a folder at a time for each user, or two copies would each
// put back what the other wrote. The lock that decides is a file in the user's own state folder,
// named after the folder's device and inode, so that every path to the folder meets the same lock
// and nobody else can take it: the kernel drops it with the last process that holds it, the
// guardian included, however that ends. The lock file names the socket through which a second
// copy asks the first to come forward.
//
// The folder itself is locked as well, for copies run with another state folder to see: one of
// this user's holds it, and is the first copy; anyone who may read the folder can take that lock,
// so when another user's holds it the program starts anyway and says that someone else may be
// working there.

// The folder locked for this copy: the locks last as long as the descriptors.
struct Locked {
    FileDescriptor lock;
    FileDescriptor folder;
    FileDescriptor place;    // the user's own folder that holds the lock, and the run's journal
    std::string placePath;   // its path
    std::string journalName; // the name of the folder's journal there
    std::string endNoteName; // and of the note its last run's end left
    std::optional<std::string> socketPath; // none where no socket address fits
    bool othersMayWork = false;            // someone else holds the folder's own lock
};
// Another copy of this user's holds the lock; it answers at `socketPath`, if that is known.
struct InUse {
    std::optional<std::string> socketPath;
};
struct CannotLock {
    int status;
    std::string reason;
};
using LockResult = std::variant<Locked, InUse, CannotLock>;

// The user's own folder of locks and journals: its path and the folder, open.
std::variant<std::pair<std::string, FileDescriptor>, CannotLock> OpenLockPlace();

// Locks the folder, waiting up to `waitMs` for a copy that is ending to let it go.
LockResult LockFolder(const std::string &folder, int waitMs = 0);

// Whether `name`, in the folder of locks, is a folder's journal.
bool IsJournalName(std::string_view name);

// Holds the lock of the folder whose journal is `journal` in the folder of locks `place`, where no
// copy holds it (an empty descriptor where it has no lock file at all): the journal is then
// nobody's. Nothing where a copy holds it.
std::optional<FileDescriptor> HoldLockOfJournal(int place, const std::string &journal);

// What came of a second copy's request.
enum class Reply {
    Raised,     // the first copy's window is in front
    Asked,      // it asked the desktop to bring its window forward
    NoToken,    // on Wayland, the desktop gave no token to bring it forward with
    NoAnswer,   // nothing answered, or not in time
    NotBelieved // a process of another user's answered in its place
};

// A second copy's one request to the first, carrying the tokens that the desktop gave this copy
// to activate a window with.
Reply AskToComeForward(const std::string &socketPath, const Tokens &tokens);

// Whether the other end of a local socket is a process of this user's. A socket of another
// user's never counts: neither a squatter where this user's copy should answer, nor a caller.
bool PeerIsThisUser(int socket);

} // namespace tavrelpd
