/*
 * Tests the password file on its own and AssignInitialPassword against the sandbox domain. prepare
 * creates the file, or takes over an existing one, with owner-only rights; record then appends a
 * CRLF-ended "name password" line. A path that holds a link, a pipe or another user's file makes
 * it throw. AssignInitialPassword writes a generated password's line before setting the password,
 * so a failed write leaves the password unset and a refused password leaves its line followed by a
 * voiding note. A default password is set and not written.
 */
#include "directory/directory_error.h"
#include "tests/support/sandbox_domain.h"
#include "users/password_file.h"
#include "users/passwords.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // The marker keeps a missing file apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

mode_t permissionsOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

class PasswordFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("passwords.txt")); }
};

class AssignPasswordTest : public DirectoryTest {
protected:
    DirectoryObject storedUser(const QString& name) {
        DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
        DirectoryObject user = ou.create(QStringLiteral("user"), QStringLiteral("CN=") + name);
        // The name is cut to the 20 characters that samAccountName allows.
        user.put(QStringLiteral("samAccountName"), uniqueName(name).left(20));
        // setInfo stores the new user before the tests give it a password.
        user.setInfo();
        return user;
    }
    QByteArray pwdLastSet(const DirectoryObject& user) {
        // The first value of pwdLastSet; "0" shows that no password has been set yet.
        return read(user.distinguishedName(), {"pwdLastSet"}).values("pwdLastSet").value(0);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(PasswordFileTest, OwnerOnlyAppendOnlyCrLfLines) {
    PasswordFile file(path());
    file.prepare();
    // prepare creates the file empty.
    EXPECT_EQ(contentOf(path()), QByteArray());
    // Only the owner may read and write the file.
    EXPECT_EQ(permissionsOf(path()), 0600u);
    file.record(QStringLiteral("ivanov"), QStringLiteral("aB3dE!"));
    file.prepare(); // an existing file keeps its lines
    file.record(QStringLiteral("петров"), QStringLiteral("x9Y8z7"));
    // Lines are UTF-8 with CRLF ends, in the order recorded.
    EXPECT_EQ(contentOf(path()), QStringLiteral("ivanov aB3dE!\r\nпетров x9Y8z7\r\n").toUtf8());
}

TEST_F(PasswordFileTest, ExistingFileOpenToOthersIsClosedToThem) {
    QFile made(path());
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("old line\r\n");
    made.close();
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    // A temporary object is enough: prepare tightens the rights of the file that is already there.
    PasswordFile(path()).prepare();
    EXPECT_EQ(permissionsOf(path()), 0600u);
    EXPECT_EQ(contentOf(path()), QByteArray("old line\r\n"));
}

TEST_F(PasswordFileTest, PlantedLinkOrForeignFileIsRefusedAndLeftUntouched) {
    // What another local user could leave where the file belongs, in a
    // program folder they can write to.
    const QString theirs = folder.filePath(QStringLiteral("theirs.txt"));
    QFile their(theirs);
    ASSERT_TRUE(their.open(QIODevice::WriteOnly));
    their.write("their notes\n");
    their.close();
    ::chmod(QFile::encodeName(theirs).constData(), 0644);
    // Only root can give a file to another owner; as any other user, the test runs just the link
    // and pipe cases.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    }
    struct Case {
        const char* name;
        std::function<void(const QString&)> plant;
        const char* reason;
    };
    // Each case puts something at a fresh path and names the text the error must hold: the links
    // must be refused as symbolic links, and the pipe by a failure to open it.
    const std::vector<Case> cases = {
        {"a link to their file", [&](const QString& at) { QFile::link(theirs, at); },
         "символическая ссылка"},
        {"a link to nowhere", [&](const QString& at) { QFile::link(folder.filePath("x"), at); },
         "символическая ссылка"},
        {"a pipe", [](const QString& at) { ::mkfifo(QFile::encodeName(at).constData(), 0666); },
         "открыть"},
    };
    for (const Case& c : cases) {
        const QString at = folder.filePath(QString::fromUtf8(c.name) + QStringLiteral(".txt"));
        c.plant(at);
        PasswordFile file(at);
        // The error may come from prepare or from record; a write with no error at all fails the
        // case.
        try {
            file.prepare();
            file.record(QStringLiteral("ivanov"), QStringLiteral("aB3dE!x"));
            ADD_FAILURE() << c.name << ": written";
        } catch (const PasswordFileError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(c.reason)))
                << c.name << ": " << error.what();
        }
    }
    if (root) { // only root can leave a file that belongs to someone else
        QFile::copy(theirs, path());
        ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), 65534, 65534), 0);
        // A file owned by someone else is refused, and its 0644 rights are left as they were.
        EXPECT_THROW(PasswordFile(path()).prepare(), PasswordFileError);
        EXPECT_EQ(permissionsOf(path()), 0644u);
    }
    // None of the cases changed the planted file's text or rights.
    EXPECT_EQ(contentOf(theirs), QByteArray("their notes\n"));
    EXPECT_EQ(permissionsOf(theirs), 0644u);
}

TEST_F(PasswordFileTest, UnwritableFileRaisesANamedError) {
    PasswordFile file(folder.filePath(QStringLiteral("no-such-folder/passwords.txt")));
    try {
        file.prepare();
        FAIL() << "prepared a file in a missing folder";
    } catch (const PasswordFileError& error) {
        // The error text carries the path, so the missing folder shows in it.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("no-such-folder")))
            << error.what();
    }
}

TEST_F(AssignPasswordTest, GeneratedPasswordIsSetThenRecorded) {
    DirectoryObject user = storedUser(QStringLiteral("gen"));
    PasswordFile file(folder.filePath(QStringLiteral("passwords.txt")));
    file.prepare();
    // 12 is the password length here: the line is 4 bytes of "gen ", 12 of password and 2 of CRLF.
    const PasswordOptions options{QString(), true, 12, true};
    AssignInitialPassword(user, QStringLiteral("gen"), options, file);
    // A pwdLastSet other than "0" shows that the password was set.
    EXPECT_NE(pwdLastSet(user), "0");
    const QByteArray line = contentOf(file.path());
    EXPECT_TRUE(line.startsWith("gen ")) << line.constData();
    EXPECT_TRUE(line.endsWith("\r\n"));
    EXPECT_EQ(line.size(), 4 + 12 + 2);
}

TEST_F(AssignPasswordTest, DefaultPasswordIsSetAndNotRecorded) {
    DirectoryObject user = storedUser(QStringLiteral("def"));
    PasswordFile file(folder.filePath(QStringLiteral("passwords.txt")));
    file.prepare();
    AssignInitialPassword(user, QStringLiteral("def"),
                          PasswordOptions{QStringLiteral("Wd750389!"), false, 6, false}, file);
    EXPECT_NE(pwdLastSet(user), "0");
    // The default password is known in advance, so nothing is written.
    EXPECT_EQ(contentOf(file.path()), QByteArray());
}

TEST_F(AssignPasswordTest, PasswordIsNotSetWhenTheFileCannotTakeItsLine) {
    DirectoryObject user = storedUser(QStringLiteral("lost"));
    // prepare is not called and the folder does not exist, so the first write fails.
    PasswordFile file(folder.filePath(QStringLiteral("gone/passwords.txt")));
    EXPECT_THROW(AssignInitialPassword(user, QStringLiteral("lost"),
                                       PasswordOptions{QString(), true, 8, false}, file),
                 PasswordFileError);
    // The write failed before the password was sent, so the account has none.
    EXPECT_EQ(pwdLastSet(user), "0");
}

TEST_F(AssignPasswordTest, RefusedPasswordKeepsItsLineAndANoteSaysSo) {
    DirectoryObject user = storedUser(QStringLiteral("weak"));
    PasswordFile file(folder.filePath(QStringLiteral("passwords.txt")));
    file.prepare();
    // Length 6 is below the domain's minimum of 7.
    EXPECT_THROW(AssignInitialPassword(user, QStringLiteral("weak"),
                                       PasswordOptions{QString(), true, 6, false}, file),
                 DirectoryError);
    EXPECT_EQ(pwdLastSet(user), "0");
    // The line went down before the password was sent; the note voids it.
    const QStringList lines =
        QString::fromUtf8(contentOf(file.path())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The recorded line is "weak ", which is 5 characters, then the 6-character password.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("weak ")) && lines[0].size() == 5 + 6);
    // The note starts with "#", names the account and carries the domain's refusal text.
    EXPECT_TRUE(lines[1].startsWith(
        QStringLiteral("# weak: пароль из строки выше не задан — Не удается обновить пароль")))
        << lines[1].toStdString();
}
