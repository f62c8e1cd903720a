/*
 * Reads a run's journal, one compact JSON object per line, into a JournalFile, and appends undo
 * records to it. read refuses a file that fails UntrustedFileReason, keeps every parsed record in
 * order and, as it goes, indexes the undone marks, the outcomes by change id and the first
 * controller record; the first record must be a head. markUndone and noteRestored go through
 * append, which opens the file anew on each call, writes one line, syncs it to disk and clears the
 * cutOff flag that read set when the last line had no newline. restoredObjects scans all journals
 * of a folder for restored records without building JournalFile objects.
 */
#include "undo/journal_file.h"

#include "config/descriptor_write.h"
#include "config/private_files.h"
#include "config/system_error_text.h"
#include "directory/replication_metadata.h"
#include "directory/run_journal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Keys are attribute IDs written in lower-case hexadecimal with no prefix, values the versions as
// JSON numbers; an empty map gives an empty object.
QJsonObject versionsJson(const std::map<quint32, quint32>& versions) {
    QJsonObject json;
    for (const auto& [attid, version] : versions) {
        json[QString::number(attid, 16)] = qint64(version);
    }
    return json;
}

// Appends a record; after a record cut off, on a line of its own.
void append(const QString& path, const QJsonObject& record, bool& cutOff) {
    // After a record that was cut off, a leading newline ends that fragment so the new record
    // begins its own line; without it the two would merge into one line that read cannot parse.
    const QByteArray line = (cutOff ? QByteArray("\n") : QByteArray()) +
                            QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // O_APPEND puts every write at the current end of the file, O_NOFOLLOW refuses a symbolic link
    // at the path, and O_CLOEXEC keeps the descriptor out of child processes.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    // A failed open skips the write; fsync must succeed too, so the record is on disk before the
    // call returns.
    const bool written =
        descriptor >= 0 && WriteWhole(descriptor, line) && ::fsync(descriptor) == 0;
    // The error text is taken before close, which could otherwise replace errno.
    const QString reason = LastSystemErrorText();
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!written) {
        throw JournalError(QStringLiteral("Журнал «%1» не записывается: %2").arg(path, reason));
    }
    // Only after a whole, synced write is the earlier fragment known to be ended.
    cutOff = false;
}

QString opOf(const QJsonObject& record) {
    return record.value(QStringLiteral("op")).toString();
}

} // namespace

// Raises JournalError when the file is refused, cannot be opened, holds an unparsable line before
// its last, or does not begin with a head record.
JournalFile JournalFile::read(const QString& path) {
    // A file failing the ownership checks is refused before it is opened.
    if (const QString why = UntrustedFileReason(path); !why.isEmpty()) {
        throw JournalError(QStringLiteral("Журнал «%1» не принят: %2").arg(path, why));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw JournalError(QStringLiteral("Журнал «%1» не открывается: %2")
                               .arg(path, SystemErrorText(file.errorString())));
    }
    JournalFile journal;
    journal.path = path;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        ++lineNumber;
        // Set on every line, so only the last line read decides: true when the file does not end
        // with a newline.
        journal.cutOff = !raw.endsWith('\n');
        // Blank lines are skipped, though they still count toward lineNumber in the error message.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) {
            // A run cut off mid-line leaves its last record unfinished.
            if (file.atEnd()) {
                // Only the last line may fail to parse; it is dropped and never joins records.
                break;
            }
            throw JournalError(
                QStringLiteral("«%1» — не журнал запуска: строка %2 не запись журнала")
                    .arg(path)
                    .arg(lineNumber));
        }
        const QJsonObject record = document.object();
        const QString op = opOf(record);
        if (op == QStringLiteral("undone")) {
            // An undone record names the index of the record taken back; a missing index reads as
            // 0, and repeated marks fold into one.
            journal.undone.insert(record.value(QStringLiteral("record")).toInt());
        } else if (op == QStringLiteral("outcome")) {
            // A later outcome for the same change id replaces an earlier one.
            journal.outcomes[record.value(QStringLiteral("id")).toInt()] = record;
        } else if (op == QStringLiteral("controller") && journal.controller.isEmpty()) {
            journal.controller = record;
        }
        // Every parsed object is kept, undone and restored records included, so indexes into
        // records match the indexes that undone records store.
        journal.records.push_back(record);
    }
    // An empty file, or one whose first record is not a head, is no journal.
    if (journal.records.empty() || opOf(journal.records.front()) != QStringLiteral("head")) {
        throw JournalError(QStringLiteral("«%1» — не журнал запуска").arg(path));
    }
    journal.head = journal.records.front();
    // A head without format counts as format 1.
    journal.format = journal.head.value(QStringLiteral("format")).toInt(1);
    return journal;
}

// index must lie within records; ops outside the list, such as head, outcome, undone or restored,
// are not changes.
bool JournalFile::isChange(int index) const {
    static const QStringList changes = {QStringLiteral("add"), QStringLiteral("modify"),
                                        QStringLiteral("member"), QStringLiteral("password"),
                                        QStringLiteral("remove")};
    return changes.contains(opOf(records[index]));
}

QString JournalFile::outcomeOf(int index) const {
    // A format 1 journal holds no outcome records, so every change in it counts as applied.
    if (format < 2) {
        return QStringLiteral("applied"); // written only after the controller said yes
    }
    // The change's id is looked up among the outcome records; a change whose answer never reached
    // the journal gives an empty string.
    const auto found = outcomes.find(records[index].value(QStringLiteral("id")).toInt());
    return found == outcomes.end() ? QString()
                                   : found->second.value(QStringLiteral("result")).toString();
}

// Looked up by the change's id whatever the format; an empty object when no outcome names it.
QJsonObject JournalFile::outcomeRecordOf(int index) const {
    const auto found = outcomes.find(records[index].value(QStringLiteral("id")).toInt());
    return found == outcomes.end() ? QJsonObject() : found->second;
}

void JournalFile::markUndone(int index) {
    // The record is written first, so a failed write raises before the in-memory set changes.
    append(path, {{"op", "undone"}, {"record", index}}, cutOff);
    undone.insert(index);
}

// Writes found and left as hexadecimal-keyed version maps; the in-memory journal is left as it is.
void JournalFile::noteRestored(const QString& guid, const Restored& versions) {
    append(path,
           {{"op", "restored"},
            {"guid", guid},
            {"found", versionsJson(versions.found)},
            {"left", versionsJson(versions.left)}},
           cutOff);
}

std::map<QString, std::vector<JournalFile::Restored>>
JournalFile::restoredObjects(const QString& folder) {
    std::map<QString, std::vector<Restored>> restored;
    const QDir journals(folder);
    for (const QString& name : journals.entryList({QStringLiteral("*.journal")}, QDir::Files)) {
        const QString path = journals.filePath(name);
        QFile file(path);
        // A file failing the ownership check or not opening is skipped silently, unlike read,
        // which raises.
        if (!UntrustedFileReason(path).isEmpty() || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // Most lines are not undo records: they are passed over unparsed.
            if (!line.contains("\"restored\"")) {
                continue;
            }
            // A line that does not parse yields an empty object, which the op check then passes
            // over.
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.value(QStringLiteral("op")).toString() != QStringLiteral("restored")) {
                continue; // a value that only mentions the word
            }
            // Records naming the same GUID, from all journals of the folder, gather under that
            // GUID.
            restored[record.value(QStringLiteral("guid")).toString()].push_back(
                {VersionsFromJson(record.value(QStringLiteral("found")).toObject()),
                 VersionsFromJson(record.value(QStringLiteral("left")).toObject())});
        }
    }
    return restored;
}
