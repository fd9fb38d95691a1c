#pragma once

#include "tavrelpd/file_descriptor.h"

#include <QDateTime>
#include <QObject>

class QSocketNotifier;

namespace tavrelpd {

// Tells when some program opens tavrel.dat in the folder the program works in (the current
// folder), once Watch has been called: inotify on the folder, read as its events come through a
// QSocketNotifier, with no polling and no thread. Where inotify cannot be had (its limits, a file
// system without it), nothing is told and nothing else changes. inotify names no process, so the
// program's own opens are kept out by hand: what an access passed to Own causes is read and
// dropped before Own returns.
class ReadWatch : public QObject {
    Q_OBJECT
public:
    explicit ReadWatch(QObject *parent);

    void Watch();

    template <typename Access> auto Own(Access &&access) {
        auto result = access();
        Read(false);
        return result;
    }

signals:
    void opened(const QDateTime &when);

private:
    void Read(bool tell);

    FileDescriptor inotify_;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace tavrelpd
