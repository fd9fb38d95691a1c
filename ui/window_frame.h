#pragma once

#include <QString>
#include <QWidget>

namespace tavrelpd {

// A top-level window of fixed client size with a single fixed border, a close box and no
// minimise or maximise box.
void SetUpFixedWindow(QWidget &window, int widthTwips, int heightTwips, const QString &caption);

void CentreOnScreen(QWidget &window);

} // namespace tavrelpd
