/*
 * Both overloads convert to std::string, so GoogleTest's own printer does the quoting and
 * escaping.
 */
#include "support/qt_printing.h"

#include <string>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* os) {
    *os << ::testing::PrintToString(text.toStdString());
}

void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << ::testing::PrintToString(bytes.toStdString());
}
