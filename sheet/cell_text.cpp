/*
 * Turns the values stored in spreadsheet cells into the text the sheet shows. Numbers become plain
 * decimals, and date serials become dd.MM.yyyy and HH:mm:ss text. The file also decodes _xHHHH_
 * escapes in XML text and checks that bytes are well-formed UTF-8. DateTimeKindOf decides from a
 * number format's built-in id or its code whether a value is a date, a time, both or neither.
 * DateTimeText then formats the value by that kind, and it falls back to NumberText for None or
 * for a serial outside the date range.
 */
#include "sheet/cell_text.h"

#include "sheet/decimal_digits.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

// The test also catches -0.0, since -0.0 == 0.
QString NumberText(double value) {
    if (value == 0) {
        return QStringLiteral("0"); // and never "-0"
    }
    if (std::isfinite(value) && value == std::trunc(value)) {
        // The 15 significant digits the spreadsheet keeps, then zeros: a
        // number beyond them shows no digits that the cell does not hold.
        return (value < 0 ? QStringLiteral("-") : QString()) +
               DecimalDigits::of(value).integerPart();
    }
    // Fractions are shown with 15 significant digits, so 0.1 + 0.2 shows as 0.3.
    return QString::number(value, 'g', 15);
}

QString DecodeXmlEscapes(const QString& text) {
    // Text with no escape is returned unchanged, and nothing is copied.
    if (!text.contains(QStringLiteral("_x"))) {
        return text;
    }
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The check i + 6 < size makes sure the closing underscore exists. For example, "_x000D_"
        // becomes a carriage return.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() &&
            text.at(i + 1) == QLatin1Char('x') && text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort unit = text.mid(i + 2, 4).toUShort(&ok, 16);
            // When the four characters are not hex digits, the underscore is kept as a literal and
            // the scan moves on by one.
            if (ok) {
                decoded += QChar(unit);
                // Together with the loop's ++i, this steps past all seven characters of the
                // escape.
                i += 6;
                continue;
            }
        }
        decoded += text.at(i);
    }
    return decoded;
}

namespace {

// Drops quoted literals, escaped characters and bracketed sections such as
// colours and locales, which hold letters that are not date parts.
QString formatLetters(const QString& code) {
    QString letters;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            // The closing quote ends the literal, and neither quote is added to the letters.
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ||
                   code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            letters += QLatin1Char('h'); // a time's half of the day, not a month
            // The i + 1 index exists, because one of the matches covered at least three
            // characters. AM/PM takes 4 here plus the loop's 1, and A/P takes 2 plus 1.
            i += code.at(i + 1) == QLatin1Char('/') ? 2 : 4;
        } else if (c == QLatin1Char('[')) {
            // Elapsed-time brackets such as [h] are time parts; colours
            // ([White]), locales and currencies ([$USD-409]) are not.
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            const QString inside = code.mid(i + 1, (close < 0 ? code.size() : close) - i - 1);
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (elapsed.match(inside).hasMatch()) {
                // Elapsed minutes such as [mm] are counted as 's', so they read as time and never
                // as a month. [h] gives 'h' and [ss] gives 's'.
                letters += inside.toLower().at(0) == QLatin1Char('m') ? QStringLiteral("s")
                                                                      : inside.toLower().left(1);
            }
            // A bracket that is never closed takes in the rest of the code.
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // The character after an escape, a padding underscore or a fill asterisk is skipped,
            // so "\d" does not count as a day.
            ++i;
        } else {
            letters += c.toLower();
        }
    }
    return letters;
}

} // namespace

DateTimeKind DateTimeKindOf(int numberFormatId, const QString& formatCode) {
    // With no code, the built-in format ids decide: 14 is a date, 20 a time and 22 a date with
    // time.
    if (formatCode.isEmpty()) {
        if ((numberFormatId >= 14 && numberFormatId <= 17) ||
            (numberFormatId >= 27 && numberFormatId <= 36) ||
            (numberFormatId >= 50 && numberFormatId <= 58)) {
            return DateTimeKind::Date;
        }
        if ((numberFormatId >= 18 && numberFormatId <= 21) ||
            (numberFormatId >= 45 && numberFormatId <= 47)) {
            return DateTimeKind::Time;
        }
        return numberFormatId == 22 ? DateTimeKind::DateTime : DateTimeKind::None;
    }
    const QString letters = formatLetters(formatCode);
    const bool time = letters.contains(QLatin1Char('h')) || letters.contains(QLatin1Char('s'));
    const bool date = letters.contains(QLatin1Char('y')) || letters.contains(QLatin1Char('d')) ||
                      (!time && letters.contains(QLatin1Char('m')));
    if (date && time) {
        return DateTimeKind::DateTime;
    }
    return date ? DateTimeKind::Date : (time ? DateTimeKind::Time : DateTimeKind::None);
}

QString DateTimeText(double serial, DateTimeKind kind, bool from1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) {
        return NumberText(serial); // beyond 31.12.9999: not a date
    }
    double days = std::floor(serial);
    // Serial 60 is the 29th of February 1900 that never was, which the
    // spreadsheet shows all the same; later serials count from the 30th of
    // December 1899 to make up for it.
    QDate base = from1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 31);
    // Serial 59 gives 31.12.1899 + 59, which is 28.02.1900. Serial 61 gives 30.12.1899 + 61, which
    // is 01.03.1900.
    if (!from1904 && days >= 61) {
        base = QDate(1899, 12, 30);
    }
    // Serial 60 lands on 01.03.1900 from the 31 December base, and is shown as 29.02.1900 below.
    const bool leapDayThatNeverWas = !from1904 && days == 60;
    // The fraction of the day is rounded to the millisecond: 0.5 gives 43200000 ms, which is
    // 12:00:00. A fraction that rounds up to a whole day carries into the next date, because it is
    // added to moment and not to the date alone.
    const qint64 milliseconds = std::llround((serial - days) * 86400000.0);
    // UTC has no daylight-saving gaps, so every day added is a whole day.
    QDateTime moment(base.addDays(static_cast<qint64>(days)), QTime(0, 0), Qt::UTC);
    moment = moment.addMSecs(milliseconds);
    // The moment.date() check keeps a time on serial 60 that rounds onto 2 March from being shown
    // as 29 February.
    QString day = leapDayThatNeverWas && moment.date() == QDate(1900, 3, 1)
                      ? QStringLiteral("29.02.1900")
                      : moment.toString(QStringLiteral("dd.MM.yyyy"));
    switch (kind) {
    case DateTimeKind::Date:
        return day;
    case DateTimeKind::Time:
        return moment.toString(QStringLiteral("HH:mm:ss"));
    case DateTimeKind::DateTime:
        return day + moment.toString(QStringLiteral(" HH:mm:ss"));
    case DateTimeKind::None:
        break;
    }
    return NumberText(serial);
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        // The lead byte gives the sequence's length and its payload bits. Every later byte must
        // have the form 10xxxxxx.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            // Stray continuation bytes from 0x80 to 0xBF, and bytes from 0xF8 to 0xFF, cannot
            // start a sequence.
            return false;
        }
        // A sequence cut short by the end of the data is rejected.
        if (end - p < length) {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i] & 0x3F);
        }
        // For example, C0 80 decodes to 0, which is below the 0x80 required for two bytes, and ED
        // A0 80 decodes to the surrogate 0xD800.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false; // overlong forms, surrogates and beyond Unicode
        }
        p += length;
    }
    return true;
}
