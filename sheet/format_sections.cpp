/*
 * Splits a number format code into sections at semicolons outside quotes, strips each section's
 * leading condition and colour brackets, and picks the section a given number is shown by. Both
 * passes track quotes and backslash escapes the same way, so a quoted or escaped semicolon,
 * bracket or quote stays in the code. ChooseFormatSection reads the first section unchecked, so it
 * needs a list with at least one section, which SplitFormatSections always returns.
 */
#include "sheet/format_sections.h"

#include <QRegularExpression>

namespace {

// A bracket at the section's start: a condition, a colour, or something to keep.
bool isColour(const QString& inside) {
    static const QStringList colours = {QStringLiteral("black"),   QStringLiteral("blue"),
                                        QStringLiteral("cyan"),    QStringLiteral("green"),
                                        QStringLiteral("magenta"), QStringLiteral("red"),
                                        QStringLiteral("white"),   QStringLiteral("yellow")};
    const QString lower = inside.toLower();
    // Named colours must match whole, in any case; anything starting with "color" counts too, so
    // [Color10] is dropped.
    return colours.contains(lower) || lower.startsWith(QStringLiteral("color"));
}

std::optional<FormatSection::Condition> conditionOf(const QString& inside) {
    // Accepts a relation and a plain decimal operand with an optional exponent, blanks allowed
    // around each: [>= 100] gives ">=" and 100, while [Red] or [h] gives no condition.
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(<=|>=|<>|<|>|=)\\s*(-?[0-9]+(?:\\.[0-9]+)?(?:[eE][-+]?[0-9]+)?)\\s*$"));
    const QRegularExpressionMatch match = form.match(inside);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return FormatSection::Condition{match.captured(1), match.captured(2).toDouble()};
}

// Takes the brackets that are conditions or colours out of a section.
FormatSection sectionOf(const QString& raw) {
    FormatSection section;
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('\\') && i + 1 < raw.size()) {
            section.code += c;
            section.code += raw.at(++i);
            continue;
        } else if (!quoted && c == QLatin1Char('[')) {
            // A bracket with no closing one, or one that is neither a condition nor a colour, such
            // as [h] or [$USD-409], stays in the code for the section's reader.
            const qsizetype close = raw.indexOf(QLatin1Char(']'), i);
            if (close > i) {
                const QString inside = raw.mid(i + 1, close - i - 1);
                if (const auto condition = conditionOf(inside)) {
                    section.condition = condition;
                    i = close;
                    continue;
                }
                if (isColour(inside)) {
                    i = close;
                    continue;
                }
            }
        }
        section.code += c;
    }
    return section;
}

} // namespace

bool FormatSection::Condition::holdsFor(double value) const {
    if (relation == QLatin1String("<")) {
        return value < operand;
    }
    if (relation == QLatin1String("<=")) {
        return value <= operand;
    }
    if (relation == QLatin1String(">")) {
        return value > operand;
    }
    if (relation == QLatin1String(">=")) {
        return value >= operand;
    }
    if (relation == QLatin1String("<>")) {
        return value != operand;
    }
    // The pattern leaves only "=" as the remaining relation, so the fallback compares for
    // equality.
    return value == operand;
}

QList<FormatSection> SplitFormatSections(const QString& code) {
    QList<FormatSection> sections;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('\\') && i + 1 < code.size()) {
            current += c;
            current += code.at(++i);
            continue;
        } else if (!quoted && c == QLatin1Char(';')) {
            sections << sectionOf(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The text after the last semicolon is always a section: "0;" gives two, the second empty, and
    // an empty code gives one empty section.
    sections << sectionOf(current);
    return sections;
}

ChosenSection ChooseFormatSection(const QList<FormatSection>& sections, double value) {
    // Only the first three sections take numbers; a fourth is for text.
    const qsizetype numeric = std::min<qsizetype>(sections.size(), 3);
    const bool conditional =
        sections.first().condition || (numeric > 1 && sections.at(1).condition);
    if (conditional) {
        // [c1]A;[c2]B;C — the first condition that holds, else the section
        // after the conditional ones. A number shown by a condition keeps
        // its sign unless that condition only takes negative numbers.
        for (qsizetype i = 0; i < std::min<qsizetype>(numeric, 2); ++i) {
            const auto& condition = sections.at(i).condition;
            if (condition && condition->holdsFor(value)) {
                // [<0] or [<=-5] take only negatives, so their section writes the sign itself,
                // whereas [<100] holding for -5 keeps the minus.
                const bool onlyNegative =
                    (condition->relation.startsWith(QLatin1Char('<')) && condition->operand <= 0);
                return {sections.at(i).code, value < 0 && !onlyNegative};
            }
            // Among conditional sections, one without a condition takes whatever reaches it:
            // "[>100]0;0.00" shows 5 by the second section.
            if (!condition) {
                return {sections.at(i).code, value < 0};
            }
        }
        if (numeric == 3) {
            return {sections.at(2).code, value < 0};
        }
        // This is reached with two conditional sections when neither holds, as with 50 under
        // "[>100]A;[<0]B".
        return {QStringLiteral("General"), value < 0};
    }
    // Plain sections: one section takes every number; with two, zero goes to the first; with
    // three, zero goes to the third. A negative number's own section writes no minus, so "0;(0)"
    // shows -3 as (3).
    if (numeric == 1 || value > 0 || (value == 0 && numeric == 2)) {
        return {sections.first().code, value < 0};
    }
    if (value < 0) {
        return {sections.at(1).code, false};
    }
    return {sections.at(2).code, false};
}
