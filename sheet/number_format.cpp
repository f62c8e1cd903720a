#include "sheet/number_format.h"

#include "sheet/cell_text.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

// A format of zeros with optional decimals and percent sign: "00000",
// "0.00", "0%", "0.00%".
struct DigitsFormat {
    int integerDigits = 1;
    int decimals = 0;
    bool percent = false;
};

QString builtinCode(int id) {
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    default:
        return {};
    }
}

std::optional<DigitsFormat> digitsFormatOf(const NumberFormat& format) {
    static const QRegularExpression zeros(QStringLiteral("^(0+)(?:\\.(0+))?(%?)$"));
    const QString code = format.code.isEmpty() ? builtinCode(format.id) : format.code;
    const QRegularExpressionMatch match = zeros.match(code);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return DigitsFormat{int(match.capturedLength(1)), int(match.capturedLength(2)),
                        match.capturedLength(3) > 0};
}

// Rounds as the spreadsheet shows a number: first to the 15 significant
// digits it keeps, then half away from zero at the decimals shown.
QString digitsText(double value, const DigitsFormat& format) {
    double shown = format.percent ? value * 100 : value;
    shown = QString::number(shown, 'g', 15).toDouble();
    const double scale = std::pow(10.0, format.decimals);
    shown = std::round(shown * scale) / scale;
    QString text = QString::number(std::fabs(shown), 'f', format.decimals);
    const qsizetype integerLength = format.decimals > 0 ? text.indexOf(QLatin1Char('.')) : text.size();
    if (integerLength < format.integerDigits) {
        text.prepend(QString(format.integerDigits - integerLength, QLatin1Char('0')));
    }
    const bool negative = shown < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? QStringLiteral("-") : QString()) + text +
           (format.percent ? QStringLiteral("%") : QString());
}

} // namespace

QString FormattedNumber(double value, const NumberFormat& format, bool from1904) {
    if (!std::isfinite(value)) {
        return NumberText(value);
    }
    if (const DateTimeKind kind = DateTimeKindOf(format.id, format.code);
        kind != DateTimeKind::None) {
        return DateTimeText(value, kind, from1904);
    }
    if (const std::optional<DigitsFormat> digits = digitsFormatOf(format)) {
        return digitsText(value, *digits);
    }
    return NumberText(value);
}
