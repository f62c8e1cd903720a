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
    const auto significant15 = [](double number) {
        return QString::number(number, 'g', 15).toDouble();
    };
    const double scale = std::pow(10.0, format.decimals);
    const double scaled =
        significant15(significant15(format.percent ? value * 100 : value) * scale);
    const double shown = std::round(scaled) / scale;
    QString text = QString::number(std::fabs(shown), 'f', format.decimals);
    const qsizetype integerLength =
        format.decimals > 0 ? text.indexOf(QLatin1Char('.')) : text.size();
    if (integerLength < format.integerDigits) {
        text.prepend(QString(format.integerDigits - integerLength, QLatin1Char('0')));
    }
    const bool negative = shown < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? QStringLiteral("-") : QString()) + text +
           (format.percent ? QStringLiteral("%") : QString());
}

// The sections of a format code, split at the semicolons outside quotes.
QStringList sectionsOf(const QString& code) {
    QStringList sections{QString()};
    bool quoted = false;
    for (const QChar c : code) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        }
        if (c == QLatin1Char(';') && !quoted) {
            sections << QString();
        } else {
            sections.last() += c;
        }
    }
    return sections;
}

// A format whose sections are quoted text only shows that text: the
// positive, negative and zero sections, as the boolean format
// "TRUE";"TRUE";"FALSE" that LibreOffice gives a formula such as =A1>0.
std::optional<QString> literalSectionText(double value, const QString& code) {
    static const QRegularExpression literal(QStringLiteral("^(\"[^\"]*\")+$"));
    const QStringList sections = sectionsOf(code);
    if (sections.size() < 2 || sections.size() > 3) {
        return std::nullopt;
    }
    for (const QString& section : sections) {
        if (!literal.match(section).hasMatch()) {
            return std::nullopt;
        }
    }
    const qsizetype which = value > 0 ? 0 : (value < 0 ? 1 : (sections.size() > 2 ? 2 : 0));
    return QString(sections[which]).remove(QLatin1Char('"'));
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
    if (const std::optional<QString> literal = literalSectionText(value, format.code)) {
        return *literal;
    }
    if (const std::optional<DigitsFormat> digits = digitsFormatOf(format)) {
        return digitsText(value, *digits);
    }
    return NumberText(value);
}
