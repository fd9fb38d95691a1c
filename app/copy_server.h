#pragma once

#include "request.h"

#include "tavrelpd/file_descriptor.h"

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;
class QTimer;

namespace tavrelpd {

// The first copy's end of the socket that second copies ask through. Only this user's copies are
// heard, each must ask within a moment of connecting, and only a few are heard at once, so that
// no caller can stall the program or use up its descriptors; a socket file removed or replaced
// from outside is noticed and made again. The socket file goes with the server.
class CopyServer : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(Answer)>;
    using ComeForward = std::function<void(const Tokens &, Reply)>;

    CopyServer(std::string path, ComeForward comeForward, QObject *parent);
    ~CopyServer() override;

private:
    class Caller;

    void Listen();
    void CheckTheSocketFile();
    void TakeCallers();

    std::string path_;
    ComeForward comeForward_;
    FileDescriptor listening_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *watch_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int callers_ = 0;
    bool reachable_ = true; // as far as the user was last told
};

} // namespace tavrelpd
