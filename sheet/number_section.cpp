/*
 * Writes one number-format section for a non-negative magnitude. The code is cut into tokens, and
 * its commas are classed as grouping, scaling or text. Percent signs and scaling commas then
 * rescale the magnitude before one writer runs: fraction when a slash directly follows a digit
 * placeholder, scientific when an exponent mark is present, otherwise numberPart. Each path also
 * sets showsOnlyZeros from the digits it rounds to, and the caller decides on a minus sign from
 * that.
 */
#include "sheet/number_section.h"

#include "sheet/cell_text.h"
#include "sheet/decimal_digits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// General stands both for the word General and for @; each prints the magnitude as NumberText
// does.
enum class Kind { Literal, Digit, Point, Comma, Percent, Exponent, Slash, General };

struct Token {
    Kind kind;
    QString text; // a literal's text; an exponent's "E+" or "e-"; a digit's placeholder
};

bool startsWithWord(const QString& code, qsizetype at, QLatin1String word) {
    return code.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

std::vector<Token> tokensOf(const QString& code) {
    std::vector<Token> tokens;
    // Only the first '.' is the decimal point; later ones fall through to plain literals.
    bool point = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            // A quote with no closing quote takes the rest of the code as text.
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? code.size() : close;
            tokens.push_back({Kind::Literal, code.mid(i + 1, end - i - 1)});
            i = end;
        } else if (c == QLatin1Char('\\')) {
            tokens.push_back({Kind::Literal, code.mid(i + 1, 1)});
            ++i;
        } else if (c == QLatin1Char('_')) {
            tokens.push_back({Kind::Literal, QStringLiteral(" ")}); // room of the next character
            // The character after _ only sets the width of the space, so it is skipped.
            ++i;
        } else if (c == QLatin1Char('*')) {
            ++i; // a fill to the cell's width, which is not known here
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            const QString inside = code.mid(i + 1, (close < 0 ? code.size() : close) - i - 1);
            // Only a bracket opening with $ writes text, namely the part before its first '-'.
            // Every other bracket is dropped, and an unclosed one swallows the rest of the code.
            if (inside.startsWith(QLatin1Char('$'))) {
                tokens.push_back({Kind::Literal, inside.mid(1).section(QLatin1Char('-'), 0, 0)});
            }
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            tokens.push_back({Kind::Digit, QString(c)});
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            tokens.push_back({Kind::Point, {}});
        } else if (c == QLatin1Char(',')) {
            tokens.push_back({Kind::Comma, {}});
        } else if (c == QLatin1Char('%')) {
            tokens.push_back({Kind::Percent, QStringLiteral("%")});
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < code.size() &&
                   (code.at(i + 1) == QLatin1Char('+') || code.at(i + 1) == QLatin1Char('-'))) {
            tokens.push_back({Kind::Exponent, code.mid(i, 2)});
            ++i;
        } else if (c == QLatin1Char('/')) {
            tokens.push_back({Kind::Slash, {}});
        } else if (startsWithWord(code, i, QLatin1String("General"))) {
            tokens.push_back({Kind::General, {}});
            // Together with the loop's own step, this skips all seven letters, which are matched
            // in any case.
            i += 6;
        } else if (c == QLatin1Char('@')) {
            tokens.push_back({Kind::General, {}});
        } else {
            tokens.push_back({Kind::Literal, QString(c)});
        }
    }
    return tokens;
}

bool isDigit(const std::vector<Token>& tokens, std::size_t at) {
    return at < tokens.size() && tokens[at].kind == Kind::Digit;
}

// A comma between digit placeholders groups thousands; one after the last
// placeholder of the integer part divides by a thousand; any other is text.
struct Commas {
    // Set when a comma sits between placeholders; numberPart then groups the whole integer part.
    bool grouping = false;
    // Each of these commas divides by a thousand: "#,##0,," has two, so it shows 1234567 as 1.
    int scaling = 0;
};

Commas commasOf(std::vector<Token>& tokens) {
    Commas commas;
    bool digitBefore = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token& token = tokens[i];
        if (token.kind == Kind::Point || token.kind == Kind::Exponent) {
            // A point keeps the integer part's "placeholder seen", while an exponent mark starts
            // afresh, so a comma right after E+ is text.
            digitBefore = token.kind == Kind::Point && digitBefore;
        }
        if (token.kind == Kind::Digit) {
            digitBefore = true;
        }
        if (token.kind != Kind::Comma) {
            continue;
        }
        // A run of commas is judged by what follows the whole run, so each comma of ",," after the
        // last placeholder scales.
        std::size_t next = i + 1;
        while (next < tokens.size() && tokens[next].kind == Kind::Comma) {
            ++next;
        }
        if (digitBefore && isDigit(tokens, next)) {
            commas.grouping = true;
            // With its text cleared, numberPart writes nothing for the comma itself.
            token.text.clear();
        } else if (digitBefore) {
            ++commas.scaling;
            token.text.clear();
        } else {
            // A comma before any placeholder is plain text.
            token = {Kind::Literal, QStringLiteral(",")};
        }
    }
    return commas;
}

// A 0 placeholder pads with a zero, ? with a space and # with nothing.
QString placeholderFill(const QString& placeholder) {
    if (placeholder == QLatin1String("0")) {
        return QStringLiteral("0");
    }
    return placeholder == QLatin1String("?") ? QStringLiteral(" ") : QString();
}

// The integer digits spread over the integer placeholders, as each shows
// them: the first takes the digits beyond the placeholders' count.
std::vector<QString> integerTexts(const QString& digits, const std::vector<QString>& placeholders) {
    const qsizetype count = qsizetype(placeholders.size());
    std::vector<QString> texts(placeholders.size());
    for (qsizetype k = 0; k < count; ++k) {
        // Digits fill placeholders from the right. "12345" over #,0,0 gives "123", "4", "5", and
        // "7" over 0,0,0 gives "0", "0", "7". A number below one has no integer digits, so # shows
        // nothing and 0 shows 0.
        const qsizetype fromRight = count - 1 - k;
        QString text =
            k == 0 && digits.size() > count ? digits.left(digits.size() - count) : QString();
        text += fromRight < digits.size() ? QString(digits.at(digits.size() - 1 - fromRight))
                                          : placeholderFill(placeholders[std::size_t(k)]);
        texts[std::size_t(k)] = text;
    }
    return texts;
}

// Inserts a comma before every third digit counted from the right, passing over spaces from ?
// uncounted, so "1234567" becomes "1,234,567".
QString grouped(const QString& integer) {
    QString text;
    int digits = 0;
    for (qsizetype i = integer.size() - 1; i >= 0; --i) {
        const QChar c = integer.at(i);
        if (c.isDigit()) {
            if (digits > 0 && digits % 3 == 0) {
                text.prepend(QLatin1Char(','));
            }
            ++digits;
        }
        text.prepend(c);
    }
    return text;
}

// The decimals as their placeholders show them: trailing zeros of # are
// dropped, of ? become spaces.
std::vector<QString> decimalTexts(const QString& digits, const std::vector<QString>& placeholders) {
    std::vector<QString> texts(placeholders.size());
    // Walks leftwards from the last decimal; the first nonzero digit or any 0 placeholder ends the
    // trailing run. "500" over 0,#,# gives "5", "", "", and over 0,?,? it gives "5", " ", " ".
    // Digits are indexed by placeholder, so there must be one digit for each.
    bool trailing = true;
    for (qsizetype j = qsizetype(placeholders.size()) - 1; j >= 0; --j) {
        const QChar digit = digits.at(j);
        const QString& placeholder = placeholders[std::size_t(j)];
        if (trailing && digit == QLatin1Char('0') && placeholder != QLatin1String("0")) {
            texts[std::size_t(j)] = placeholderFill(placeholder);
            continue;
        }
        trailing = false;
        texts[std::size_t(j)] = QString(digit);
    }
    return texts;
}

std::vector<QString> placeholdersIn(const std::vector<Token>& tokens, std::size_t from,
                                    std::size_t to) {
    std::vector<QString> found;
    for (std::size_t i = from; i < to && i < tokens.size(); ++i) {
        if (tokens[i].kind == Kind::Digit) {
            found.push_back(tokens[i].text);
        }
    }
    return found;
}

// Returns the list's size when the kind is absent, so used as a range bound it selects nothing
// past the end.
std::size_t indexOf(const std::vector<Token>& tokens, Kind kind, std::size_t from = 0) {
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (tokens[i].kind == kind) {
            return i;
        }
    }
    return tokens.size();
}

// Writes the number part of tokens [from, to): integer placeholders, the
// point and decimals, with the literals between them, for `number` rounded
// as the placeholders ask.
QString numberPart(const std::vector<Token>& tokens, std::size_t from, std::size_t to,
                   DecimalDigits number, bool grouping, double magnitude) {
    const std::size_t point = std::min(indexOf(tokens, Kind::Point, from), to);
    const std::vector<QString> integers = placeholdersIn(tokens, from, point);
    const std::vector<QString> decimals = placeholdersIn(tokens, point, to);
    // number arrives by value, so this rounding leaves the caller's copy unchanged.
    number.roundTo(int(decimals.size()));
    const std::vector<QString> integerShown = integerTexts(number.integerPart(), integers);
    const std::vector<QString> decimalShown =
        decimalTexts(number.fractionPart(int(decimals.size())), decimals);
    QString text;
    std::size_t integer = 0;
    std::size_t decimal = 0;
    for (std::size_t i = from; i < to; ++i) {
        const Token& token = tokens[i];
        if (token.kind == Kind::Digit && i < point) {
            // With grouping, the first integer placeholder writes all integer texts joined and
            // grouped, and the rest add nothing.
            if (grouping) {
                if (integer++ == 0) {
                    QString all;
                    for (const QString& part : integerShown) {
                        all += part;
                    }
                    text += grouped(all);
                }
            } else {
                text += integerShown[integer++];
            }
        } else if (token.kind == Kind::Digit) {
            text += decimalShown[decimal++];
        } else if (token.kind == Kind::Point) {
            text += QLatin1Char('.');
        } else if (token.kind == Kind::General) {
            // General writes the unrounded magnitude, whatever the placeholders ask.
            text += NumberText(magnitude);
        } else if (token.kind != Kind::Exponent && token.kind != Kind::Slash) {
            text += token.text;
        }
    }
    return text;
}

// In plain notation the exponent is chosen so the leading digits fill the integer placeholders:
// 12345 under "0.00E+00" gives 1.23E+04. With several integer placeholders and a first one that is
// not 0, the exponent is instead a multiple of their count: "##0.0E+0" shows 12345 as 12.3E+3.
ShownNumber scientific(const std::vector<Token>& tokens, std::size_t exponentAt, double magnitude) {
    const std::size_t point = std::min(indexOf(tokens, Kind::Point), exponentAt);
    const std::vector<QString> integers = placeholdersIn(tokens, 0, point);
    const int decimals = int(placeholdersIn(tokens, point, exponentAt).size());
    const int integerCount = std::max<int>(1, int(integers.size()));
    const bool engineering = integers.size() > 1 && integers.front() != QLatin1String("0");
    DecimalDigits number = DecimalDigits::of(magnitude);
    int exponent = 0;
    if (!number.isZero()) {
        const int power = number.exponent - 1; // of the leading digit
        exponent = engineering ? int(std::floor(double(power) / integerCount)) * integerCount
                               : power - integerCount + 1;
        DecimalDigits mantissa = number;
        mantissa.exponent -= exponent;
        mantissa.roundTo(decimals);
        if (!engineering && mantissa.integerPart().size() > integerCount) {
            ++exponent; // 9.99 rounded to 10.0: one more power of ten
        }
        number.exponent -= exponent;
    }
    ShownNumber shown;
    shown.text = numberPart(tokens, 0, exponentAt, number, false, magnitude);
    const QString& mark = tokens[exponentAt].text;
    // The mark's letter keeps its case. A negative exponent always shows '-', and a positive one
    // shows '+' only after E+.
    shown.text += mark.at(0);
    if (exponent < 0) {
        shown.text += QLatin1Char('-');
    } else if (mark.at(1) == QLatin1Char('+')) {
        shown.text += QLatin1Char('+');
    }
    const std::vector<QString> exponentDigits = placeholdersIn(tokens, exponentAt, tokens.size());
    // Only 0 placeholders after the mark set a minimum width, so E+00 writes exponent 4 as 04,
    // while # adds no padding.
    const auto zeros =
        std::count(exponentDigits.begin(), exponentDigits.end(), QStringLiteral("0"));
    QString power = QString::number(std::abs(exponent));
    if (power.size() < zeros) {
        power.prepend(QString(zeros - power.size(), QLatin1Char('0')));
    }
    shown.text += power;
    for (std::size_t i = exponentAt + 1; i < tokens.size(); ++i) {
        if (tokens[i].kind == Kind::Literal) {
            shown.text += tokens[i].text;
        }
    }
    // Judged on the unrounded magnitude: any number whose digits are not all zero keeps a nonzero
    // leading mantissa digit.
    DecimalDigits check = DecimalDigits::of(magnitude);
    shown.showsOnlyZeros = check.isZero();
    return shown;
}

// The fraction nearest to `value` (0 <= value < 1, or any for an improper
// fraction) whose denominator is at most `largest`: the best of the
// continued fraction's convergents and the semiconvergent before the bound,
// found in a few dozen steps whatever the bound.
std::pair<qint64, qint64> nearestFraction(double value, qint64 largest) {
    largest = std::clamp<qint64>(largest, 1, 1'000'000'000);
    // p0/q0 and p1/q1 are the last two convergents, seeded as 0/1 and 1/0 so that the first step
    // yields floor(value)/1.
    qint64 p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = value;
    for (int step = 0; step < 64; ++step) {
        const double whole = std::floor(rest);
        // A huge partial quotient means the remainder was all but zero, so the loop stops with the
        // convergent reached so far.
        if (whole > 1e15) {
            break;
        }
        const auto a = qint64(whole);
        // When the next convergent's denominator would pass the bound, the code takes the
        // semiconvergent with the largest k that fits, but only if it lies nearer than the last
        // convergent.
        if (a * q1 + q0 > largest) {
            const qint64 k = q1 == 0 ? 0 : (largest - q0) / q1;
            const qint64 p = p0 + k * p1;
            const qint64 q = q0 + k * q1;
            const bool semi = q1 == 0 || (q > 0 && std::fabs(value - double(p) / double(q)) <
                                                       std::fabs(value - double(p1) / double(q1)));
            return semi ? std::pair{p, q} : std::pair{p1, q1};
        }
        const qint64 p2 = a * p1 + p0;
        const qint64 q2 = a * q1 + q0;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        // 0.75 yields 0/1, 1/1, then 3/4, where the remainder vanishes and the loop stops.
        if (rest - whole < 1e-12) {
            break;
        }
        rest = 1.0 / (rest - whole);
    }
    // q1 stays 0 only when the very first quotient was too large, and such a value shows as itself
    // rounded, over 1.
    return q1 == 0 ? std::pair<qint64, qint64>{qint64(std::llround(value)), 1} : std::pair{p1, q1};
}

QString padded(const QString& digits, const std::vector<QString>& placeholders, bool left) {
    QString text = digits;
    while (text.size() < qsizetype(placeholders.size())) {
        const QString& placeholder =
            placeholders[std::size_t(left ? placeholders.size() - 1 - text.size() : text.size())];
        const QString fill = placeholderFill(placeholder);
        if (fill.isEmpty()) {
            break;
        }
        text = left ? fill + text : text + fill;
    }
    return text;
}

ShownNumber fraction(const std::vector<Token>& tokens, std::size_t slash, double magnitude) {
    // The numerator is the run of placeholders just before the slash; a run
    // before that, set apart by a literal, is the whole part.
    std::size_t numeratorStart = slash;
    while (numeratorStart > 0 && tokens[numeratorStart - 1].kind == Kind::Digit) {
        --numeratorStart;
    }
    const std::vector<QString> numerators = placeholdersIn(tokens, numeratorStart, slash);
    const std::vector<QString> wholes = placeholdersIn(tokens, 0, numeratorStart);
    std::vector<QString> denominators;
    QString fixed;
    std::size_t end = slash + 1;
    // After the slash, placeholders form the denominator, while literal digits form a fixed one
    // instead, as in ?/8, since only 0, # and ? are placeholder tokens. The scan stops at the
    // first other token, and end marks where the trailing literals begin.
    for (; end < tokens.size(); ++end) {
        if (tokens[end].kind == Kind::Digit && fixed.isEmpty()) {
            denominators.push_back(tokens[end].text);
        } else if (tokens[end].kind == Kind::Literal && denominators.empty() &&
                   tokens[end].text.size() == 1 && tokens[end].text.at(0).isDigit()) {
            fixed += tokens[end].text;
        } else {
            break;
        }
    }
    const bool hasWhole = !wholes.empty();
    // Without whole placeholders the fraction is improper: 1.5 under "?/?" gives 3/2.
    double whole = hasWhole ? std::floor(magnitude) : 0;
    const double part = magnitude - whole;
    qint64 numerator = 0;
    qint64 denominator = 1;
    if (!fixed.isEmpty()) {
        // A fixed denominator is used as written, and the numerator is rounded and left unreduced:
        // 0.3 under "?/8" gives 2/8.
        denominator = std::max<qint64>(1, fixed.toLongLong());
        numerator = std::llround(part * double(denominator));
    } else {
        const qint64 largest =
            qint64(std::pow(10.0, double(std::clamp<std::size_t>(denominators.size(), 1, 9)))) - 1;
        std::tie(numerator, denominator) = nearestFraction(part, largest);
    }
    // A fraction rounded up to one carries into the whole part: 0.99 under "# ?/?" becomes 1.
    if (hasWhole && numerator == denominator) {
        whole += 1;
        numerator = 0;
    }
    ShownNumber shown;
    shown.showsOnlyZeros = whole == 0 && numerator == 0;
    // With no whole number, the whole placeholders show their fill: nothing for #, a zero for 0.
    QString wholeText = whole > 0 ? QString::number(whole, 'f', 0) : QString();
    if (wholeText.isEmpty()) {
        wholeText = padded(QString(), wholes, true);
    }
    // With a whole part and no fraction, only the whole number shows, 0 if need be. The literals
    // before the numerator and the fraction itself are left out, so 3 under "# ?/?" shows 3.
    if (hasWhole && numerator == 0) {
        wholeText = whole > 0 ? QString::number(whole, 'f', 0) : QStringLiteral("0");
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (i < numeratorStart) {
            if (token.kind == Kind::Digit) {
                // The whole number goes where the first placeholder stands; later whole
                // placeholders add nothing.
                if (i == indexOf(tokens, Kind::Digit)) {
                    shown.text += wholeText;
                }
            } else if (token.kind == Kind::Literal && !(hasWhole && numerator == 0)) {
                shown.text += token.text;
            }
        } else if (i == numeratorStart && !(hasWhole && numerator == 0)) {
            // Numerator, slash and denominator are written together at the numerator's place, and
            // the tokens up to end are not written again.
            shown.text +=
                padded(QString::number(numerator), numerators, true) + QLatin1Char('/') +
                (fixed.isEmpty() ? padded(QString::number(denominator), denominators, false)
                                 : fixed);
        } else if (i >= end && token.kind == Kind::Literal) {
            shown.text += token.text;
        }
    }
    return shown;
}

} // namespace

ShownNumber ShowNumberSection(const QString& code, double magnitude) {
    std::vector<Token> tokens = tokensOf(code);
    const Commas commas = commasOf(tokens);
    const auto percents = std::count_if(tokens.begin(), tokens.end(), [](const Token& token) {
        return token.kind == Kind::Percent;
    });
    // Each % multiplies by a hundred: 0.125 under "0.0%" shows 12.5%.
    magnitude *= std::pow(100.0, double(percents));
    magnitude /= std::pow(1000.0, double(commas.scaling));
    // A slash counts as a fraction's only when it comes straight after a placeholder; any other
    // slash becomes text below.
    if (const std::size_t slash = indexOf(tokens, Kind::Slash);
        slash < tokens.size() && slash > 0 && tokens[slash - 1].kind == Kind::Digit) {
        return fraction(tokens, slash, magnitude);
    }
    for (Token& token : tokens) {
        if (token.kind == Kind::Slash) {
            token = {Kind::Literal, QStringLiteral("/")}; // not a fraction's: text
        }
    }
    if (const std::size_t exponent = indexOf(tokens, Kind::Exponent); exponent < tokens.size()) {
        return scientific(tokens, exponent, magnitude);
    }
    DecimalDigits number = DecimalDigits::of(magnitude);
    ShownNumber shown;
    shown.text = numberPart(tokens, 0, tokens.size(), number, commas.grouping, magnitude);
    const std::size_t point = indexOf(tokens, Kind::Point);
    // Rounded as the decimals ask, so 0.004 under "0.00" counts as zeros and -0.004 shows without
    // a minus.
    number.roundTo(int(placeholdersIn(tokens, point, tokens.size()).size()));
    const auto has = [&tokens](Kind kind) {
        return std::any_of(tokens.begin(), tokens.end(),
                           [kind](const Token& token) { return token.kind == kind; });
    };
    if (has(Kind::General)) {
        shown.showsOnlyZeros = magnitude == 0; // General shows every digit it has
    } else {
        // A section without placeholders writes no digit at all.
        shown.showsOnlyZeros = !has(Kind::Digit) || number.isZero();
    }
    return shown;
}
