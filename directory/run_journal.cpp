#include "directory/run_journal.h"

#include "config/descriptor_write.h"
#include "directory/directory_error.h"
#include "directory/ldap_connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QJsonArray texts(const QList<QByteArray>& values) {
    QJsonArray array;
    for (const QByteArray& value : values) {
        array.append(QString::fromUtf8(value));
    }
    return array;
}

bool named(const QByteArray& attribute, const char* name) {
    return attribute.compare(name, Qt::CaseInsensitive) == 0;
}

QString reason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What an attribute holds once a change is applied to `before`.
QList<QByteArray> after(const LdapChange& change, QList<QByteArray> before) {
    switch (change.operation) {
    case LdapChange::Operation::Replace:
        return change.values;
    case LdapChange::Operation::Add:
        return before + change.values;
    case LdapChange::Operation::Delete:
        if (change.values.isEmpty()) {
            return {};
        }
        for (const QByteArray& value : change.values) {
            before.removeAll(value);
        }
        return before;
    }
    return before;
}

} // namespace

QString RunJournal::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kestrane/journal");
}

std::unique_ptr<RunJournal> RunJournal::create(const QString& folder, const Head& head) {
    const QString cannot = QStringLiteral("Журнал запуска не создаётся в «%1»: %2");
    if (!QDir().mkpath(folder)) {
        throw JournalError(cannot.arg(folder, QStringLiteral("папка не создаётся")));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = QDir(folder).filePath(
        QStringLiteral("%1-%2-%3.journal")
            .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), head.job, head.mode));
    const int descriptor =
        ::open(QFile::encodeName(path).constData(),
               O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        throw JournalError(cannot.arg(folder, reason()));
    }
    std::unique_ptr<RunJournal> journal(new RunJournal(path, descriptor));
    journal->write({{"op", "head"},
                    {"time", now.toString(Qt::ISODateWithMs)},
                    {"job", head.job},
                    {"mode", head.mode},
                    {"workbook", head.workbook},
                    {"rows", head.rows}});
    if (journal->failed_ || ::fsync(descriptor) != 0) {
        throw JournalError(cannot.arg(folder, reason()));
    }
    return journal;
}

RunJournal::RunJournal(QString path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

RunJournal::~RunJournal() {
    if (descriptor_ >= 0) {
        ::fsync(descriptor_);
        ::close(descriptor_);
    }
}

void RunJournal::write(QJsonObject record) {
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard lock(mutex_);
    if (!WriteWhole(descriptor_, line)) {
        failed_ = true;
    }
}

void RunJournal::noteController(LdapConnection& connection) {
    if (!controllerWritten_.exchange(true)) {
        write({{"op", "controller"},
               {"uri", connection.facts().uri},
               {"identity", connection.facts().identity}});
    }
}

void RunJournal::beginRow(int row) {
    std::lock_guard lock(mutex_);
    rows_[std::this_thread::get_id()] = row;
}

int RunJournal::rowOfThisThread() const {
    std::lock_guard lock(mutex_);
    const auto found = rows_.find(std::this_thread::get_id());
    return found == rows_.end() ? 0 : found->second;
}

bool RunJournal::createdHere(const QString& dn) const {
    std::lock_guard lock(mutex_);
    return created_.contains(dn.toLower());
}

void RunJournal::touch(LdapConnection& connection, const QString& dn) {
    const int row = rowOfThisThread();
    std::lock_guard lock(mutex_);
    auto& objects = touched_[row];
    if (std::none_of(objects.begin(), objects.end(), [&](const auto& object) {
            return object.first.compare(dn, Qt::CaseInsensitive) == 0;
        })) {
        objects.emplace_back(dn, &connection);
    }
}

void RunJournal::endRow() {
    constexpr std::size_t Batch = 100;
    const int row = rowOfThisThread();
    std::vector<std::pair<QString, LdapConnection*>> objects;
    {
        std::lock_guard lock(mutex_);
        objects = std::move(touched_[row]);
        touched_.erase(row);
    }
    // Each object's identity and its change stamp as the row left it: undo
    // finds it by the one, and sees by the other whether it changed since.
    if (!batches_) {
        // Rows side by side: each settles its own objects on its own thread.
        for (const auto& [dn, connection] : objects) {
            settle(*connection, {{row, dn}});
        }
    } else {
        for (const auto& [dn, connection] : objects) {
            if (pendingConnection_ != nullptr && connection != pendingConnection_) {
                settlePending();
            }
            pendingConnection_ = connection;
            pending_.emplace_back(row, dn);
        }
        if (pending_.size() >= Batch) {
            settlePending();
        }
    }
    syncNowAndThen();
}

void RunJournal::syncNowAndThen() {
    // Each record reached the file when its change was made, so a program
    // that dies loses none; only the machine failing could take the last
    // moment's records with it. A sync per row made the controller's own
    // disk commits wait behind ours, when both share a disk.
    constexpr std::chrono::milliseconds SyncInterval{500};
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ < SyncInterval) {
        return;
    }
    lastSync_ = now;
    if (::fsync(descriptor_) != 0) {
        failed_ = true;
    }
}

void RunJournal::settlePending() {
    if (!pending_.empty()) {
        settle(*pendingConnection_, pending_);
    }
    pending_.clear();
    pendingConnection_ = nullptr;
}

void RunJournal::settle(LdapConnection& connection,
                        const std::vector<std::pair<int, QString>>& objects) {
    QStringList dns;
    std::map<QString, std::pair<int, QString>>
        named; // by lower-case DN: row, DN as the run wrote it
    for (const auto& [row, dn] : objects) {
        dns << dn;
        named[dn.toLower()] = {row, dn};
    }
    try {
        for (const LdapEntry& entry :
             connection.readEntries(dns, "(objectClass=*)", {"objectGUID", "whenChanged"})) {
            const auto run = named.find(entry.dn.toLower());
            write({{"op", "settled"},
                   {"row", run != named.end() ? run->second.first : 0},
                   {"dn", run != named.end() ? run->second.second : entry.dn},
                   {"guid", QString::fromLatin1(entry.values("objectGUID").value(0).toHex())},
                   {"whenChanged", QString::fromUtf8(entry.values("whenChanged").value(0))}});
        }
    } catch (const DirectoryError&) {
        // the controller away: undo finds these objects by their names
    }
}

std::map<QByteArray, QList<QByteArray>>
RunJournal::before(LdapConnection& connection, const QString& dn,
                   const std::vector<LdapChange>& changes,
                   const std::map<QByteArray, QList<QByteArray>>* known) {
    QList<QByteArray> attributes;
    for (const LdapChange& change : changes) {
        if (!named(change.attribute, "unicodePwd") && !named(change.attribute, "member")) {
            attributes << change.attribute;
        }
    }
    std::map<QByteArray, QList<QByteArray>> values;
    if (attributes.isEmpty() || createdHere(dn)) {
        return values; // an object this run made goes as a whole
    }
    if (known != nullptr &&
        std::all_of(attributes.begin(), attributes.end(),
                    [&](const QByteArray& a) { return known->contains(a.toLower()); })) {
        for (const QByteArray& attribute : attributes) {
            values[attribute.toLower()] = known->at(attribute.toLower());
        }
        return values;
    }
    const LdapEntry present = connection.readEntry(dn, attributes);
    for (const QByteArray& attribute : attributes) {
        values[attribute.toLower()] = present.values(attribute);
    }
    return values;
}

void RunJournal::added(LdapConnection& connection, const QString& dn,
                       const std::vector<LdapChange>& attributes) {
    noteController(connection);
    QJsonObject values;
    QString objectClass;
    bool password = false;
    for (const LdapChange& attribute : attributes) {
        if (named(attribute.attribute, "objectClass")) {
            objectClass = QString::fromUtf8(attribute.values.value(0));
        } else if (named(attribute.attribute, "unicodePwd")) {
            password = true;
        } else {
            values[QString::fromUtf8(attribute.attribute)] = texts(attribute.values);
        }
    }
    {
        std::lock_guard lock(mutex_);
        created_.insert(dn.toLower());
    }
    write({{"op", "add"},
           {"row", rowOfThisThread()},
           {"dn", dn},
           {"class", objectClass},
           {"attributes", values},
           {"password", password}});
    touch(connection, dn);
}

void RunJournal::modified(LdapConnection& connection, const QString& dn,
                          const std::vector<LdapChange>& changes,
                          const std::map<QByteArray, QList<QByteArray>>& before) {
    noteController(connection);
    const int row = rowOfThisThread();
    QJsonArray attributes;
    for (const LdapChange& change : changes) {
        if (named(change.attribute, "unicodePwd")) {
            write({{"op", "password"}, {"row", row}, {"dn", dn}});
        } else if (named(change.attribute, "member") &&
                   change.operation == LdapChange::Operation::Add) {
            for (const QByteArray& member : change.values) {
                write({{"op", "member"},
                       {"row", row},
                       {"group", dn},
                       {"member", QString::fromUtf8(member)}});
            }
        } else {
            const auto present = before.find(change.attribute.toLower());
            const QList<QByteArray> old =
                present == before.end() ? QList<QByteArray>() : present->second;
            attributes.append(QJsonObject{{"attribute", QString::fromUtf8(change.attribute)},
                                          {"before", texts(old)},
                                          {"after", texts(after(change, old))}});
        }
    }
    if (!attributes.isEmpty()) {
        write({{"op", "modify"},
               {"row", row},
               {"dn", dn},
               {"created", createdHere(dn)},
               {"changes", attributes}});
    }
    touch(connection, dn);
}
