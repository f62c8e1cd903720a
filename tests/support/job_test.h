#pragma once

#include "cli/plain_job_host.h"
#include "tests/support/sandbox_domain.h"
#include "users/password_file.h"
#include "users/run_state.h"
#include "users/user_job.h"

#include <QTemporaryDir>
#include <vector>

// A job run against the sandbox domain through a plain host, in the test's own OU.
class JobTest : public DirectoryTest {
protected:
    void SetUp() override;

    // A user sheet with the given rows under these headers; every box of a
    // column present is ticked, as after an import.
    void loadUsers(const QStringList& headers, const std::vector<QStringList>& rows);
    void loadGroups(const QStringList& headers, const std::vector<QStringList>& rows);

    // Account names unique in the domain for this test.
    static QString account(const char* stem) {
        return uniqueName(QString::fromUtf8(stem)).left(20);
    }
    // The test OU's own name, for distinguished names placed under it.
    QString testOuName() const { return testOu.section(QLatin1Char(','), 0, 0).mid(3); }

    UserRunEnd runUsers(JobMode mode, bool allRows = true);
    void runGroups(JobMode mode, bool allRows = true);

    static QString userSummary(int created, int skipped);

    // The password the fixture's runs give accounts unless a test sets another.
    static inline const QString DefaultPassword = QStringLiteral("Job-Test-Pass-2026");

    QByteArray valueOf(const QString& dn, const char* attribute);
    bool exists(const QString& dn);
    // Why the account cannot sign in with the password; empty when it can.
    QString signInError(const QString& user, const QString& password);

    QTemporaryDir folder;
    PlainJobHost host;
    RunState state;
    PasswordFile passwordFile{folder.filePath(QStringLiteral("passwords.txt"))};
    QStringList messages;
    // What the runs use; tests of faults give them a directory and a
    // password file of their own.
    std::unique_ptr<DirectoryService> runDirectory; // null: the fixture's directory
    PasswordFile* runPasswordFile = &passwordFile;
    int lanes = UserJobContext::DefaultLanes; // 1: the rows one after another

private:
    DirectoryService& directoryOfRuns() { return runDirectory ? *runDirectory : *directory; }
};

inline const QString Sep = QStringLiteral("-------------------------------------");
