/*
 * Drives user runs against a password file and a run journal kept on a small disk that a filler
 * file fills up. The tests check that a password is set only once its line is on disk, and that
 * the run halts at the write that fails. SetUp reads the disk's folder from the environment and
 * gives the fixture-owned PasswordFile to the run through runPasswordFile, so onDisk must outlive
 * every run. leaveRoomForOneLine shapes the file and then fills the disk. TearDown deletes both
 * files so that the next test starts with free space.
 */
#include "directory/run_journal.h"
#include "tests/support/job_test.h"
#include "undo/journal_undo.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs whose password file lies on a disk that fills up: no password may be
// set without its line, and the run ends at the first line it cannot write.
class FullDiskTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // If the base setup failed fatally, the fixture's own setup is skipped and onDisk stays
        // null, which TearDown checks.
        if (HasFatalFailure()) {
            return;
        }
        disk = qEnvironmentVariable("KESTRANE_SMALL_DISK");
        // Without the variable the disk's folder is unknown, so the test stops and names the
        // wrapper that sets it.
        ASSERT_FALSE(disk.isEmpty()) << "run through tests/support/with-small-disk";
        onDisk = std::make_unique<PasswordFile>(disk + QStringLiteral("/passwords.txt"));
        // onDisk owns the file and the run only borrows this raw pointer, so the unique_ptr has to
        // outlive each run.
        runPasswordFile = onDisk.get();
        host.options.startOu = testOu;
        // The 10 here is what the line lengths below count on: name, space, 10-character password,
        // CRLF.
        host.options.passwordLength = 10;
        host.options.passwordSymbols = true;
    }
    void TearDown() override {
        // onDisk is null when SetUp stopped early, and then nothing was put on the disk.
        if (onDisk) {
            QFile::remove(disk + QStringLiteral("/filler"));
            QFile::remove(onDisk->path());
        }
        JobTest::TearDown();
    }

    // Fills the disk so that the password file takes one more line of
    // `lineLength` bytes and not a second one: the file's page has room for
    // one, and no page is left for more.
    void leaveRoomForOneLine(int lineLength) {
        QFile file(onDisk->path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The note line takes 4096 - lineLength - 8 bytes, which leaves lineLength + 8 of the
        // first 4096. With a 12-character name, lineLength is 25 and the note is 4063 bytes. One
        // 25-byte line ends at 4088. A second would end at 4113 and need space the filler has
        // already taken.
        file.write(QByteArray(4096 - lineLength - 10, '#') + "\r\n"); // a note line
        file.close();
        QFile filler(disk + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // Each block is flushed so that a full disk shows at once. The loop ends at the first
        // short write or failed flush.
        while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
        }
    }

    QStringList loadAccounts(const QStringList& extraHeaders = {}) {
        QStringList names;
        std::vector<QStringList> rows;
        for (int i = 1; i <= 3; ++i) {
            names << account("disk");
            // Row i gets the surname "Диск" and the given name i; dnOf relies on the created CN
            // being that pair.
            rows.push_back({names.last(), QStringLiteral("Диск"), QString::number(i)});
        }
        loadUsers(QStringList{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                              QStringLiteral("Имя")} +
                      extraHeaders,
                  rows);
        return names;
    }
    // Builds the CN from the surname and given name of row `row`, as loadAccounts writes them.
    QString dnOf(int row) const { return QStringLiteral("CN=Диск %1,%2").arg(row).arg(testOu); }
    QByteArray passwordLastSet(int row) { return valueOf(dnOf(row), "pwdLastSet"); }
    // A file that cannot be opened reads as empty text, which then fails the line-count checks.
    QString recorded() const { // the password file's text
        QFile file(onDisk->path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString disk;
    std::unique_ptr<PasswordFile> onDisk;
};

// The halt line for a run stopped by the password file with one row left; both password tests stop
// at row 2 of 3.
const QString Halt = QStringLiteral(
    "Обработка прервана: пароль не удалось записать в файл паролей, не обработано строк: 1");

} // namespace

TEST_F(FullDiskTest, CreationSetsNoPasswordItCouldNotRecordAndEndsThere) {
    const QStringList names = loadAccounts();
    host.options.generatePasswords = true;
    // prepare runs first; leaveRoomForOneLine then truncates the prepared file and writes its note
    // line into it.
    onDisk->prepare();
    // The first account's name, a space, the 10-character password and CRLF.
    leaveRoomForOneLine(names[0].size() + 1 + 10 + 2);
    runUsers(JobMode::CreateAccounts);

    // Row 1's line fit, so its password was set.
    EXPECT_NE(passwordLastSet(1), "0");
    const QStringList lines = recorded().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Only the note line and row 1's line are there, with no partial line for row 2.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).right(300).toStdString();
    EXPECT_TRUE(lines[1].startsWith(names[0] + QLatin1Char(' ')) &&
                lines[1].size() == names[0].size() + 1 + 10);
    EXPECT_EQ(passwordLastSet(2), "0") << "a password set without its line";
    // Bit 2 of userAccountControl is set: row 2's account exists but stays disabled.
    EXPECT_EQ(valueOf(dnOf(2), "userAccountControl").toInt() & 2, 2); // left disabled
    // Row 3 is never reached after the halt.
    EXPECT_FALSE(exists(dnOf(3)));
    const QStringList log = state.log();
    ASSERT_EQ(log.size(), 6) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log[3].startsWith(
        QStringLiteral("USER: %1 (учетная запись создана отключённой, без пароля: Файл паролей ")
            .arg(names[1])))
        << log[3].toStdString();
    EXPECT_EQ(log[5], Halt);
    // One message: a summary with one account created and one skipped, the halt line, and the
    // file's path, joined by CR.
    EXPECT_EQ(messages, QStringList{userSummary(1, 1) + QLatin1Char('\r') + Halt +
                                    QStringLiteral("\rПароли записаны в файл: ") + onDisk->path()});
}

TEST_F(FullDiskTest, UpdateChangesNoPasswordItCouldNotRecordAndEndsThere) {
    const QStringList names = loadAccounts();
    // The default password lets this first run create all three accounts without writing to the
    // password file.
    host.options.defaultPassword = QStringLiteral("Nachalo#2024");
    runUsers(JobMode::CreateAccounts);
    ASSERT_EQ(messages, QStringList{userSummary(3, 0)});
    // Kept to tell which accounts the second run gave a new password.
    const QByteArray before[] = {passwordLastSet(1), passwordLastSet(2), passwordLastSet(3)};

    std::vector<QStringList> rows;
    for (int i = 1; i <= 3; ++i) {
        rows.push_back({names[i - 1], dnOf(i)});
    }
    // The second sheet names each existing account by its account name and DN.
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name")}, rows);
    host.options.generatePasswords = true;
    host.options.setPasswordOnUpdate = true;
    // No prepare here: leaveRoomForOneLine creates the file itself when it opens it for truncated
    // writing.
    leaveRoomForOneLine(names[0].size() + 1 + 10 + 2);
    runUsers(JobMode::UpdateExisting);

    EXPECT_NE(passwordLastSet(1), before[0]);
    EXPECT_EQ(passwordLastSet(2), before[1]) << "a password changed without its line";
    // Row 3 is never reached after the halt at row 2.
    EXPECT_EQ(passwordLastSet(3), before[2]);
    const QStringList log = state.log();
    ASSERT_EQ(log.size(), 6) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log[3].contains(QStringLiteral("пароль не изменён: Файл паролей")))
        << log[3].toStdString();
    EXPECT_EQ(log[5], Halt);
}

TEST_F(FullDiskTest, AJournalThatFillsItsDiskHaltsTheRunOnEveryLaneAndMissesNoChange) {
    // The journal's header is written here, before the filler takes the disk.
    const std::unique_ptr<RunJournal> journal = RunJournal::create(
        disk + QStringLiteral("/journal"), {QStringLiteral("users"), QStringLiteral("create"),
                                            QStringLiteral("test.xlsx"), 20, sandbox->baseDn});
    runDirectory = std::make_unique<DirectoryService>(sandbox->kerberosSettings());
    // runDirectory is a fresh service that carries the journal; the checks and the undo below go
    // through directory.
    runDirectory->setJournal(journal.get());
    std::vector<QStringList> rows;
    for (int i = 1; i <= 20; ++i) {
        rows.push_back({account("jdisk"), QStringLiteral("Диск"), QString::number(i)});
    }
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
              rows);
    host.options.defaultPassword = QStringLiteral("Nachalo#2024"); // rows go out on the lanes
    QFile filler(disk + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // Fills the disk completely; unlike leaveRoomForOneLine, this keeps no room at all.
    while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
    }
    runUsers(JobMode::CreateAccounts);

    EXPECT_EQ(state.halt, RunHalt::JournalFailed);
    // The run stopped with rows still waiting.
    EXPECT_GT(state.rowsLeft, 0);
    EXPECT_TRUE(state.log().last().startsWith(
        QStringLiteral("Обработка прервана: изменение не удалось записать в журнал запуска")))
        << state.log().last().toStdString();
    // Every account in the directory had its record written before it was sent.
    QFile written(journal->path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // Counts the accounts that reached the directory; each of them must have its DN in the
    // journal.
    int made = 0;
    for (int i = 1; i <= 20; ++i) {
        if (exists(dnOf(i))) {
            ++made;
            EXPECT_TRUE(text.contains(QStringLiteral("\"dn\":\"%1\"").arg(dnOf(i))))
                << dnOf(i).toStdString() << " was created without its record";
        }
    }
    // At least one row was stopped before its account was made.
    EXPECT_LT(made, 20);

    // With room again, undo takes back every account the run made.
    filler.close();
    QFile::remove(disk + QStringLiteral("/filler"));
    // Undo reads the journal back from disk through the fixture's directory, with an empty third
    // argument and a callback that drops each message.
    UndoJournal(*directory, journal->path(), {}, [](const QString&) {});
    for (int i = 1; i <= 20; ++i) {
        EXPECT_FALSE(exists(dnOf(i))) << dnOf(i).toStdString();
    }
}
