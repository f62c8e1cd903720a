/*
 * Checks that a cell's "type=value" text becomes one relative name with DN special characters
 * escaped. It also checks that UnescapeDnValue undoes both backslash-character and hex-pair
 * escapes, including round trips through EscapeRdnValue.
 */
#include "directory/relative_name.h"
#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

TEST(RelativeName, CellTextStaysOneValue) {
    struct Case {
        const char* text;
        const char* dn;
    };
    // Commas and equals signs are escaped so the value stays a single component. Leading and
    // trailing spaces and a leading '#' are escaped, and a tab becomes the hex pair \09.
    const Case cases[] = {
        {"CN=Иванов Иван", "CN=Иванов Иван"},
        {"CN=x,OU=Admins", "CN=x\\,OU\\=Admins"},
        {"CN= lead and trail ", "CN=\\ lead and trail\\ "},
        {"CN=#hash", "CN=\\#hash"},
        {"CN=a+b\"c\\d<e>f;g", "CN=a\\+b\\\"c\\\\d\\<e\\>f\\;g"},
        {"OU=tab\there", "OU=tab\\09here"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const RelativeName rdn = ParseRelativeName(QString::fromUtf8(c.text), &ok);
        ASSERT_TRUE(ok) << c.text;
        EXPECT_EQ(rdn.toDnText(), QString::fromUtf8(c.dn)) << c.text;
    }
    // ok starts true so the test proves the parser clears it on text without '='.
    bool ok = true;
    ParseRelativeName(QStringLiteral("no equals sign"), &ok);
    EXPECT_FALSE(ok);
}

TEST(RelativeName, UnescapeUndoesDnEscaping) {
    EXPECT_EQ(UnescapeDnValue(QStringLiteral("Sales\\, East")), QStringLiteral("Sales, East"));
    EXPECT_EQ(UnescapeDnValue(QStringLiteral("a\\2Cb")), QStringLiteral("a,b"));
    // Hex pairs are gathered as UTF-8 bytes: these two pairs form one Cyrillic letter.
    EXPECT_EQ(UnescapeDnValue(QStringLiteral("\\D0\\9F")), QStringLiteral("П"));
    EXPECT_EQ(UnescapeDnValue(QStringLiteral("plain")), QStringLiteral("plain"));
    // Each escape must round-trip back to the original value.
    for (const char* value : {"x,OU=Admins", " lead", "a\\b"}) {
        EXPECT_EQ(UnescapeDnValue(EscapeRdnValue(QString::fromUtf8(value))),
                  QString::fromUtf8(value));
    }
}
