#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Failure messages show Qt strings as text rather than as arrays of bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << "{";
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i == 0 ? " " : ", ");
        PrintTo(list.at(i), out);
    }
    *out << " }";
}
