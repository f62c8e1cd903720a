#include "sheet/number_format.h"

#include "sheet/cell_text.h"
#include "sheet/format_sections.h"
#include "sheet/number_section.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// The codes of the built-in formats that do not depend on the locale.
QString builtinCode(int id) {
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/??"); // the backslash keeps ??/ from reading as a trigraph
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 48:
        return QStringLiteral("##0.0E+0");
    default:
        return {};
    }
}

// Elapsed time, [h]:mm:ss and its kin: the whole span in the bracketed unit,
// the smaller units within it.
std::optional<QString> elapsedText(double days, const QString& code) {
    static const QRegularExpression elapsed(QStringLiteral("\\[(h+|m+|s+)\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!elapsed.match(code).hasMatch()) {
        return std::nullopt;
    }
    const qint64 seconds = std::llround(std::fabs(days) * 86400.0);
    QString text = days < 0 ? QStringLiteral("-") : QString();
    bool hoursShown = false;
    bool minutesShown = false;
    static const QRegularExpression part(
        QStringLiteral("\\[(h+|m+|s+)\\]|(h+|m+|s+)|\"([^\"]*)\"|\\\\(.)|(.)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto match = part.globalMatch(code); match.hasNext();) {
        const QRegularExpressionMatch piece = match.next();
        const QString unit = (piece.captured(1) + piece.captured(2)).toLower();
        if (unit.isEmpty()) {
            text += piece.captured(3) + piece.captured(4) + piece.captured(5);
            continue;
        }
        const bool whole = !piece.captured(1).isEmpty();
        qint64 amount = 0;
        if (unit.startsWith(QLatin1Char('h'))) {
            amount = seconds / 3600;
            hoursShown = true;
        } else if (unit.startsWith(QLatin1Char('m'))) {
            amount = whole || !hoursShown ? seconds / 60 : (seconds / 60) % 60;
            minutesShown = true;
        } else {
            amount = whole || (!hoursShown && !minutesShown) ? seconds : seconds % 60;
        }
        text += QStringLiteral("%1").arg(amount, int(unit.size()), 10, QLatin1Char('0'));
    }
    return text;
}

} // namespace

QString FormattedNumber(double value, const NumberFormat& format, bool from1904) {
    if (!std::isfinite(value)) {
        return NumberText(value);
    }
    const QString code = format.code.isEmpty() ? builtinCode(format.id) : format.code;
    // Excel takes format codes of at most 255 characters; a longer one, which
    // only a damaged or hostile file holds, would cost its length per cell.
    constexpr qsizetype LongestCode = 255;
    if (code.size() > LongestCode) {
        return NumberText(value);
    }
    if (code.isEmpty()) {
        const DateTimeKind kind = DateTimeKindOf(format.id, QString());
        return kind == DateTimeKind::None ? NumberText(value) : DateTimeText(value, kind, from1904);
    }
    const ChosenSection chosen = ChooseFormatSection(SplitFormatSections(code), value);
    if (chosen.code.isEmpty()) {
        return {}; // a section left empty hides the number
    }
    if (const std::optional<QString> elapsed = elapsedText(value, chosen.code)) {
        return *elapsed;
    }
    if (const DateTimeKind kind = DateTimeKindOf(0, chosen.code); kind != DateTimeKind::None) {
        return DateTimeText(value, kind, from1904);
    }
    const ShownNumber shown = ShowNumberSection(chosen.code, std::fabs(value));
    return (chosen.minusSign && !shown.showsOnlyZeros ? QStringLiteral("-") : QString()) +
           shown.text;
}
