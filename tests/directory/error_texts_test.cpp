#include "directory/error_texts.h"
#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>
#include <ldap.h>

TEST(ErrorTexts, WindowsTextsRefinedByTheExtendedCode) {
    struct Case {
        int result;
        const char* diagnostic;
        const char* expected;
    };
    const Case cases[] = {
        {LDAP_NO_SUCH_OBJECT, "00002030: objectclass: Cannot add X, parent does not exist!",
         "There is no such object on the server"},
        {LDAP_NO_SUCH_OBJECT, "0000208D: NameErr: DSID-03100213, problem 2001 (NO_OBJECT)",
         "There is no such object on the server"},
        {LDAP_ALREADY_EXISTS, "Entry OU=T1,DC=kestrane,DC=test already exists",
         "The object already exists"},
        {LDAP_ALREADY_EXISTS, "00002071: samldb: samAccountName 'u1' already in use!",
         "An attempt was made to add an object to the directory with a name that is already in "
         "use"},
        {LDAP_CONSTRAINT_VIOLATION, "0000052D: Constraint violation - check_password_restrictions",
         "Unable to update the password. The value provided for the new password does not meet the "
         "length, complexity, or history requirements of the domain"},
        {LDAP_INVALID_DN_SYNTAX, "00002032: ldb_add: invalid dn '(null)'",
         "An invalid dn syntax has been specified"},
        {LDAP_INSUFFICIENT_ACCESS, "", "Access is denied"},
        {LDAP_SERVER_DOWN, "", "The server is not operational"},
        {LDAP_INVALID_CREDENTIALS, "80090308: LdapErr: DSID-0C0903A9, data 52e, v1db1",
         "The user name or password is incorrect"},
        {LDAP_CONSTRAINT_VIOLATION, "000099FF: unknown code", "A constraint violation occurred"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryErrorText(c.result, QString::fromUtf8(c.diagnostic)),
                  QString::fromUtf8(c.expected))
            << c.diagnostic;
    }
    // An unknown result keeps libldap's words and names the code.
    EXPECT_TRUE(
        DirectoryErrorText(LDAP_ASSERTION_FAILED, {}).endsWith(QStringLiteral("(LDAP 122)")));
}

TEST(ErrorTexts, TidyRemovesTrailingBlanksControlsAndStops) {
    EXPECT_EQ(TidyMessage(QStringLiteral("Access is denied. \r\n")),
              QStringLiteral("Access is denied"));
    EXPECT_EQ(TidyMessage(QStringLiteral("a.b...")), QStringLiteral("a.b"));
    EXPECT_EQ(TidyMessage(QStringLiteral(" . ")), QString());
    EXPECT_EQ(ExtendedErrorCode(QStringLiteral("0000052D: x")), 0x52Du);
    EXPECT_EQ(ExtendedErrorCode(QStringLiteral("Entry exists")), std::nullopt);
}
