/*
 * Builds the list of recent run journals to choose one for undo, and the line of text each shows.
 * RecentJournals reads journals newest first through JournalFile::read, leaves out any that raise
 * JournalError, and counts each one's change records and how many of them are marked undone.
 * JournalSummary::text turns those counts and the head's time, job, mode and workbook into one
 * line.
 */
#include "undo/journal_list.h"

#include "directory/run_journal.h"
#include "undo/journal_file.h"
#include "users/job_host.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// The mode in the words of the window's mode list; a name it does not know as it stands.
QString modeInWords(const QString& mode) {
    // Compares the stored mode with each known mode's name and shows that mode's title in lower
    // case.
    for (const JobMode known : AllJobModes) {
        if (JobModeName(known) == mode) {
            return JobModeTitle(known).toLower();
        }
    }
    return mode;
}

} // namespace

QString JournalSummary::text() const {
    // The time is parsed as ISO 8601 with milliseconds and shown as day, month, year and time; any
    // job other than groups reads as users; only the workbook's file name is shown.
    QString line = QStringLiteral("%1 — %2, %3, %4: изменений %5")
                       .arg(QDateTime::fromString(time, Qt::ISODateWithMs)
                                .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                            job == QStringLiteral("groups") ? QStringLiteral("группы")
                                                            : QStringLiteral("пользователи"),
                            modeInWords(mode), QFileInfo(workbook).fileName())
                       .arg(changes);
    if (undone > 0) {
        // When every change is undone the run is marked undone as a whole; otherwise the count is
        // shown, e.g. 3 changes with 1 undone gives the partial form with 1.
        line += undone >= changes ? QStringLiteral(" (отменён)")
                                  : QStringLiteral(" (отменено %1)").arg(undone);
    }
    return line;
}

std::vector<JournalSummary> RecentJournals(const QString& folder, int limit) {
    // The names begin with the time, so the newest sort last.
    QStringList names =
        QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
    std::vector<JournalSummary> journals;
    // Walks from the last name back and stops once limit summaries are gathered; skipped files do
    // not count toward the limit, and a limit of 0 or less gives an empty list.
    for (qsizetype i = names.size() - 1; i >= 0 && int(journals.size()) < limit; --i) {
        try {
            const JournalFile file = JournalFile::read(QDir(folder).filePath(names[i]));
            JournalSummary summary{file.path, file.head.value(QStringLiteral("time")).toString(),
                                   file.head.value(QStringLiteral("job")).toString(),
                                   file.head.value(QStringLiteral("mode")).toString(),
                                   file.head.value(QStringLiteral("workbook")).toString()};
            for (int index = 0; index < int(file.records.size()); ++index) {
                if (file.isChange(index)) {
                    ++summary.changes;
                    // Only undone marks on change records count, so a mark on any other record
                    // never raises the number.
                    summary.undone += file.undone.contains(index) ? 1 : 0;
                }
            }
            journals.push_back(summary);
        } catch (const JournalError&) {
            // not a journal of ours
        }
    }
    return journals;
}
