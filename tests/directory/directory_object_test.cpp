/*
 * Runs DirectoryObject against the sandbox domain. Objects are created under a container handle,
 * changes are queued by put and clear and sent by setInfo, and each result is checked by reading
 * the stored entry back. Failures are caught as DirectoryError and compared by their Russian
 * message; they cover bad paths, empty handles, duplicate names, refused passwords and missing
 * rights. One test shows that values fetched by readAhead let setInfo skip unchanged values, and
 * that they serve one bind only.
 */
#include "directory/directory_error.h"
#include "directory/error_texts.h"
#include "tests/support/sandbox_domain.h"

#include <gtest/gtest.h>

namespace {

// Runs the operation and returns the DirectoryError message, or the "<no error>" marker when
// nothing was thrown; exceptions of other types pass through to the test.
QString messageOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const DirectoryError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

const QString ExpectedPolicyRefusal = QStringLiteral(
    "Не удается обновить пароль. Введенный пароль не обеспечивает требований домена к длине "
    "пароля, его сложности или истории обновления");

// Adds helpers over DirectoryTest, whose directory, testOu, pathOf and read are used throughout.
class DirectoryObjectTest : public DirectoryTest {
protected:
    // A stored user account in the test's OU.
    // Account names are unique in the whole domain, so each run makes new ones.
    static QString newAccountName() { return uniqueName(QStringLiteral("u")).left(20); }

    // The default argument is evaluated on each call, so every user gets a new account name unless
    // a test passes one in order to collide with it.
    DirectoryObject createUser(const QString& name, const QString& account = newAccountName()) {
        DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
        DirectoryObject user = ou.create(QStringLiteral("user"), QStringLiteral("CN=") + name);
        user.put(QStringLiteral("samAccountName"), account);
        user.setInfo();
        return user;
    }

    // Yields the first stored value, or an empty array when the attribute is absent, which is how
    // a cleared attribute is detected.
    QByteArray valueOf(const QString& dn, const char* attribute) {
        const QList<QByteArray> values = read(dn, {attribute}).values(attribute);
        return values.isEmpty() ? QByteArray() : values.first();
    }
};

} // namespace

TEST_F(DirectoryObjectTest,
       CreatedAccountIsStoredWithItsValuesAndEnabledWithoutPasswordNotRequired) {
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    DirectoryObject user = ou.create(QStringLiteral("user"), QStringLiteral("CN=Иванов Иван"));
    const QString account = newAccountName();
    user.put(QStringLiteral("samAccountName"), account);
    user.put(QStringLiteral("userPrincipalName"), account + QStringLiteral("@kestrane.test"));
    user.put(QStringLiteral("sn"), QStringLiteral("Иванов"));
    user.put(QStringLiteral("telephoneNumber"), QStringLiteral("1234567"));
    user.setInfo();
    const QString dn = QStringLiteral("CN=Иванов Иван,") + testOu;
    EXPECT_EQ(user.distinguishedName(), dn);
    EXPECT_EQ(user.adsPath(), pathOf(dn));
    // 546 is the well-known 512 for a normal account, plus 32 for password not required, plus 2
    // for disabled.
    EXPECT_EQ(valueOf(dn, "userAccountControl"),
              "546"); // AD adds it disabled, no password required

    user.setPassword(QStringLiteral("Pa55word!x"));
    user.setAccountDisabled(false);
    user.setInfo();
    // After a password is set and the account is enabled, both flags are gone and 512 is left.
    EXPECT_EQ(valueOf(dn, "userAccountControl"), "512");
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "sn")), QStringLiteral("Иванов"));
    EXPECT_EQ(valueOf(dn, "telephoneNumber"), "1234567");
    // A pwdLastSet of 0 would mean no password was stored.
    EXPECT_NE(valueOf(dn, "pwdLastSet"), "0");
}

TEST_F(DirectoryObjectTest, LaterSetInfoPutsAndClearsOnTheStoredObject) {
    DirectoryObject user = createUser(QStringLiteral("petrov"));
    user.put(QStringLiteral("title"), QStringLiteral("Инженер"));
    user.put(QStringLiteral("info"), QStringLiteral("first"));
    user.put(QStringLiteral("info"), QStringLiteral("second")); // the last put wins
    user.setInfo();
    const QString dn = user.distinguishedName();
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("Инженер"));
    EXPECT_EQ(valueOf(dn, "info"), "second");

    user.clear(QStringLiteral("title"));
    user.clear(QStringLiteral("mobile")); // clearing an absent attribute is no error
    user.setInfo();
    EXPECT_EQ(valueOf(dn, "title"), QByteArray());
    user.setInfo(); // nothing pending: no request, no error
}

TEST_F(DirectoryObjectTest, CellTextCannotNameAnotherContainer) {
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    // The whole text is taken as one RDN value, so "," and "=" are escaped and the user stays in
    // the test OU rather than under OU=Admins.
    DirectoryObject user = ou.create(QStringLiteral("user"), QStringLiteral("CN=x,OU=Admins"));
    user.put(QStringLiteral("samAccountName"), newAccountName());
    user.setInfo();
    EXPECT_EQ(user.distinguishedName(), QStringLiteral("CN=x\\,OU\\=Admins,") + testOu);
    EXPECT_EQ(QString::fromUtf8(valueOf(user.distinguishedName(), "cn")),
              QStringLiteral("x,OU=Admins"));
}

TEST_F(DirectoryObjectTest, GroupTypeIsWrittenAsASignedIntegerAndMembersAreAdded) {
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    DirectoryObject group = ou.create(QStringLiteral("group"), QStringLiteral("cn=Бухгалтерия"));
    group.put(QStringLiteral("samAccountName"), newAccountName());
    // Read back as unsigned, this value would be 2147483650; the test expects the signed decimal
    // text.
    group.put(QStringLiteral("groupType"), qint32(-2147483646));
    group.setInfo();
    EXPECT_EQ(valueOf(group.distinguishedName(), "groupType"), "-2147483646");

    DirectoryObject user = createUser(QStringLiteral("member1"));
    DirectoryObject bound = directory->bindByMoniker(group.adsPath(), ObjectInterface::Group);
    bound.addMember(user.adsPath());
    bound.setInfo();
    EXPECT_EQ(QString::fromUtf8(valueOf(group.distinguishedName(), "member")),
              user.distinguishedName());
    // The duplicate is refused by addMember itself, since the lambda calls no setInfo.
    EXPECT_EQ(messageOf([&] { bound.addMember(user.adsPath()); }),
              QStringLiteral("Объект уже существует"));
}

TEST_F(DirectoryObjectTest, FailuresCarryTheDirectoryMessage) {
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    const QString taken = newAccountName();
    createUser(QStringLiteral("dup"), taken);
    // A second CN in the same container and a reused samAccountName are different refusals, with
    // different messages.
    EXPECT_EQ(messageOf([&] {
                  DirectoryObject again =
                      ou.create(QStringLiteral("user"), QStringLiteral("CN=dup"));
                  again.put(QStringLiteral("samAccountName"), newAccountName());
                  again.setInfo();
              }),
              QStringLiteral("Объект уже существует"));
    EXPECT_EQ(
        messageOf([&] {
            DirectoryObject child = ou.create(QStringLiteral("user"), QStringLiteral("CN=dup2"));
            child.put(QStringLiteral("samAccountName"), taken);
            child.setInfo();
        }),
        QStringLiteral("Попытка добавить в каталог объект с именем, которое уже используется"));
    // bindByMoniker throws for an absent object, whereas bindByPath further down returns an empty
    // handle instead.
    EXPECT_EQ(messageOf([&] {
                  directory->bindByMoniker(pathOf(QStringLiteral("OU=Missing,") + testOu));
              }),
              NoSuchObjectText);
    EXPECT_EQ(messageOf([&] {
                  directory->bindByMoniker(QStringLiteral("LDAP://garbage,DC=kestrane,DC=test"));
              }),
              QStringLiteral("Указан недопустимый синтаксис DN"));
    EXPECT_EQ(messageOf([&] { directory->bindByMoniker(QStringLiteral("CN=no-prefix")); }),
              QStringLiteral("Передан недопустимый путь к объекту каталога"));
    // An OU bound as a user interface is refused even though the object exists.
    EXPECT_EQ(messageOf([&] { directory->bindByMoniker(pathOf(testOu), ObjectInterface::User); }),
              QStringLiteral("Такой интерфейс не поддерживается"));

    DirectoryObject user = createUser(QStringLiteral("weak"));
    EXPECT_EQ(messageOf([&] { user.setPassword(QStringLiteral("abc")); }), ExpectedPolicyRefusal);
    // A refused password leaves "password not required" in place when enabling.
    user.setAccountDisabled(false);
    user.setInfo();
    // 544 is 512 plus 32: the account is enabled, but password not required stays set because no
    // password was stored.
    EXPECT_EQ(valueOf(user.distinguishedName(), "userAccountControl"), "544");
}

TEST_F(DirectoryObjectTest, EmptyHandleFailsWithItsOwnMessage) {
    const QString missing = pathOf(QStringLiteral("OU=Missing,") + testOu);
    // No exception here; the failure surfaces later, when the empty handle is used, with a message
    // naming the missing path.
    DirectoryObject empty = directory->bindByPath(missing);
    ASSERT_TRUE(empty.isEmpty());
    const QString message =
        messageOf([&] { empty.create(QStringLiteral("user"), QStringLiteral("CN=x")); });
    EXPECT_NE(message, NoSuchObjectText);
    EXPECT_TRUE(message.contains(missing)) << message.toStdString();
    EXPECT_NE(messageOf([&] { empty.setInfo(); }), NoSuchObjectText);
    // A default-constructed object also refuses put, though its message is not fixed.
    EXPECT_NE(messageOf([&] { DirectoryObject().put(QStringLiteral("sn"), QStringLiteral("x")); }),
              QStringLiteral("<no error>"));
}

TEST_F(DirectoryObjectTest, PasswordNeedsAStoredAccount) {
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    DirectoryObject user = ou.create(QStringLiteral("user"), QStringLiteral("CN=unsaved"));
    // The user exists only locally until setInfo, so setting a password fails, and not as a
    // missing object.
    const QString message = messageOf([&] { user.setPassword(QStringLiteral("Pa55word!x")); });
    EXPECT_NE(message, QStringLiteral("<no error>"));
    EXPECT_NE(message, NoSuchObjectText);
}

TEST_F(DirectoryObjectTest, ValuesReadAheadAreNotSentAgain) {
    createUser(QStringLiteral("Прочитанный"));
    const QString dn = QStringLiteral("CN=Прочитанный,") + testOu;
    DirectoryObject titled = directory->bindByMoniker(pathOf(dn));
    titled.put(QStringLiteral("title"), QStringLiteral("Инженер"));
    titled.setInfo();
    // Fetches title and pager for both DNs in one call; the second DN names no object and raises
    // no error.
    directory->readAhead(pathOf(sandbox->baseDn), {dn, QStringLiteral("CN=Нет,") + testOu},
                         {"title", "pager"});
    // Gone after it was read: whatever is sent from here on meets no object.
    LdapConnection(sandbox->uri, sandbox->kerberosSettings()).remove(dn);
    DirectoryObject same = directory->bindByMoniker(pathOf(dn), ObjectInterface::User);
    same.put(QStringLiteral("title"), QStringLiteral("Инженер"));
    same.clear(QStringLiteral("pager"));
    // The title equals the value read ahead and pager was absent, so nothing is sent and setInfo
    // succeeds although the object is gone.
    EXPECT_EQ(messageOf([&] { same.setInfo(); }), QStringLiteral("<no error>"));
    same.put(QStringLiteral("title"), QStringLiteral("инженер"));
    // Values that differ only in case count as a change, so this one is sent and fails.
    EXPECT_NE(messageOf([&] { same.setInfo(); }), QStringLiteral("<no error>"));
    // Read once: the next bind asks, and finds nothing.
    EXPECT_NE(messageOf([&] { directory->bindByMoniker(pathOf(dn), ObjectInterface::User); }),
              QStringLiteral("<no error>"));
}

// Every refusal the controller gives a run reads as a Russian desktop shows it.
TEST_F(DirectoryObjectTest, EachRefusalOfTheControllerIsSaidInRussian) {
    const QString userPath = pathOf(createUser(QStringLiteral("refusals")).distinguishedName());
    // Each case on a handle of its own, so that no refused value is sent again.
    const auto change = [&](const QString& attribute, const QString& value) {
        DirectoryObject user = directory->bindByMoniker(userPath);
        user.put(attribute, value);
        user.setInfo();
    };
    const QString account = newAccountName();
    const QString password = QStringLiteral("Refusal-Pass-2026!");
    // An enabled account with a known password, bound by simple authentication, gives a session
    // without the rights to create users.
    DirectoryObject signer = createUser(QStringLiteral("signer"), account);
    signer.setPassword(password);
    signer.setAccountDisabled(false);
    signer.setInfo();
    DirectorySettings asSigner = sandbox->simpleSettings();
    asSigner.user = account + QStringLiteral("@") + sandbox->domain;
    asSigner.password = password;
    DirectoryService unprivileged(asSigner);

    struct Case {
        const char* what;
        std::function<void()> operation;
        QString expected;
    };
    // Two different faults, a value too long and an unparsable integer, share one syntax message.
    const Case cases[] = {
        {"value longer than the schema allows",
         [&] { change(QStringLiteral("telephoneNumber"), QString(65, QLatin1Char('7'))); },
         QStringLiteral("Указан недопустимый синтаксис атрибута службы каталогов")},
        {"value of the wrong syntax",
         [&] { change(QStringLiteral("userAccountControl"), QStringLiteral("many")); },
         QStringLiteral("Указан недопустимый синтаксис атрибута службы каталогов")},
        {"attribute the schema lacks",
         [&] { change(QStringLiteral("kestraneNoSuchAttribute"), QStringLiteral("x")); },
         QStringLiteral("Указанный атрибут или значение службы каталогов не существует")},
        {"system attribute", [&] { change(QStringLiteral("objectSid"), QStringLiteral("x")); },
         QStringLiteral("Сервер не может обработать запрос")},
        {"no rights",
         [&] {
             // This is the same container, but reached through the unprivileged session, so the
             // create is refused for lack of rights.
             DirectoryObject ou = unprivileged.bindByMoniker(pathOf(testOu));
             DirectoryObject made = ou.create(QStringLiteral("user"), QStringLiteral("CN=nope"));
             made.put(QStringLiteral("samAccountName"), newAccountName());
             made.setInfo();
         },
         QStringLiteral("Отказано в доступе")},
    };
    // Each case reports its own description when its message differs.
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(c.operation), c.expected) << c.what;
    }
}
