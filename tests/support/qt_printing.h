#pragma once
// Qt's strings in GoogleTest's failure messages: as escaped UTF-8 text in quotes, where GoogleTest
// on its own would print a QString's bytes or a QByteArray character by character. Found by
// argument-dependent lookup, so including this header is enough.

#include <ostream>

#include <QByteArray>
#include <QString>

void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);
