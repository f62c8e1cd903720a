#pragma once

#include "cli/plain_job_host.h"
#include "directory/directory_settings.h"
#include "export/exported_sheet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// Bad usage: the message says what is wrong.
class CliUsageError : public std::runtime_error {
public:
    explicit CliUsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// What the command line asks for, before the workbook and the settings file
// have filled in what it leaves open.
struct CliRequest {
    enum class Command {
        Users,
        Groups,
        Ous,
        Connection,
        ExportUsers,
        ExportGroups,
        Undo,
        TemplateUsers,
        TemplateGroups,
        Read
    };

    Command command = Command::Users;
    QString workbook; // the one read, the one an export or a template writes, or undo's journal
    QString groupsWorkbook;
    JobOptions options;            // tickedBoxes, upnSuffix and a password from a file still open
    std::optional<QString> domain; // else the one saved in settings.ini
    std::optional<QString> upnSuffix; // else "@" + the domain in lower case
    std::optional<QString> server;    // else the one saved in settings.ini
    QString columns;                  // "" (as the import ticks them), "all", or headers
    QList<int> rows;                  // 1-based data rows; empty: every row
    QString bindUser;
    QString bindPasswordFile;     // "-" for standard input
    QString passwordFile;         // the default password's file; "-" for standard input
    QString workbookPasswordFile; // an encrypted workbook's password; "-" for standard input
    bool lengthGiven = false;     // else generated passwords as long as the domain's policy asks
    bool tree = false;            // ous: print the domain tree
    bool dryRun = false;          // users, groups: the plan and the problems; undo: its plan
    bool force = false;           // undo: also what was changed after the run
    QString exportBase;           // export: the subtree's DN; empty: the whole domain
    MembershipForm membershipForm = MembershipForm::RestoreOther; // export users: --for
    bool helpRequested = false;
    QString helpCommand; // the command whose help was asked for; empty: all of them
    bool versionRequested = false;
};

// Parses the arguments after the program's name. Raises CliUsageError.
CliRequest ParseCliArguments(const QStringList& arguments);

// The boxes that --columns ticks for a sheet with these headers.
QSet<QString> BoxesForColumnsOption(const QString& columns, const QStringList& headerRow);
