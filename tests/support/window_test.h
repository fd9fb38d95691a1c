#pragma once

// What the window tests share: a control found by its name, as a user finds it by its place.

#include "program_folder.h"
#include "qtest_printers.h"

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

} // namespace tavrelpd::testing
