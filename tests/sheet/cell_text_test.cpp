#include "sheet/cell_text.h"
#include "sheet/number_format.h"
#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

TEST(FormattedNumber, ShowsWhatTheSpreadsheetShows) {
    struct Case {
        double value;
        int id;
        const char* code;
        const char* shown;
    };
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
        {1234567890123456789.0, 0, "", "1234567890123456800"},
        {1234567890123450000.0, 0, "", "1234567890123450000"},
        {0.1, 0, "", "0.1"},
        {-2.5e-7, 0, "", "-2.5e-07"},
        {-0.0, 0, "", "0"},
        {1234.5, 0, "#,##0.00", "1234.5"}, // formats beyond the common ones: as General
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormattedNumber(c.value, {c.id, QString::fromUtf8(c.code)}, false),
                  QString::fromUtf8(c.shown))
            << c.value << " in " << c.id << " " << c.code;
    }
}

TEST(DecodeXmlEscapes, UndoesExcelsEscapesOnly) {
    EXPECT_EQ(DecodeXmlEscapes(QStringLiteral("ул. Ленина_x000D_\nд. 1")),
              QStringLiteral("ул. Ленина\r\nд. 1"));
    EXPECT_EQ(DecodeXmlEscapes(QStringLiteral("_x005F_x0041_")), QStringLiteral("_x0041_"));
    EXPECT_EQ(DecodeXmlEscapes(QStringLiteral("_x00e9_t_x00C9_")), QStringLiteral("étÉ"));
    for (const char* plain : {"_xZZZZ_", "_x12_", "a_x0041", "x0041_", "snake_x_case"}) {
        EXPECT_EQ(DecodeXmlEscapes(QString::fromUtf8(plain)), QString::fromUtf8(plain));
    }
}
