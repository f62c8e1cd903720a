/*
 * Checks that an LDAP result code, refined by the extended code at the start of the server's
 * diagnostic, becomes a Russian message. It also checks the trimming of message endings, the
 * reading of that leading hex code, and the separate wording for failures raised by the client
 * libraries themselves.
 */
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
    // The same result code can give different texts depending on the leading code: the two
    // LDAP_ALREADY_EXISTS rows differ that way. A leading code not in the table falls back to the
    // general text for the result, as the last row shows.
    const Case cases[] = {
        {LDAP_NO_SUCH_OBJECT, "00002030: objectclass: Cannot add X, parent does not exist!",
         "На сервере нет такого объекта"},
        {LDAP_NO_SUCH_OBJECT, "0000208D: NameErr: DSID-03100213, problem 2001 (NO_OBJECT)",
         "На сервере нет такого объекта"},
        {LDAP_ALREADY_EXISTS, "Entry OU=T1,DC=kestrane,DC=test already exists",
         "Объект уже существует"},
        {LDAP_ALREADY_EXISTS, "00002071: samldb: samAccountName 'u1' already in use!",
         "Попытка добавить в каталог объект с именем, которое уже используется"},
        {LDAP_CONSTRAINT_VIOLATION, "0000052D: Constraint violation - check_password_restrictions",
         "Не удается обновить пароль. Введенный пароль не обеспечивает требований домена к длине "
         "пароля, его сложности или истории обновления"},
        {LDAP_INVALID_DN_SYNTAX, "00002032: ldb_add: invalid dn '(null)'",
         "Указан недопустимый синтаксис DN"},
        {LDAP_INSUFFICIENT_ACCESS, "", "Отказано в доступе"},
        {LDAP_SERVER_DOWN, "", "Сервер не работает"},
        {LDAP_INVALID_CREDENTIALS, "80090308: LdapErr: DSID-0C0903A9, data 52e, v1db1",
         "Неверное имя пользователя или пароль"},
        {LDAP_CONSTRAINT_VIOLATION, "000099FF: unknown code", "Нарушение ограничения"},
    };
    for (const Case& c : cases) {
        // The diagnostic is streamed so a failing row can be told apart.
        EXPECT_EQ(DirectoryErrorText(c.result, QString::fromUtf8(c.diagnostic)),
                  QString::fromUtf8(c.expected))
            << c.diagnostic;
    }
    // An unknown result names its code.
    EXPECT_EQ(DirectoryErrorText(LDAP_ASSERTION_FAILED, {}),
              QStringLiteral("Ошибка службы каталогов (код LDAP 122)"));
}

TEST(ErrorTexts, TidyRemovesTrailingBlanksControlsAndStops) {
    // Trailing blanks, CR LF and full stops are stripped, in any mix.
    EXPECT_EQ(TidyMessage(QStringLiteral("Отказано в доступе. \r\n")),
              QStringLiteral("Отказано в доступе"));
    // Only trailing dots go: the inner one in "a.b..." stays.
    EXPECT_EQ(TidyMessage(QStringLiteral("a.b...")), QStringLiteral("a.b"));
    // Text made only of blanks and stops ends as a null QString.
    EXPECT_EQ(TidyMessage(QStringLiteral(" . ")), QString());
    // The hex digits before the first colon are read as a number: "0000052D" gives 0x52D; text
    // without that prefix gives nullopt.
    EXPECT_EQ(ExtendedErrorCode(QStringLiteral("0000052D: x")), 0x52Du);
    EXPECT_EQ(ExtendedErrorCode(QStringLiteral("Entry exists")), std::nullopt);
}

// What libldap, SASL and Kerberos say on this side of a call, as they said it
// against the sandbox, becomes a cause in Russian; an unknown one keeps its
// words, quoted after a Russian head.
TEST(ErrorTexts, ClientSideFailuresAreSaidInRussian) {
    struct Case {
        int result;
        const char* diagnostic;
        const char* expected;
    };
    // LDAP_SERVER_DOWN reads differently with an empty diagnostic and with "(unknown error code)".
    // The LOCAL_ERROR rows are told apart by phrases inside the GSSAPI text. An unmatched one is
    // quoted in guillemets with its final full stop removed.
    const Case cases[] = {
        {LDAP_SERVER_DOWN, "",
         "сервер не отвечает: он выключен, порт закрыт или имя узла не находится"},
        {LDAP_SERVER_DOWN, "(unknown error code)",
         "не удалось установить защищённое соединение: сертификат сервера не доверенный или "
         "выдан не этому имени узла"},
        {LDAP_LOCAL_ERROR,
         "SASL(-1): generic failure: GSSAPI Error: Unspecified GSS failure.  Minor code may "
         "provide more information (Server not found in Kerberos database)",
         "Kerberos не знает сервер под этим именем: укажите имя узла контроллера домена, а не "
         "его адрес"},
        {LDAP_LOCAL_ERROR,
         "SASL(-1): generic failure: GSSAPI Error: No credentials were supplied, or the "
         "credentials were unavailable or inaccessible (No Kerberos credentials available "
         "(default cache: /tmp/none))",
         "нет билета Kerberos: получите его командой kinit или войдите по имени пользователя и "
         "паролю"},
        {LDAP_LOCAL_ERROR, "SASL(-1): generic failure: something new.",
         "ошибка проверки подлинности Kerberos; сообщение библиотеки: «SASL(-1): generic "
         "failure: something new»"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientFailureText(c.result, QString::fromUtf8(c.diagnostic)),
                  QString::fromUtf8(c.expected))
            << c.diagnostic;
    }
}
