#pragma once

#include "tavrelpd/file_descriptor.h"

#include <QObject>
#include <QString>

#include <functional>
#include <variant>

namespace tavrelpd {

// One copy of the program works in a folder at a time, or two copies would each put back what
// the other wrote. The first copy holds a lock on the folder itself for its whole run: the kernel
// drops it with the process, however that ends, and the same folder reached by another path or
// a link is the same lock. A second copy asks the first, through a local socket of the user's
// own, to bring its window to the front.

// The folder opened and locked for this copy: the lock lasts as long as the descriptor.
struct Locked {
    FileDescriptor folder;
    QString socketPath;
};
// Another copy holds the folder's lock.
struct InUse {
    QString socketPath;
};
struct CannotOpen {
    QString reason;
};
std::variant<Locked, InUse, CannotOpen> LockFolder(const QString &folder);

// A second copy's one request; true when the first copy answered that it has shown its window.
bool AskToShowWindow(const QString &socketPath);

// The first copy: calls `show` for each request of another copy run by the same user.
void AnswerOtherCopies(QObject &context, const QString &socketPath, std::function<void()> show);

} // namespace tavrelpd
