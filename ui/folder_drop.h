#pragma once

#include <QObject>

class QMimeData;
class QWidget;

namespace tavrelpd {

// A folder dragged from a file manager onto the window, or onto its box, which would otherwise
// take the folder's path for text: the drop is taken as the folder it names.
class FolderDrop : public QObject {
    Q_OBJECT
public:
    // Takes drops on `window` and on `box` within it.
    FolderDrop(QWidget &window, QWidget &box);

    // The one folder that a drag names, or nothing.
    static QString FolderOf(const QMimeData *dragged);

signals:
    // Once the drop has returned: ending the run within it would pull the window from under the
    // toolkit's drag, which still uses it to finish the drop.
    void dropped(const QString &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tavrelpd
