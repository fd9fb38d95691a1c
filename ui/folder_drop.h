#pragma once

#include <QObject>

class QMimeData;
class QWidget;

namespace tavrelpd {

// A folder dragged from a file manager onto the window, or onto its box, which would otherwise
// take the folder's path for text: the drop is taken as the folder it names. One of Tavrel's files
// dropped means its folder; of several folders, the first that holds Tavrel's data file is taken,
// and a drop of several without one is refused with a word.
class FolderDrop : public QObject {
    Q_OBJECT
public:
    // Takes drops on `window` and on `box` within it.
    FolderDrop(QWidget &window, QWidget &box);

    // The folder that a drag names, or nothing.
    static QString FolderOf(const QMimeData *dragged);

signals:
    // Once the drop has returned: ending the run within it would pull the window from under the
    // toolkit's drag, which still uses it to finish the drop.
    void dropped(const QString &folder);
    // Several folders or files dropped, none of them Tavrel's.
    void refused(const QString &why);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool FromAFileManager(const QMimeData *dragged);
};

} // namespace tavrelpd
