#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A number format code split as the spreadsheet reads it: up to four
// sections separated by semicolons (positive; negative; zero; text), each
// with an optional condition such as [>=100]. Colours ([Red], [Color10])
// are dropped; everything else of a section's code is kept.
struct FormatSection {
    QString code;
    struct Condition {
        QString relation; // "<", "<=", ">", ">=", "=", "<>"
        double operand = 0;
        bool holdsFor(double value) const;
    };
    std::optional<Condition> condition;
};

QList<FormatSection> SplitFormatSections(const QString& code);

// The section a number is shown by, and whether its minus sign is shown:
// a negative number shown by a section of its own shows none (the section
// writes what it wants), one shown by the first section shows it.
struct ChosenSection {
    QString code;
    bool minusSign = false;
};
ChosenSection ChooseFormatSection(const QList<FormatSection>& sections, double value);
