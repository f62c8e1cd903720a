/*
 * Converts between plain RDN values and DN text. EscapeRdnValue serves the building of DNs;
 * UnescapeDnValue and IndexOfUnescaped serve the reading of them, and ParentDn and FirstRdnValue
 * are built on that separator search.
 */
#include "directory/relative_name.h"

#include <QByteArray>

namespace {

bool isSpecial(QChar c) {
    static const QString specials = QStringLiteral(",+\"\\<>;=");
    return specials.contains(c);
}

int hexValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

} // namespace

QString RelativeName::toDnText() const {
    return type + QLatin1Char('=') + EscapeRdnValue(value);
}

RelativeName ParseRelativeName(const QString& text, bool* ok) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    *ok = equals > 0;
    if (!*ok) {
        return {};
    }
    return {text.left(equals), text.mid(equals + 1)};
}

QString EscapeRdnValue(const QString& value) {
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A one-character value " " is both leading and trailing, yet gets one backslash, since
        // the flags are combined before escaping.
        const bool leading = i == 0 && (c == QLatin1Char(' ') || c == QLatin1Char('#'));
        const bool trailing = i == value.size() - 1 && c == QLatin1Char(' ');
        if (c.unicode() < 0x20) {
            // Control characters become a hex pair: tab (0x09) becomes "\09". toUpper leaves the
            // backslash unchanged and only capitalises the hex letters, so 0x1b gives "\1B".
            escaped += QStringLiteral("\\%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        if (leading || trailing || isSpecial(c)) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return escaped;
}

QString UnescapeDnValue(const QString& dnText) {
    if (!dnText.contains(QLatin1Char('\\'))) {
        return dnText;
    }
    // Hex escapes stand for UTF-8 bytes, so collect bytes and decode once.
    QByteArray bytes;
    for (qsizetype i = 0; i < dnText.size(); ++i) {
        const QChar c = dnText.at(i);
        // A backslash as the last character has nothing to escape and is kept as written.
        if (c != QLatin1Char('\\') || i + 1 >= dnText.size()) {
            bytes += QString(c).toUtf8();
            continue;
        }
        const int high = hexValue(dnText.at(i + 1));
        const int low = i + 2 < dnText.size() ? hexValue(dnText.at(i + 2)) : -1;
        // "\2C" gives the byte 0x2C; "\," has no hex digit after it and gives ",". "\2x" falls to
        // the else branch and gives "2", then "x" is read as plain text.
        if (high >= 0 && low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += QString(dnText.at(i + 1)).toUtf8();
            i += 1;
        }
    }
    return QString::fromUtf8(bytes);
}

qsizetype IndexOfUnescaped(const QString& dnText, QChar c, qsizetype from) {
    for (qsizetype i = from; i < dnText.size(); ++i) {
        if (dnText.at(i) == QLatin1Char('\\')) {
            // The skipped character is never matched, so "a\,b,c" with c="," gives 4. For a hex
            // pair the second digit is then compared too, but a hex digit is never a separator
            // such as ",".
            ++i; // the escaped character, or the first digit of a hex pair
        } else if (dnText.at(i) == c) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> ParentDn(const QString& dn) {
    const qsizetype comma = IndexOfUnescaped(dn, QLatin1Char(','));
    // A DN ending in its first unescaped comma, such as "CN=x,", also has no parent.
    if (comma < 0 || comma + 1 >= dn.size()) {
        return std::nullopt;
    }
    return dn.mid(comma + 1);
}

QString FirstRdnValue(const QString& dn) {
    const qsizetype comma = IndexOfUnescaped(dn, QLatin1Char(','));
    const QString first = comma < 0 ? dn : dn.left(comma);
    const qsizetype equals = first.indexOf(QLatin1Char('='));
    // A component without "=" is unescaped as a whole.
    return UnescapeDnValue(equals < 0 ? first : first.mid(equals + 1));
}
