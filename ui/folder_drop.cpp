#include "folder_drop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

namespace tavrelpd {

FolderDrop::FolderDrop(QWidget &window, QWidget &box) : QObject(&window) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    box.installEventFilter(this);
}

QString FolderDrop::FolderOf(const QMimeData *dragged) {
    if (dragged == nullptr || !dragged->hasUrls() || dragged->urls().size() != 1) {
        return {};
    }
    const QUrl url = dragged->urls().first();
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir() ? url.toLocalFile()
                                                                     : QString();
}

bool FolderDrop::eventFilter(QObject *, QEvent *event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!FolderOf(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString folder = FolderOf(drop->mimeData());
        if (!folder.isEmpty()) {
            drop->acceptProposedAction();
            QMetaObject::invokeMethod(
                this, [this, folder] { emit dropped(folder); }, Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

} // namespace tavrelpd
