#include "undo/journal_file.h"

#include "directory/run_journal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

JournalFile JournalFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw JournalError(
            QStringLiteral("Журнал «%1» не открывается: %2").arg(path, file.errorString()));
    }
    JournalFile journal;
    journal.path = path;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            // A run cut off mid-line leaves its last record unfinished.
            if (file.atEnd()) {
                break;
            }
            throw JournalError(
                QStringLiteral("«%1» — не журнал запуска: %2").arg(path, error.errorString()));
        }
        const QJsonObject record = document.object();
        const QString op = record.value(QStringLiteral("op")).toString();
        if (op == QStringLiteral("undone")) {
            journal.undone.insert(record.value(QStringLiteral("record")).toInt());
        } else if (op == QStringLiteral("settled")) {
            journal.settled[record.value(QStringLiteral("dn")).toString().toLower()] = {
                record.value(QStringLiteral("guid")).toString(),
                record.value(QStringLiteral("whenChanged")).toString()};
        }
        journal.records.push_back(record);
    }
    if (journal.records.empty() ||
        journal.records.front().value(QStringLiteral("op")).toString() != QStringLiteral("head")) {
        throw JournalError(QStringLiteral("«%1» — не журнал запуска").arg(path));
    }
    journal.head = journal.records.front();
    return journal;
}

bool JournalFile::isChange(int index) const {
    static const QStringList changes = {QStringLiteral("add"), QStringLiteral("modify"),
                                        QStringLiteral("member"), QStringLiteral("password")};
    return changes.contains(records[index].value(QStringLiteral("op")).toString());
}

namespace {

void append(const QString& path, const QJsonObject& record) {
    QFile file(path);
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    if (!file.open(QIODevice::Append) || file.write(line) != line.size() || !file.flush()) {
        throw JournalError(
            QStringLiteral("Журнал «%1» не записывается: %2").arg(path, file.errorString()));
    }
}

} // namespace

void JournalFile::markUndone(int index) {
    append(path, {{"op", "undone"}, {"record", index}});
    undone.insert(index);
}

void JournalFile::noteRestored(const QString& guid, const QString& whenChanged) {
    append(path, {{"op", "restored"}, {"guid", guid}, {"whenChanged", whenChanged}});
}

std::map<QString, QString> JournalFile::restoredStamps(const QString& folder) {
    std::map<QString, QString> stamps;
    const QDir journals(folder);
    for (const QString& name : journals.entryList({QStringLiteral("*.journal")}, QDir::Files)) {
        QFile file(journals.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (!line.contains("\"restored\"")) {
                continue;
            }
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            QString& stamp = stamps[record.value(QStringLiteral("guid")).toString()];
            stamp = std::max(stamp, record.value(QStringLiteral("whenChanged")).toString());
        }
    }
    return stamps;
}
