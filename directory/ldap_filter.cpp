/*
 * Builds search filter text: each value is escaped byte by byte, and escaped values are joined
 * into one OR filter over a single attribute.
 */
#include "directory/ldap_filter.h"

QByteArray EscapeFilterValue(const QByteArray& value) {
    QByteArray escaped;
    for (const char c : value) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            // Two-digit hex after a backslash: '(' (40) becomes "\28", and NUL is padded to "\00".
            escaped += '\\' + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QByteArray AnyOfFilter(const QByteArray& attribute, const QStringList& values) {
    QByteArray filter = "(|";
    for (const QString& value : values) {
        filter += "(" + attribute + "=" + EscapeFilterValue(value.toUtf8()) + ")";
    }
    return filter + ")";
}
