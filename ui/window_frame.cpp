#include "window_frame.h"

#include "twips.h"

#include <QApplication>
#include <QScreen>

namespace tavrelpd {

void SetUpFixedWindow(QWidget &window, int widthTwips, int heightTwips, const QString &caption) {
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    window.setFixedSize(TwipsSize(widthTwips, heightTwips));
    window.setWindowTitle(caption);
}

void CentreOnScreen(QWidget &window) {
    const QScreen *screen = window.screen() ? window.screen() : QApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace tavrelpd
