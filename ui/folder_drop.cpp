/*
 * Turns a drag of local files over the window or its box into one folder name, or a reason for
 * refusing it. The event filter first asks whether every dragged item is a local file; other drags
 * pass on untouched to the widget under them. On a drop it works out the folder at once, while the
 * drag's data is at hand, and emits the signal later from the event loop.
 */
#include "folder_drop.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>
#include <algorithm>

namespace tavrelpd {

FolderDrop::FolderDrop(QWidget &window, QWidget &box) : QObject(&window) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    box.installEventFilter(this);
}

namespace {

// The first entry must stay the data file, since FolderOf looks for it by position.
const QStringList kTavrelsFiles{QStringLiteral("tavrel.dat"), QStringLiteral("TavrelPD.dat"),
                                QStringLiteral("TavrelPD.txt")};

// The folder that one dropped item names: a folder, or the folder of one of Tavrel's files.
QString FolderOfOne(const QUrl &url) {
    if (!url.isLocalFile()) {
        return {};
    }
    const QFileInfo item(url.toLocalFile());
    if (item.isDir()) {
        return item.filePath();
    }
    return item.isFile() && kTavrelsFiles.contains(item.fileName()) ? item.path() : QString();
}

} // namespace

QString FolderDrop::FolderOf(const QMimeData *dragged) {
    if (dragged == nullptr || !dragged->hasUrls() || dragged->urls().isEmpty()) {
        return {};
    }
    const QList<QUrl> urls = dragged->urls();
    // A single folder is taken even without tavrel.dat in it; among several, notes.txt, /a without
    // the file and /b with it give /b.
    if (urls.size() == 1) {
        return FolderOfOne(urls.first());
    }
    for (const QUrl &url : urls) {
        const QString folder = FolderOfOne(url);
        if (!folder.isEmpty() && QFileInfo(QDir(folder).filePath(kTavrelsFiles.first())).isFile()) {
            return folder;
        }
    }
    return {};
}

// Files from a file manager are all taken, so that one that is not Tavrel's is refused with a
// word rather than dropped into the box as its path.
bool FolderDrop::eventFilter(QObject *, QEvent *event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (FromAFileManager(drag->mimeData())) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!FromAFileManager(drop->mimeData())) {
            return false;
        }
        drop->acceptProposedAction();
        const QString folder = FolderOf(drop->mimeData());
        // The folder and the count are captured by value, because the drag's data may be gone when
        // the queued call runs.
        QMetaObject::invokeMethod(
            this,
            [this, folder, count = drop->mimeData()->urls().size()] {
                if (!folder.isEmpty()) {
                    emit dropped(folder);
                } else if (count == 1) {
                    emit refused(tr("what was dropped is neither a folder nor one of Tavrel's "
                                    "files"));
                } else {
                    emit refused(
                        tr("none of the %1 dropped is a folder that holds tavrel.dat").arg(count));
                }
            },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

bool FolderDrop::FromAFileManager(const QMimeData *dragged) {
    // The check for an empty list matters: all_of is true of no items, so such a drag would be
    // taken.
    if (dragged == nullptr || !dragged->hasUrls() || dragged->urls().isEmpty()) {
        return false;
    }
    const QList<QUrl> urls = dragged->urls();
    return std::all_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace tavrelpd
