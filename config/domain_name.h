#pragma once

#include <QString>

// The UPN suffix that goes with a domain name: "@" and the name with the
// letters A to Z in lower case (other letters keep their case).
inline QString UpnSuffixFor(const QString& domainName) {
    QString suffix = QStringLiteral("@") + domainName;
    for (QChar& c : suffix) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return suffix;
}
