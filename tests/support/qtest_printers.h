#pragma once

// QtTest prints data texts, which the program keeps in std::string, as their bytes when a
// comparison fails.

#include <QByteArray>
#include <QtTest>

#include <string>

namespace QTest {
template <> inline char *toString(const std::string &text) {
    return toString(QByteArray::fromStdString(text));
}
} // namespace QTest
