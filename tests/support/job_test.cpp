/*
 * Drives user and group jobs against the sandbox directory. SetUp fills the host's options from
 * the sandbox domain and collects the jobs' messages; loadUsers and loadGroups put sheets into the
 * host; runUsers and runGroups start a run on the shared state and run a fresh job over it. The
 * remaining helpers read back what the directory holds, or try a sign-in. Sheets must be loaded
 * before a run, since the jobs read them from host.
 */
#include "tests/support/job_test.h"

#include "directory/directory_error.h"
#include "groups/group_job.h"
#include "sheet/column_tables.h"

void JobTest::SetUp() {
    DirectoryTest::SetUp();
    if (HasFatalFailure()) { // no sandbox: the test fails, and nothing below may run
        return;
    }
    host.options.domainName = sandbox->domain;
    host.options.upnSuffix = QStringLiteral("@") + sandbox->domain;
    host.options.defaultPassword = JobTest::DefaultPassword;
    // Every run clears messages first, so after a run they hold only that run's messages.
    host.messageSink = [this](const QString& text) { messages << text; };
}

// The headers become the sheet's first row, and the boxes ticked for them replace any earlier
// ticks.
void JobTest::loadUsers(const QStringList& headers, const std::vector<QStringList>& rows) {
    SheetRows sheet{headers};
    for (const QStringList& row : rows) {
        sheet.push_back(row);
    }
    host.userSheet = SheetModel(sheet);
    const QStringList boxes = BoxesTickedForHeaders(headers);
    host.options.tickedBoxes = {boxes.begin(), boxes.end()};
}

void JobTest::loadGroups(const QStringList& headers, const std::vector<QStringList>& rows) {
    SheetRows sheet{headers};
    for (const QStringList& row : rows) {
        sheet.push_back(row);
    }
    // Unlike loadUsers, this leaves the ticked boxes as they were.
    host.groupSheet = SheetModel(sheet);
}

UserRunEnd JobTest::runUsers(JobMode mode, bool allRows) {
    messages.clear();
    host.options.mode = static_cast<int>(mode);
    // The run is started on the state before the job is built over it.
    state.startRun(allRows);
    return UserJob({host, state, directoryOfRuns(), *runPasswordFile, lanes}).run();
}

void JobTest::runGroups(JobMode mode, bool allRows) {
    messages.clear();
    host.options.mode = static_cast<int>(mode);
    state.startRun(allRows);
    GroupJob({host, state, directoryOfRuns()}).run();
}

// Lines are separated by '\r': userSummary(3, 1) gives "Готово!", two '\r', then "Пользователей
// создано: 3\rПользователей пропущено: 1".
QString JobTest::userSummary(int created, int skipped) {
    return QStringLiteral("Готово!\r\rПользователей создано: %1\rПользователей пропущено: %2")
        .arg(created)
        .arg(skipped);
}

// Empty when the entry has no such attribute, since value(0) of an empty list is an empty
// QByteArray.
QByteArray JobTest::valueOf(const QString& dn, const char* attribute) {
    return read(dn, {attribute}).values(attribute).value(0);
}

bool JobTest::exists(const QString& dn) {
    return !directory->bindByPath(pathOf(dn)).isEmpty();
}

// An empty result means the sign-in worked: a fresh simple-bind connection as the user reads the
// base DN, and a DirectoryError gives back its message. Exceptions of other kinds propagate to the
// test.
QString JobTest::signInError(const QString& user, const QString& password) {
    DirectorySettings settings = sandbox->simpleSettings();
    settings.user = user;
    settings.password = password;
    try {
        LdapConnection(sandbox->uri, settings).readEntry(sandbox->baseDn, {"objectClass"});
        return {};
    } catch (const DirectoryError& error) {
        return error.message();
    }
}
