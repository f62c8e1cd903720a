#pragma once

#include <QString>
#include <optional>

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

// Index of the first `c` in DN text that no backslash escapes; -1 when none.
qsizetype IndexOfUnescaped(const QString& dnText, QChar c, qsizetype from = 0);

// The distinguished name of the object's parent: the text after the first
// unescaped ","; none for a name of a single component.
std::optional<QString> ParentDn(const QString& dn);

// The plain value of a DN's first component: "CN=Smith\, John,OU=…" gives "Smith, John".
QString FirstRdnValue(const QString& dn);
