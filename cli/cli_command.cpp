/*
 * Runs one command line: RunCli parses the arguments, answers help and version itself, and hands
 * each command to a function here that writes through CliOutput and returns an exit code. The
 * users and groups runs follow one order: load and recognise the sheet, set up the host as the
 * window would, build the directory service with the caller's stop flag, bind the domain root,
 * then either print a dry-run check or open a journal and run the job. Passwords come from files
 * or standard input through readSecret. A command that cannot start throws CannotRun,
 * CliUsageError or WorkbookError, and RunCli turns each into a message on err and exit code 2.
 */
#include "cli/cli_command.h"

#include "cli/cli_option_table.h"
#include "cli/cli_options.h"
#include "cli/connection_report.h"
#include "cli/sheet_csv.h"
#include "config/domain_name.h"
#include "config/file_places.h"
#include "config/profile_file.h"
#include "config/system_error_text.h"
#include "directory/controller_memory.h"
#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/domain_tree.h"
#include "directory/ou_list.h"
#include "directory/run_journal.h"
#include "export/directory_export.h"
#include "export/export_workbook.h"
#include "export/workbook_template.h"
#include "groups/group_check.h"
#include "groups/group_job.h"
#include "sheet/workbook_error.h"
#include "sheet/workbook_reader.h"
#include "undo/journal_undo.h"
#include "users/password_file.h"
#include "users/password_policy.h"
#include "users/run_state.h"
#include "users/user_job.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// A reason the command cannot run at all.
class CannotRun : public std::runtime_error {
public:
    // The reason is stored as UTF-8 through toStdString, which is why RunCli reads what() back
    // with fromUtf8.
    explicit CannotRun(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The first line of `file`, or of standard input for "-": a password kept
// out of the process list.
QString readSecret(const QString& file) {
    // For "-" the QFile wraps standard input; otherwise the comma operator sets the name first and
    // then opens, so both branches yield one bool.
    QFile source;
    const bool opened = file == QStringLiteral("-")
                            ? source.open(stdin, QIODevice::ReadOnly)
                            : (source.setFileName(file), source.open(QIODevice::ReadOnly));
    // The system's reason is added, so a missing file and a denied one are told apart.
    if (!opened) {
        throw CannotRun(QStringLiteral("Файл пароля %1 не открывается: %2")
                            .arg(file, SystemErrorText(source.errorString())));
    }
    // Only the first line is read, so anything after it in the file is ignored; an empty file
    // gives an empty password.
    QString password = QString::fromUtf8(source.readLine());
    // Strips every trailing CR and LF, so "secret\r\n" and "secret\n" both give "secret".
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r'))) {
        password.chop(1);
    }
    return password;
}

// The password of an encrypted workbook, when the command line names its file.
WorkbookReading readingOf(const CliRequest& request) {
    // readSecret runs only when the option is given, so standard input is not read otherwise.
    WorkbookReading reading;
    if (!request.workbookPasswordFile.isEmpty()) {
        reading.password = readSecret(request.workbookPasswordFile);
    }
    return reading;
}

SheetModel loadSheet(const QString& path, bool users, const CliRequest& request,
                     const CliOutput& output) {
    QStringList notices;
    // Warnings raised while reading are printed before the sheet is checked, so they appear even
    // when the sheet is then rejected.
    SheetModel sheet(ReadWorkbook(path, notices, readingOf(request)));
    for (const QString& notice : notices) {
        output.err(QStringLiteral("Внимание: ") + notice);
    }
    // A users sheet is recognised from cell(0, 0) and a groups sheet from cell(1, 0), the cells
    // the messages call A1 and B1.
    const bool recognised = users ? IsUserSheet(sheet.cell(0, 0)) : IsGroupSheet(sheet.cell(1, 0));
    if (!recognised) {
        throw CannotRun(
            users ? QStringLiteral("Файл «%1» не является листом пользователей: в ячейке A1 нет "
                                   "«Учетная запись» или «Account name»")
                        .arg(path)
                  : QStringLiteral("Файл «%1» не является листом групп: в ячейке B1 нет "
                                   "«Тип группы» или «Group type»")
                        .arg(path));
    }
    // Applied only to a sheet that passed recognition, before any row is selected or processed.
    DropEmptyFirstObjectRow(sheet);
    return sheet;
}

// Chooses the server and login from the command line first, then from the settings file.
DirectorySettings directorySettings(const CliRequest& request, const ProfileFile& settings) {
    DirectorySettings directory;
    // Each run is a process of its own: the controller found is kept in a
    // file, so that the next run meets the same replica.
    directory.controllerMemory =
        std::make_shared<FileControllerMemory>(FileControllerMemory::defaultPath());
    // The source is recorded with the server, ServerSource::Option or ServerSource::SettingsFile,
    // so a later connection report can tell where it came from.
    if (request.server) {
        directory.defaultServer = *request.server;
        directory.defaultServerSource = ServerSource::Option;
    } else {
        directory.defaultServer =
            settings.value(QStringLiteral("directory"), QStringLiteral("server"));
        directory.defaultServerSource = ServerSource::SettingsFile;
    }
    // With --user the bind is a simple login with the password from --bind-password-file; without
    // it the authentication default of DirectorySettings is kept.
    if (!request.bindUser.isEmpty()) {
        directory.authentication = DirectorySettings::Authentication::Simple;
        directory.user = request.bindUser;
        directory.password = readSecret(request.bindPasswordFile);
    }
    return directory;
}

// Marks the --rows numbers as selected. The message counts rowCount() - 1 data rows, so row 0 is
// the header: with 11 rows in the model, --rows 11 fails with "их 10".
void selectRows(SheetModel& sheet, const QList<int>& rows) {
    for (const int row : rows) {
        if (row >= sheet.rowCount()) {
            throw CliUsageError(QStringLiteral("--rows: в листе нет строки данных %1 (их %2)")
                                    .arg(row)
                                    .arg(sheet.rowCount() - 1));
        }
        sheet.setRowSelected(row, true);
    }
}

// Shared by checkConnection and describeConnection so both word a failed bind the same way.
CannotRun noConnection(const QString& domain, const DirectoryError& error) {
    return CannotRun(
        QStringLiteral("Нет соединения с каталогом домена %1: %2").arg(domain, error.message()));
}

// Binds the domain's root once, so that an unreachable directory is told
// before the run rather than on every row.
void checkConnection(DirectoryService& directory, const QString& domain) {
    // An empty domain is refused before any bind is tried, since DomainDn of it would name no
    // root.
    if (domain.isEmpty()) {
        throw CannotRun(
            QStringLiteral("Не задан домен: укажите --domain или сохраните его в settings.ini"));
    }
    try {
        // The DirectoryError is rethrown as CannotRun so RunCli reports it and exits with 2.
        directory.bindByMoniker(QStringLiteral("LDAP://") + DomainDn(domain));
    } catch (const DirectoryError& error) {
        throw noConnection(domain, error);
    }
}

// The --domain option wins; otherwise the settings file's value is used.
QString domainOf(const CliRequest& request, const ProfileFile& settings) {
    return request.domain.value_or(
        settings.value(QStringLiteral("domain"), QStringLiteral("current domain name")));
}

// The host as the window would stand after loading the workbook: the
// options given, the rest at their defaults.
void prepareHost(PlainJobHost& host, SheetModel& processed, const CliRequest& request,
                 const ProfileFile& settings, const CliOutput& output) {
    // Options from the command line are copied first, then the domain is overwritten with the
    // resolved one.
    host.options = request.options;
    host.options.domainName = domainOf(request, settings);
    // Without --upn-suffix the suffix is derived from the resolved domain.
    host.options.upnSuffix = request.upnSuffix.value_or(UpnSuffixFor(host.options.domainName));
    // The default password is replaced only when --password-file is given, so --password stays in
    // force otherwise.
    if (!request.passwordFile.isEmpty()) {
        host.options.defaultPassword = readSecret(request.passwordFile);
    }
    // Row selection is applied to the sheet the job will process.
    selectRows(processed, request.rows);
    // The job's log lines go to standard output and its messages to standard error.
    host.logSink = output.out;
    host.messageSink = output.err;
}

// The run's journal, made before anything is changed: without it no run starts.
std::unique_ptr<RunJournal> openJournal(const CliRequest& request, const QString& job,
                                        const SheetModel& sheet, const QString& domain) {
    // The journal records the job, mode, workbook, row count and domain DN. The count is every
    // data row (rowCount() - 1) without --rows, else the number listed: --rows 2,5 gives 2.
    try {
        return RunJournal::create(
            RunJournal::defaultFolder(),
            {job, JobModeName(static_cast<JobMode>(request.options.mode)), request.workbook,
             request.rows.isEmpty() ? sheet.rowCount() - 1 : int(request.rows.size()),
             DomainDn(domain)});
    } catch (const JournalError& error) {
        // A journal that cannot be made stops the run before any change, with exit code 2.
        throw CannotRun(error.message());
    }
}

// A check run's plan, its problems and a summary, on standard output.
int reportCheck(const RunCheckResult& check, const CliOutput& output) {
    // The plan comes first, then the problems under one heading that is printed only when there
    // are any.
    for (const QString& line : check.plan) {
        output.out(line);
    }
    const QStringList problems = check.problemLines();
    if (!problems.isEmpty()) {
        output.out(QStringLiteral("Проблемы:"));
    }
    for (const QString& line : problems) {
        output.out(line);
    }
    output.out(check.summary());
    // Exit code 1 tells the caller that a real run would have hit problems.
    return problems.isEmpty() ? CliRunClean : CliRunSkippedRows;
}

// After a run, the rows to run again, in the form --rows takes; `status` passes through.
int tellingRowsNotDone(int status, const CliRequest& request, const RunState& state,
                       const CliOutput& output) {
    // Nothing is printed for a dry run or when every row did its work.
    const QList<int> rows = state.rowsNotDone();
    if (!request.dryRun && !rows.isEmpty()) {
        QStringList numbers;
        // Rows 3 and 7 give "--rows 3,7", ready to paste into the next run.
        for (const int row : rows) {
            numbers << QString::number(row);
        }
        output.err(QStringLiteral("Строки, не выполнившие свою работу: --rows ") +
                   numbers.join(QLatin1Char(',')));
    }
    return status;
}

int runUsers(const CliRequest& request, const CliOutput& output, RunState& state) {
    // The settings file is read once and serves both the domain and the directory settings.
    const ProfileFile settings(SettingsFilePath());
    PlainJobHost host;
    host.userSheet = loadSheet(request.workbook, true, request, output);
    // The group sheet is loaded only with --groups-workbook and is checked as a groups sheet.
    if (!request.groupsWorkbook.isEmpty()) {
        host.groupSheet = loadSheet(request.groupsWorkbook, false, request, output);
    }
    prepareHost(host, host.userSheet, request, settings, output);
    // The columns to write are chosen from --columns against the sheet's header row.
    host.options.tickedBoxes = BoxesForColumnsOption(request.columns, host.userSheet.headerRow());
    // Adding to groups is turned on as one more ticked box, CBGroup.
    if (request.options.addToGroups) {
        host.options.tickedBoxes << QStringLiteral("CBGroup");
    }
    DirectoryService directory(directorySettings(request, settings));
    // The directory watches the caller's stop flag, so a stop request reaches directory calls in
    // progress.
    directory.setCancelFlag(&state.stopRequested);
    // The bind is checked before the password policy is read or any row is touched.
    checkConnection(directory, host.options.domainName);
    // Only generated passwords without --length take their length from the domain's password
    // policy.
    if (request.options.generatePasswords && !request.lengthGiven) {
        host.options.passwordLength =
            DefaultPasswordLength(ReadPasswordPolicy(directory, DomainDn(host.options.domainName)));
    }
    // The run state is started before the dry-run branch, so both the check and the real run work
    // from it.
    state.startRun(request.rows.isEmpty());
    if (request.dryRun) {
        return reportCheck(CheckUserRun(host, state, directory), output);
    }
    // The journal exists before the directory is given it and before any change is made.
    const std::unique_ptr<RunJournal> journal =
        openJournal(request, QStringLiteral("users"), host.userSheet, host.options.domainName);
    directory.setJournal(journal.get());
    state.setJournalPath(journal->path());
    PasswordFile passwordFile(PasswordFilePath());
    // How many rows go to the directory at once; KESTRANE_LANES sets it for
    // measuring (1: one after another).
    bool lanesGiven = false;
    // The lane count from KESTRANE_LANES is used only when it parses and is positive; otherwise
    // the default count applies.
    const int lanes = qEnvironmentVariableIntValue("KESTRANE_LANES", &lanesGiven);
    const UserRunEnd end = UserJob({host, state, directory, passwordFile,
                                    lanesGiven && lanes > 0 ? lanes : UserJobContext::DefaultLanes})
                               .run();
    // A run that did not reach its end gives exit code 2, whatever its row counts.
    if (end != UserRunEnd::Completed) {
        return CliCouldNotRun;
    }
    // Exit code 1 when any row was skipped, has an unknown outcome, met an unexpected error or was
    // left unprocessed.
    return state.usersSkipped > 0 || state.usersUnknown > 0 || state.rowsUnexpected > 0 ||
                   state.rowsLeft > 0
               ? CliRunSkippedRows
               : CliRunClean;
}

// Follows the same order as runUsers, without passwords, column choice or lanes.
int runGroups(const CliRequest& request, const CliOutput& output, RunState& state) {
    const ProfileFile settings(SettingsFilePath());
    PlainJobHost host;
    host.groupSheet = loadSheet(request.workbook, false, request, output);
    prepareHost(host, host.groupSheet, request, settings, output);
    DirectoryService directory(directorySettings(request, settings));
    directory.setCancelFlag(&state.stopRequested);
    checkConnection(directory, host.options.domainName);
    state.startRun(request.rows.isEmpty());
    if (request.dryRun) {
        return reportCheck(CheckGroupRun(host, state, directory), output);
    }
    const std::unique_ptr<RunJournal> journal =
        openJournal(request, QStringLiteral("groups"), host.groupSheet, host.options.domainName);
    directory.setJournal(journal.get());
    state.setJournalPath(journal->path());
    // The job's result is not inspected; the exit code comes only from the counters in `state`.
    GroupJob({host, state, directory}).run();
    return state.groupsSkipped > 0 || state.groupsUnknown > 0 || state.rowsUnexpected > 0 ||
                   state.rowsLeft > 0
               ? CliRunSkippedRows
               : CliRunClean;
}

// Binds first through checkConnection, so an unreachable domain is reported before the report is
// asked for.
int describeConnection(const CliRequest& request, const CliOutput& output) {
    const ProfileFile settings(SettingsFilePath());
    const QString domain = domainOf(request, settings);
    const DirectorySettings connection = directorySettings(request, settings);
    DirectoryService directory(connection);
    checkConnection(directory, domain);
    ConnectionReport report;
    try {
        report = directory.describeConnection(QStringLiteral("LDAP://") + DomainDn(domain));
    } catch (const DirectoryError& error) {
        throw noConnection(domain, error);
    }
    // The report lines combine what the directory answered with the settings used to connect.
    for (const QString& line : ConnectionReportLines(report, connection)) {
        output.out(line);
    }
    return CliRunClean;
}

// Reads the users or groups of the domain (or of --base) and writes them as a
// workbook that the restore modes read back; one line per object written.
int exportSheet(const CliRequest& request, const CliOutput& output) {
    // The command alone picks users or groups, and that choice also names the sheet written.
    const bool users = request.command == CliRequest::Command::ExportUsers;
    const ProfileFile settings(SettingsFilePath());
    const QString domain = domainOf(request, settings);
    DirectoryService directory(directorySettings(request, settings));
    checkConnection(directory, domain);
    // Without --base the whole domain is read, from its DN.
    const QString base = request.exportBase.isEmpty() ? DomainDn(domain) : request.exportBase;
    ExportedSheet sheet;
    try {
        // The --for form of membership applies only to users.
        sheet = users ? ExportUsers(directory, base, request.membershipForm)
                      : ExportGroups(directory, base);
    } catch (const DirectoryError& error) {
        // The message names the base that could not be read.
        throw CannotRun(QStringLiteral("Не прочитано «%1»: %2").arg(base, error.message()));
    }
    try {
        WriteExportWorkbook(request.workbook, sheet,
                            users ? QStringLiteral("Пользователи") : QStringLiteral("Группы"));
    } catch (const ExportWriteError& error) {
        throw CannotRun(error.message());
    }
    for (const QString& line : ExportReport(sheet, users, request.workbook)) {
        output.out(line);
    }
    return CliRunClean;
}

// Writes an empty workbook to start a sheet from; needs no domain.
int writeTemplate(const CliRequest& request, const CliOutput& output) {
    // Touches neither the settings nor the directory, so it works without a domain.
    const bool users = request.command == CliRequest::Command::TemplateUsers;
    try {
        WriteWorkbookTemplate(request.workbook, users ? TemplateKind::Users : TemplateKind::Groups);
    } catch (const ExportWriteError& error) {
        throw CannotRun(error.message());
    }
    output.out(QStringLiteral("Записан шаблон книги: ") + request.workbook);
    return CliRunClean;
}

// Prints the sheet a load would take, before the grid tidies it, as CSV;
// what the user should know of the sheet goes to standard error.
int printSheet(const CliRequest& request, const CliOutput& output) {
    // Unlike loadSheet, the sheet is neither recognised nor tidied, so the CSV shows the rows as
    // read.
    QStringList notices;
    const SheetRows rows = ReadWorkbook(request.workbook, notices, readingOf(request));
    for (const QString& record : SheetAsCsv(rows)) {
        output.out(record + QLatin1Char('\r')); // the line's end makes it CR LF
    }
    // Notices follow the CSV on standard error, so standard output holds only the CSV records.
    for (const QString& notice : notices) {
        output.err(notice);
    }
    return CliRunClean;
}

// Takes back the run of a journal; one line per record, the summary last.
int undoRun(const CliRequest& request, const CliOutput& output) {
    // No bind is checked first; a directory error during the undo is reported as a lost
    // connection.
    const ProfileFile settings(SettingsFilePath());
    DirectoryService directory(directorySettings(request, settings));
    UndoResult result;
    try {
        result =
            UndoJournal(directory, request.workbook, {request.dryRun, request.force}, output.out);
    } catch (const JournalError& error) {
        throw CannotRun(error.message());
    } catch (const DirectoryError& error) {
        throw CannotRun(QStringLiteral("Нет соединения с каталогом: ") + error.message());
    }
    output.out(result.summary());
    // Exit code 1 when any record was left as it is or failed to undo.
    return result.kept > 0 || result.failed > 0 ? CliRunSkippedRows : CliRunClean;
}

// Prints the domain's organisational units, one DN per line, or as an outline with --tree.
int listOus(const CliRequest& request, const CliOutput& output) {
    const ProfileFile settings(SettingsFilePath());
    const QString domain = domainOf(request, settings);
    const QString query = OuQueryText(domain);
    // An empty query means the domain name has no dot, so there is nothing to search.
    if (query.isEmpty()) {
        throw CannotRun(
            QStringLiteral("Имя домена «%1» не содержит точки: укажите --domain").arg(domain));
    }
    DirectoryService directory(directorySettings(request, settings));
    std::vector<OuRecord> records;
    try {
        records = RunOuQuery(directory, query);
    } catch (const DirectoryError& error) {
        throw CannotRun(OuListFailureText + QLatin1Char(' ') + error.message());
    }
    QStringList names;
    for (const OuRecord& record : records) {
        names << record.distinguishedName;
    }
    // With --tree the DNs are arranged by BuildDomainTree into its outline; otherwise they are
    // printed in the order returned.
    for (const QString& line : request.tree ? BuildDomainTree(names).outline() : names) {
        output.out(line);
    }
    return CliRunClean;
}

} // namespace

// Help, version and every caught error write to the raw output; only the commands write through
// `shown`.
int RunCli(const QStringList& arguments, const CliOutput& output, RunState& state) {
    // Message boxes break lines with a lone carriage return; a terminal wants line feeds.
    const CliOutput shown{output.out, [&output](const QString& text) {
                              QString lines = text;
                              // Only err is changed; out lines are passed through as they are.
                              output.err(lines.replace(QLatin1Char('\r'), QLatin1Char('\n')));
                          }};
    try {
        const CliRequest request = ParseCliArguments(arguments);
        // A help command word that names no command falls back to the full help.
        if (request.helpRequested) {
            const CliCommand* command = FindCliCommand(request.helpCommand);
            output.out(command != nullptr ? CliCommandHelpText(*command) : CliHelpText());
            return CliRunClean;
        }
        if (request.versionRequested) {
            output.out(QStringLiteral("kestrane-cli ") + KestraneVersion());
            return CliRunClean;
        }
        switch (request.command) {
        case CliRequest::Command::Users:
            // Users and groups runs then list the rows to run again, keeping the run's exit code.
            return tellingRowsNotDone(runUsers(request, shown, state), request, state, shown);
        case CliRequest::Command::Groups:
            return tellingRowsNotDone(runGroups(request, shown, state), request, state, shown);
        case CliRequest::Command::Ous:
            return listOus(request, shown);
        case CliRequest::Command::Connection:
            return describeConnection(request, shown);
        case CliRequest::Command::Undo:
            return undoRun(request, shown);
        case CliRequest::Command::ExportUsers:
        case CliRequest::Command::ExportGroups:
            return exportSheet(request, shown);
        case CliRequest::Command::TemplateUsers:
        case CliRequest::Command::TemplateGroups:
            return writeTemplate(request, shown);
        case CliRequest::Command::Read:
            return printSheet(request, shown);
        }
    } catch (const CliUsageError& error) {
        output.err(QString::fromUtf8(error.what()));
    } catch (const WorkbookError& error) {
        output.err(error.message());
    } catch (const CannotRun& error) {
        output.err(QString::fromUtf8(error.what()));
    }
    // Reached after any caught error, and if the switch returns nothing.
    return CliCouldNotRun;
}
