#pragma once

// What the window tests share: a control found by its name, as a user finds it by its place, and
// the colours of a dark desktop.

#include "program_folder.h"
#include "qtest_printers.h"

#include <QPalette>
#include <QWidget>
#include <QtTest>

namespace tavrelpd::testing {

template <typename Control> Control *Find(const QWidget &window, const char *name) {
    auto *found = window.findChild<Control *>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

// The palette of a dark desktop, as Fusion's dark scheme has it.
inline QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

} // namespace tavrelpd::testing
