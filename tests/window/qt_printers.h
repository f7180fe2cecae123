#pragma once

#include <QString>
#include <ostream>

// Lets failing expectations print Qt texts readably (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}
