// Faults between Kestrane and the real controller: answers lost after the
// controller applied (or refused) a change. Each test asserts on what the
// directory holds, then on what undo makes of the run's journal.
#include "directory/run_journal.h"
#include "tests/support/job_test.h"
#include "tests/support/losing_writer.h"
#include "undo/journal_undo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The value foreignAccount gives userAccountControl, and the one the tests expect to find
// unchanged; the tests below set and clear the 0x2 bit on top of it.
constexpr int NormalPasswordNeverExpires = 0x10200;

class SafetyNetTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        // Each run starts in the test's OU.
        host.options.startOu = testOu;
        lanes = 1;
    }

    // The runs' changes go through a journal, and through `losing` to the controller.
    void journalThrough(LosingWriter* losing, const QString& job, const QString& mode) {
        // Each call makes a fresh journal at the same path in the test folder; its head names the
        // job, the mode, a workbook name and the sandbox's base DN.
        journal = RunJournal::create(folder.filePath(QStringLiteral("journal")),
                                     {job, mode, QStringLiteral("test.xlsx"), 1, sandbox->baseDn});
        if (losing != nullptr) {
            // With a LosingWriter, the journal's writes go on to its stack, where the chosen
            // answers are lost. Without one, the journal keeps the writer it was made with.
            journal->setInner(losing->stack());
        }
        // The runs use this service, with the journal attached; the checks and undo use the test's
        // own `directory`.
        runDirectory = std::make_unique<DirectoryService>(sandbox->kerberosSettings());
        runDirectory->setJournal(journal.get());
    }

    UndoResult undo(bool force = false) {
        // Cleared on each call, so the lines are those of the latest undo only.
        undoLines.clear();
        // Undo reads the journal from its file and works through the test's own directory, not the
        // run's.
        return UndoJournal(*directory, journal->path(), {false, force},
                           [this](const QString& line) { undoLines << line; });
    }

    // The outcome the journal recorded for its add of `dn`.
    QString addOutcome(const QString& dn) {
        QFile file(journal->path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Holds the id of the latest add record for `dn`. An outcome counts only when its id
        // matches, and a later one overwrites an earlier. Example: an add with id 3 for dn, then
        // an outcome with id 3 and result "refused", gives "refused"; with no add for dn the
        // result stays empty.
        int id = -1;
        QString outcome;
        while (!file.atEnd()) {
            const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
            const QString op = record.value(QStringLiteral("op")).toString();
            if (op == QStringLiteral("add") &&
                record.value(QStringLiteral("dn")).toString() == dn) {
                id = record.value(QStringLiteral("id")).toInt();
            } else if (op == QStringLiteral("outcome") &&
                       record.value(QStringLiteral("id")).toInt() == id) {
                outcome = record.value(QStringLiteral("result")).toString();
            }
        }
        return outcome;
    }

    // An enabled account of someone else's, whose password never expires.
    QString foreignAccount(const QString& cn) {
        // Made through the test's own directory, so no run's journal knows of it.
        DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
        DirectoryObject user = ou.create(QStringLiteral("user"), QStringLiteral("CN=") + cn);
        user.put(QStringLiteral("samAccountName"), account("frgn"));
        user.put(QStringLiteral("description"), QStringLiteral("чужая"));
        user.addEnabledWithPassword(QStringLiteral("Foreign-Pass-2026"));
        // The flags are set on a fresh bind of the stored entry once it exists, and they replace
        // what the enabled add left.
        DirectoryObject stored = directory->bindByMoniker(user.adsPath());
        stored.put(QStringLiteral("userAccountControl"), NormalPasswordNeverExpires);
        stored.setInfo();
        return user.distinguishedName();
    }

    static LosingWriter::Choice firstAddTo(const QString& dn) {
        // The lambda keeps its own `lost` flag. It says true for the first add whose target is
        // `dn` and false on every call after, so at most one answer is lost. Example: add X gives
        // false, add dn gives true, a second add dn gives false.
        return [dn, lost = false](const QString& op, const QString& target,
                                  const std::vector<LdapChange>&) mutable {
            const bool lose = !lost && op == QStringLiteral("add") && target == dn;
            lost = lost || lose;
            return lose;
        };
    }

    std::unique_ptr<RunJournal> journal;
    QStringList undoLines;
};

} // namespace

TEST_F(SafetyNetTest, ALostAnswerToAnAddOnAnotherAccountsNameTakesNothingOver) {
    // The same case in both password modes; each round uses its own CN and a fresh journal.
    for (const bool generated : {false, true}) {
        SCOPED_TRACE(generated ? "generated password: add, then password"
                               : "fixed password: one add");
        const QString cn =
            generated ? QStringLiteral("Чужой Второй") : QStringLiteral("Чужой Первый");
        const QString dn = foreignAccount(cn);
        // Kept to show that the run never set the foreign account's password.
        const QByteArray passwordSetBefore = valueOf(dn, "pwdLastSet");
        // Only the run's add at the foreign account's DN loses its answer.
        LosingWriter losing(firstAddTo(dn));
        journalThrough(&losing, QStringLiteral("users"), QStringLiteral("create"));
        host.options.generatePasswords = generated;
        host.options.passwordLength = 12;
        const QString name = account("mine");
        // The CN splits at its first space into surname and given name, so the row leads the run
        // to add exactly `dn`.
        loadUsers(
            {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
            {{name, cn.section(' ', 0, 0), cn.section(' ', 1)}});
        runUsers(JobMode::CreateAccounts);

        // Exactly one answer was lost, so the fault really happened.
        ASSERT_EQ(losing.lost(), 1);
        // Refused as the controller refused it, naming the account that holds the name.
        EXPECT_EQ(state.log()
                      .filter(QStringLiteral("USER: %1 (Объект уже существует: имя «%2» уже носит "
                                             "учетная запись %3;")
                                  .arg(name, dn, QString::fromUtf8(valueOf(dn, "sAMAccountName"))))
                      .size(),
                  1)
            << state.log().join('\n').toStdString();
        // The flags, the password time and the description are all as foreignAccount left them.
        EXPECT_EQ(valueOf(dn, "userAccountControl"),
                  QByteArray::number(NormalPasswordNeverExpires));
        EXPECT_EQ(valueOf(dn, "pwdLastSet"), passwordSetBefore);
        EXPECT_EQ(QString::fromUtf8(valueOf(dn, "description")), QStringLiteral("чужая"));
        // The journal records the refusal, not an applied add.
        EXPECT_EQ(addOutcome(dn), QStringLiteral("refused"));
        // Even when forced, undo must leave the account in place.
        undo(true);
        EXPECT_TRUE(exists(dn)) << undoLines.join('\n').toStdString();
    }
}

TEST_F(SafetyNetTest, ALostAnswerToAnAddOnAnotherGroupsNameLeavesTheGroupAlone) {
    // Made outside any run, so the group shares only its name with the row below.
    DirectoryObject ou = directory->bindByMoniker(pathOf(testOu));
    DirectoryObject group = ou.create(QStringLiteral("group"), QStringLiteral("cn=Чужая группа"));
    group.put(QStringLiteral("samAccountName"), account("fgrp"));
    group.put(QStringLiteral("description"), QStringLiteral("чужая"));
    group.setInfo();
    const QString dn = group.distinguishedName();
    LosingWriter losing(firstAddTo(dn));
    journalThrough(&losing, QStringLiteral("groups"), QStringLiteral("create"));
    loadGroups(
        {QStringLiteral("Название"), QStringLiteral("Тип группы"), QStringLiteral("Описание")},
        {{QStringLiteral("Чужая группа"), QStringLiteral("Global Security Group"),
          QStringLiteral("наша")}});
    runGroups(JobMode::CreateAccounts);

    ASSERT_EQ(losing.lost(), 1);
    // Reported as existing, and its description is not replaced by the row's.
    EXPECT_TRUE(state.log().contains(QStringLiteral("GROUP: Чужая группа (Объект уже существует)")))
        << state.log().join('\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "description")), QStringLiteral("чужая"));
    // A forced undo leaves the group.
    undo(true);
    EXPECT_TRUE(exists(dn));
}

TEST_F(SafetyNetTest, ALostAnswerToAnAppliedAddIsTheRunsAndIsTakenBack) {
    const QString name = account("lost");
    // The DN the run builds from the row's surname and given name.
    const QString dn = QStringLiteral("CN=Потерянный Ответ,") + testOu;
    LosingWriter losing(firstAddTo(dn));
    journalThrough(&losing, QStringLiteral("users"), QStringLiteral("create"));
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
              {{name, QStringLiteral("Потерянный"), QStringLiteral("Ответ")}});
    runUsers(JobMode::CreateAccounts);

    ASSERT_EQ(losing.lost(), 1);
    // The run reports the account as created although the add's answer was lost.
    EXPECT_TRUE(state.log().contains(QStringLiteral("USER: %1 (создан)").arg(name)));
    // 512 is the value the last test below also expects of an account that a run finished.
    EXPECT_EQ(valueOf(dn, "userAccountControl"), "512");
    // Recorded as applied, so the account counts as the run's and undo takes it back.
    EXPECT_EQ(addOutcome(dn), QStringLiteral("applied"));
    const UndoResult result = undo();
    // Nothing was kept and nothing failed: the account was removed.
    EXPECT_EQ(result.kept + result.failed, 0) << undoLines.join('\n').toStdString();
    EXPECT_FALSE(exists(dn));
}

TEST_F(SafetyNetTest, ALostAnswerToAnUpdatesChangeIsTakenBackToTheValueBeforeIt) {
    const QString dn = foreignAccount(QStringLiteral("Отключённый"));
    DirectoryObject user = directory->bindByMoniker(pathOf(dn));
    // Disabled by hand before the run, giving 0x10202.
    user.put(QStringLiteral("userAccountControl"), NormalPasswordNeverExpires | 0x2); // disabled
    user.setInfo();
    // The change that enables the account is applied, and its answer lost.
    LosingWriter losing([lost = false](const QString& op, const QString&,
                                       const std::vector<LdapChange>& changes) mutable {
        const bool lose = !lost && op == QStringLiteral("modify") &&
                          changes.front().attribute == "userAccountControl";
        lost = lost || lose;
        return lose;
    });
    journalThrough(&losing, QStringLiteral("users"), QStringLiteral("update"));
    host.options.setPasswordOnUpdate = true;
    host.options.defaultPassword = QStringLiteral("Update-Pass-2026");
    loadUsers({QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
               QStringLiteral("Должность")},
              {{QString::fromUtf8(valueOf(dn, "sAMAccountName")), dn, QStringLiteral("Инженер")}});
    runUsers(JobMode::UpdateExisting);

    ASSERT_EQ(losing.lost(), 1);
    // The enabling change reached the controller: the 0x2 bit is clear.
    ASSERT_EQ(valueOf(dn, "userAccountControl"), QByteArray::number(0x10200));
    const UndoResult result = undo();
    // Undo restores the value recorded before the change, 0x10202, though the answer to that
    // change was lost.
    EXPECT_EQ(valueOf(dn, "userAccountControl"), QByteArray::number(0x10202))
        << undoLines.join('\n').toStdString();
    // The title the run added is removed, since the account had none before.
    EXPECT_EQ(valueOf(dn, "title"), QByteArray());
    EXPECT_EQ(result.failed, 0);
}

TEST_F(SafetyNetTest, AnObjectTheRunChangedTwiceGoesBackToItsStateBeforeTheRun) {
    const QString dn = foreignAccount(QStringLiteral("Дважды Изменённый"));
    DirectoryObject user = directory->bindByMoniker(pathOf(dn));
    user.put(QStringLiteral("title"), QStringLiteral("Стажёр"));
    user.setInfo();
    // No faults here: the journal passes every change on.
    journalThrough(nullptr, QStringLiteral("users"), QStringLiteral("update"));
    const QString name = QString::fromUtf8(valueOf(dn, "sAMAccountName"));
    // Two rows for one account, so the run changes its title twice: from Стажёр to Инженер, then
    // to Старший инженер.
    loadUsers(
        {QStringLiteral("Учетная запись"), QStringLiteral("Distinguished Name"),
         QStringLiteral("Должность")},
        {{name, dn, QStringLiteral("Инженер")}, {name, dn, QStringLiteral("Старший инженер")}});
    runUsers(JobMode::UpdateExisting);
    ASSERT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("Старший инженер"));

    const UndoResult result = undo();
    // Undo returns the title to its value before the first change, not to the value between the
    // two changes.
    EXPECT_EQ(QString::fromUtf8(valueOf(dn, "title")), QStringLiteral("Стажёр"))
        << undoLines.join('\n').toStdString();
    EXPECT_EQ(result.kept + result.failed, 0) << undoLines.join('\n').toStdString();
}

namespace {

// A run cut off just before it enables an account: every other change goes
// through, the enabling one never leaves.
class CutOffBeforeEnabling final : public DirectoryWriter {
public:
    // Adds and removes go through a fresh SendingWriter, as in a normal run.
    void add(LdapConnection& connection, const QString& dn,
             const std::vector<LdapChange>& attributes, const ChangeReference& before) override {
        SendingWriter().add(connection, dn, attributes, before);
    }
    void modify(LdapConnection& connection, const QString& dn,
                const std::vector<LdapChange>& changes, const KnownValues* known) override {
        // Any modify whose first change is userAccountControl fails before it is sent, so the
        // account stays disabled.
        if (changes.front().attribute == "userAccountControl") {
            throw DirectoryError(QStringLiteral("cut off"));
        }
        SendingWriter().modify(connection, dn, changes, known);
    }
    void remove(LdapConnection& connection, const QString& dn) override {
        SendingWriter().remove(connection, dn);
    }
};

} // namespace

TEST_F(SafetyNetTest, AnAccountARunGaveItsPasswordButNeverEnabledIsFinishedByTheNextRun) {
    host.options.generatePasswords = true;
    host.options.passwordLength = 12;
    const QString ours = account("cutoff");
    const QString dn = QStringLiteral("CN=Прерванный Запуск,") + testOu;
    CutOffBeforeEnabling cutOff;
    journalThrough(nullptr, QStringLiteral("users"), QStringLiteral("create"));
    // Set after journalThrough has made the journal; from here on, the journal writes through
    // cutOff.
    journal->setInner(cutOff);
    const QStringList headers = {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                                 QStringLiteral("Имя")};
    loadUsers(headers, {{ours, QStringLiteral("Прерванный"), QStringLiteral("Запуск")}});
    runUsers(JobMode::CreateAccounts);
    // The first run set the password but left the 0x2 bit set.
    ASSERT_NE(valueOf(dn, "pwdLastSet"), "0");
    ASSERT_EQ(valueOf(dn, "userAccountControl").toInt() & 2, 2);

    // A second run, with a fresh journal and the normal writer, on the same loaded row.
    journalThrough(nullptr, QStringLiteral("users"), QStringLiteral("create"));
    runUsers(JobMode::CreateAccounts);
    // The next run treats the half-made account as its own and finishes it.
    EXPECT_TRUE(state.log().contains(QStringLiteral("USER: %1 (создание завершено)").arg(ours)))
        << state.log().join('\n').toStdString();
    EXPECT_EQ(valueOf(dn, "userAccountControl"), "512");

    // The same state with no run of ours behind it is someone else's account.
    const QString foreign = foreignAccount(QStringLiteral("Чужой Отключённый"));
    DirectoryObject stored = directory->bindByMoniker(pathOf(foreign));
    // 0x202 is 514, the same disabled state the cut-off run left.
    stored.put(QStringLiteral("userAccountControl"), 0x202);
    stored.setInfo();
    journalThrough(nullptr, QStringLiteral("users"), QStringLiteral("create"));
    loadUsers(headers, {{QString::fromUtf8(valueOf(foreign, "sAMAccountName")),
                         QStringLiteral("Чужой"), QStringLiteral("Отключённый")}});
    runUsers(JobMode::CreateAccounts);
    // Unchanged: the run does not enable an account it did not make, and it reports the account as
    // existing on one line.
    EXPECT_EQ(valueOf(foreign, "userAccountControl"), "514");
    EXPECT_EQ(state.log().filter(QStringLiteral("(Объект уже существует)")).size(), 1)
        << state.log().join('\n').toStdString();
}
