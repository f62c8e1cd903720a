#pragma once

#include <QString>

// A relative distinguished name of one attribute, e.g. CN=Иванов Иван.
struct RelativeName {
    QString type;  // "CN", "OU", ...
    QString value; // the plain value, unescaped

    // The RDN as DN text, the value escaped so that it stays one value:
    // a cell holding "x,OU=Admins" must not name another container.
    QString toDnText() const;
};

// Splits "CN=value" at its first "=", taking the value literally (it is
// sheet text, not DN syntax). None when there is no "=" or no type.
RelativeName ParseRelativeName(const QString& text, bool* ok);

// Escapes a value for use as one RDN value in DN text.
QString EscapeRdnValue(const QString& value);

// Undoes DN escaping of one value taken from DN text ("Sales\, East" gives
// "Sales, East"; "\2C" gives ","); text without escapes is returned as is.
QString UnescapeDnValue(const QString& dnText);
