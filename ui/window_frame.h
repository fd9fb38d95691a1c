#pragma once

#include <QString>
#include <QWidget>

namespace tavrelpd {

// A top-level window of fixed client size with a single fixed border, a close box and no
// minimise or maximise box; a screen reader meets it as a frame named by its caption.
void SetUpFixedWindow(QWidget &window, Qt::WindowType type, int widthTwips, int heightTwips,
                      const QString &caption);

// Asks the window manager what frame it will put around the window, for placing it later; the
// start readies the question without waiting for the X server, which has its answer by the ask.
void StartAskingForFrameExtents(QWidget &window);
void AskForFrameExtents(QWidget &window);

// Centres the window's frame on its screen, as the window will be framed, from its first showing.
void CentreOnScreen(QWidget &window);

// Places the window beside its owner, wholly on the screen and over none of it, where there is
// room.
void PlaceBeside(QWidget &window, const QWidget &owner);
// The same for a window about to be shown, placed anew once it is framed where the frame it got
// brought it over its owner.
void PlaceBesideOnceFramed(QWidget &window, const QWidget &owner);

// Where a window of this size that goes with a control goes: below the control's window, so that
// it covers none of its controls, in line with the control, and wholly on the screen; above the
// window where there is no room below.
QPoint PlaceUnder(const QWidget &control, QSize size);

// Leaves a window out of the taskbar and the pager, as part of the program's main window.
void KeepOffTheTaskbar(QWidget &window);

} // namespace tavrelpd
