/*
 * Checks two things: that FormattedNumber renders a stored value as the spreadsheet shows it, from
 * a built-in format id and a format code, and that DecodeXmlEscapes undoes only well-formed
 * _xHHHH_ escapes.
 */
#include "sheet/cell_text.h"
#include "sheet/number_format.h"
#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

TEST(FormattedNumber, ShowsWhatTheSpreadsheetShows) {
    // One rendering: the stored value, the cell's built-in format id, its format code and the
    // expected text. Where the code is empty the id chooses the format, as id 14 turns serial
    // 45356 into 05.03.2024.
    struct Case {
        double value;
        int id;
        const char* code;
        const char* shown;
    };
    // Serial 60 shows as 29.02.1900 and 61 as 01.03.1900, because the spreadsheet's day count
    // includes that day. The cases also cover sections split by semicolons, [$…] currency text,
    // elapsed-hour brackets, fractions and scaling commas.
    const Case cases[] = {
        {1234, 0, "00000", "01234"},
        {-5, 0, "000", "-005"},
        {2.5, 1, "", "3"}, // half away from zero, as the spreadsheet rounds
        {-0.4, 0, "0", "0"},
        {0.125, 9, "", "13%"},
        {0.125, 0, "0.00%", "12.50%"},
        {1.005, 2, "", "1.01"}, // 15 significant digits first: 1.00499999… is 1.005
        {42, 49, "@", "42"},
        {1, 0, "\"TRUE\";\"TRUE\";\"FALSE\"", "TRUE"},
        {0, 0, "\"TRUE\";\"TRUE\";\"FALSE\"", "FALSE"},
        {45356, 14, "", "05.03.2024"},
        {60, 14, "", "29.02.1900"},
        {60.5, 22, "", "29.02.1900 12:00:00"},
        {61, 0, "dd.mm.yyyy", "01.03.1900"},
        {1234567890123456789.0, 0, "", "1234567890123460000"}, // 15 significant digits
        {1234567890123450000.0, 0, "", "1234567890123450000"},
        {0.1, 0, "", "0.1"},
        {-2.5e-7, 0, "", "-2.5e-07"},
        {-0.0, 0, "", "0"},
        // Excel's format language beyond the common formats.
        {489290024005182976.0, 0, "0", "489290024005183000"},
        {1234.5, 0, "#,##0.00", "1,234.50"},
        {1234567, 3, "", "1,234,567"},
        {1234.5, 0, "[$USD-409] #,##0.00", "USD 1,234.50"},
        {12.5, 0, "[$CHF] 0.00", "CHF 12.50"},
        {1.2, 0, "[White]0.0", "1.2"},
        {1.5, 0, "[h]:mm:ss", "36:00:00"},
        {0.0625, 0, "[mm]:ss", "90:00"},
        {1.5, 46, "", "36:00:00"},
        {0.75, 0, "h:mm AM/PM", "18:00:00"}, // times as a Russian desktop shows them
        {5, 0, "0.00_ ", "5.00 "},
        {-1234.5, 39, "", "(1,234.50)"},
        {1234.5, 0, "_-* #,##0.00_-;-* #,##0.00_-;_-* \"-\"??_-;_-@_-", " 1,234.50 "},
        {-1234.5, 0, "_-* #,##0.00_-;-* #,##0.00_-;_-* \"-\"??_-;_-@_-", "-1,234.50 "},
        {0, 0, "_-* #,##0.00_-;-* #,##0.00_-;_-* \"-\"??_-;_-@_-", " -   "},
        {1.5, 12, "", "1 1/2"},
        {0.375, 0, "?/8", "3/8"},
        {2.75, 0, "# ?/4", "2 3/4"},
        {3.14159265, 0, "# ?\?/??", "3 14/99"},
        {0.3333, 0, "# ??\?/???", "   1/3  "}, // ? keeps a digit's room
        {0.123456789, 0, "????????????\?/?????????????",
         "     13566680/109890109    "}, // no search
        {12345, 11, "", "1.23E+04"},
        {0.000123, 0, "0.00E+00", "1.23E-04"},
        {12345, 48, "", "12.3E+3"},
        {5, 0, "0 \"шт.\"", "5 шт."},
        {5, 0, "\\#0", "#5"},
        {1234567, 0, "#,##0,", "1,235"},
        {1234567, 0, "0.0,,", "1.2"},
        {1500, 0, "[>=1000]#,##0;[<0]\"минус\";0", "1,500"},
        {-5, 0, "[>=1000]#,##0;[<0]\"минус\";0", "минус"},
        {5, 0, "[>=1000]#,##0;[<0]\"минус\";0", "5"},
        {5551234567.0, 0, "(###) ###-####", "(555) 123-4567"},
        {0, 0, "0;-0;;@", ""},
        {12.5, 0, "\"Итого: \"General", "Итого: 12.5"},
        {-0.3, 0, "General\" шт.\"", "-0.3 шт."},
        {-1.005, 0, "0.00", "-1.01"},
        {0.5, 0, "#.##", ".5"},
        {1.0 / 3.0, 0, "", "0.333333333333333"},
    };
    for (const Case& c : cases) {
        // The third argument is false in every case. A failure prints the value, id and code, so
        // the failing row can be found.
        EXPECT_EQ(FormattedNumber(c.value, {c.id, QString::fromUtf8(c.code)}, false),
                  QString::fromUtf8(c.shown))
            << c.value << " in " << c.id << " " << c.code;
    }
}

// Excel writes a character as _x, four hex digits, then _. _x005F_ stands for the underscore
// itself, so "_x005F_x0041_" decodes once to the literal text _x0041_ and is not decoded a second
// time.
TEST(DecodeXmlEscapes, UndoesExcelsEscapesOnly) {
    EXPECT_EQ(DecodeXmlEscapes(QStringLiteral("ул. Ленина_x000D_\nд. 1")),
              QStringLiteral("ул. Ленина\r\nд. 1"));
    EXPECT_EQ(DecodeXmlEscapes(QStringLiteral("_x005F_x0041_")), QStringLiteral("_x0041_"));
    // Hex digits may be lower or upper case.
    EXPECT_EQ(DecodeXmlEscapes(QStringLiteral("_x00e9_t_x00C9_")), QStringLiteral("étÉ"));
    // Each of these lacks part of the pattern: non-hex digits, only two digits, no closing
    // underscore, no opening underscore, or no digits at all. Every one comes back unchanged.
    for (const char* plain : {"_xZZZZ_", "_x12_", "a_x0041", "x0041_", "snake_x_case"}) {
        EXPECT_EQ(DecodeXmlEscapes(QString::fromUtf8(plain)), QString::fromUtf8(plain));
    }
}
