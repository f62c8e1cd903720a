/*
 * Wraps an inner writer (inner_) and logs every change as one compact JSON line in an append-only
 * file before sending it, then writes its outcome. A sequence starts with create, which writes and
 * syncs a head record. Each add, modify or remove then notes the controller once, writes ahead a
 * record with a fresh id and the calling thread's row, calls inner_, and writes "applied",
 * "unknown" or "refused" with that id. State shared between threads is guarded by mutex_: the last
 * id, each thread's row, the objects met by lowercased DN, and the before-values of modifies still
 * unsettled. beginRow should come before a row's changes and endRow after them.
 */
#include "directory/run_journal.h"

#include "config/descriptor_write.h"
#include "config/private_files.h"
#include "config/system_error_text.h"
#include "directory/directory_error.h"
#include "directory/error_texts.h"
#include "directory/ldap_connection.h"
#include "directory/ldap_filter.h"
#include "directory/replication_metadata.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ldap.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Values as text; one that is not UTF-8 (no attribute the runs write holds
// such a value, but a journal must give back exactly what it took) as
// {"base64": ...}, which text could not carry unchanged.
QJsonArray texts(const QList<QByteArray>& values) {
    // The round trip detects bytes that are not UTF-8: decoding replaces them, so encoding again
    // differs from the value.
    QJsonArray array;
    for (const QByteArray& value : values) {
        const QString text = QString::fromUtf8(value);
        if (text.toUtf8() == value) {
            array.append(text);
        } else {
            array.append(QJsonObject{{"base64", QString::fromLatin1(value.toBase64())}});
        }
    }
    return array;
}

// Attribute names compare without regard to case, so "unicodepwd" matches as well.
bool named(const QByteArray& attribute, const char* name) {
    return attribute.compare(name, Qt::CaseInsensitive) == 0;
}

QString reason() {
    return LastSystemErrorText();
}

// What an attribute holds once a change is applied to `before`.
QList<QByteArray> after(const LdapChange& change, QList<QByteArray> before) {
    // Add appends without removing duplicates. Delete without values clears the attribute, and
    // Delete with values removes every equal copy: {a,b,a} minus {a} gives {b}.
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
    // Reached only for an operation value outside the three cases.
    return before;
}

const QByteArray GuidAttribute = QByteArrayLiteral("objectGUID");
const QByteArray MetadataAttribute = QByteArrayLiteral("replPropertyMetaData");

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

QString RunJournal::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kestrane/journal");
}

std::unique_ptr<RunJournal> RunJournal::create(const QString& folder, const Head& head) {
    const QString cannot = QStringLiteral("Журнал запуска не создаётся в «%1»: %2");
    QString why;
    const int folderDescriptor = OpenPrivateFolder(folder, &why);
    if (folderDescriptor < 0) {
        throw JournalError(cannot.arg(folder, why));
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString stem =
        QStringLiteral("%1-%2-%3")
            .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), head.job, head.mode);
    // Two runs of one job may start in the same millisecond (scripts run the
    // tool side by side); the later one takes the next free number.
    QString name;
    int descriptor = -1;
    // Tries stem.journal, then stem-2.journal up to stem-100.journal. O_EXCL makes an existing
    // name fail with EEXIST, so two runs never share a file. Any other error stops the loop, and
    // so does finding all 100 names taken; either way the descriptor stays negative.
    for (int copy = 1; descriptor < 0 && copy <= 100; ++copy) {
        name = copy == 1 ? stem + QStringLiteral(".journal")
                         : QStringLiteral("%1-%2.journal").arg(stem).arg(copy);
        descriptor =
            ::openat(folderDescriptor, QFile::encodeName(name).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    // The reason is taken before close, which could otherwise change errno.
    const QString failure = reason();
    ::close(folderDescriptor);
    if (descriptor < 0) {
        throw JournalError(cannot.arg(folder, failure));
    }
    std::unique_ptr<RunJournal> journal(new RunJournal(QDir(folder).filePath(name), descriptor));
    const bool written = journal->write({{"op", "head"},
                                         {"format", 2},
                                         {"time", now.toString(Qt::ISODateWithMs)},
                                         {"job", head.job},
                                         {"mode", head.mode},
                                         {"domain", head.domain},
                                         {"workbook", head.workbook},
                                         {"rows", head.rows}});
    // The head is synced before create returns, so it reaches the disk ahead of any change. On
    // failure the unique_ptr's destructor still closes the file.
    if (!written || ::fsync(descriptor) != 0) {
        throw JournalError(cannot.arg(folder, reason()));
    }
    return journal;
}

RunJournal::RunJournal(QString path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

RunJournal::~RunJournal() {
    // Closing syncs once more; errors here are not reported.
    if (descriptor_ >= 0) {
        ::fsync(descriptor_);
        ::close(descriptor_);
    }
}

bool RunJournal::write(const QJsonObject& record) {
    // Compact JSON holds no newline, so each record is exactly one line, which readLine in
    // madeByEarlierRun depends on.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // The lock keeps lines from different threads from interleaving in the file.
    std::lock_guard lock(mutex_);
    if (!WriteWhole(descriptor_, line)) {
        // failed_ is set and stays set; the caller only gets false.
        failed_ = true;
        return false;
    }
    return true;
}

int RunJournal::writeAhead(QJsonObject record) {
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        // Ids come from one counter under the lock, so they are unique and increasing across
        // threads; a record's row is 0 on a thread that never called beginRow.
        id = ++lastId_;
    }
    record[QStringLiteral("id")] = id;
    record[QStringLiteral("row")] = rowOfThisThread();
    // A record that cannot be written throws before inner_ is called, so no change is sent without
    // its record.
    if (!write(record)) {
        throw DirectoryError(
            QStringLiteral("Изменение не записано в журнал запуска и потому не отправлено: %1")
                .arg(reason()));
    }
    return id;
}

void RunJournal::writeOutcome(int id, const DirectoryError* failure, QJsonObject applied) {
    applied[QStringLiteral("op")] = QStringLiteral("outcome");
    applied[QStringLiteral("id")] = id;
    // A failure whose outcome is unknown, such as a lost answer, is logged as "unknown" rather
    // than "refused".
    applied[QStringLiteral("result")] = failure == nullptr          ? QStringLiteral("applied")
                                        : failure->outcomeUnknown() ? QStringLiteral("unknown")
                                                                    : QStringLiteral("refused");
    write(applied); // a failure ends the run after this row: hasFailed()
}

void RunJournal::noteController(LdapConnection& connection, const ChangeReference& reference) {
    if (controllerWritten_) {
        return;
    }
    const ChangeReference where = reference.isKnown() ? reference : connection.changeReference();
    // The check above is only a shortcut. exchange lets a single thread write the controller
    // record even when two pass the check together.
    if (!controllerWritten_.exchange(true)) {
        write({{"op", "controller"},
               {"uri", connection.facts().uri},
               {"identity", connection.facts().identity},
               {"invocation", hexOf(where.invocation)},
               {"usn", QString::number(where.usn)}});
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

std::optional<RunJournal::Known> RunJournal::known(const QString& dn) const {
    std::lock_guard lock(mutex_);
    // DNs are keyed in lower case, so "CN=A,DC=x" and "cn=a,dc=x" share one entry.
    const auto found = objects_.find(dn.toLower());
    return found == objects_.end() ? std::nullopt : std::optional<Known>(found->second);
}

void RunJournal::remember(const QString& dn, Known known) {
    std::lock_guard lock(mutex_);
    objects_[dn.toLower()] = std::move(known);
}

void RunJournal::endRow() {
    syncNowAndThen();
}

void RunJournal::syncNowAndThen() {
    // Each record reached the file before its change was sent, so a program
    // that dies loses none; only the machine failing could take the last
    // moment's records with it. A sync per row made the controller's own
    // disk commits wait behind ours, when both share a disk.
    constexpr std::chrono::milliseconds SyncInterval{500};
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Syncs at most once per 500 ms, whichever row's end comes first; rows ending in between rely
    // on the next sync.
    if (now - lastSync_ < SyncInterval) {
        return;
    }
    lastSync_ = now;
    if (::fsync(descriptor_) != 0) {
        failed_ = true;
    }
}

QJsonObject RunJournal::addRecord(const QString& dn, const std::vector<LdapChange>& attributes,
                                  const ChangeReference& reference) {
    QJsonObject values;
    QString objectClass;
    bool password = false;
    for (const LdapChange& attribute : attributes) {
        // Only the first objectClass value is kept. A password's value is never written, only the
        // fact that one was set.
        if (named(attribute.attribute, "objectClass")) {
            objectClass = QString::fromUtf8(attribute.values.value(0));
        } else if (named(attribute.attribute, "unicodePwd")) {
            password = true;
        } else {
            values[QString::fromUtf8(attribute.attribute)] = texts(attribute.values);
        }
    }
    return {{"op", "add"},          {"dn", dn},
            {"class", objectClass}, {"attributes", values},
            {"password", password}, {"usn", QString::number(reference.usn)}};
}

void RunJournal::add(LdapConnection& connection, const QString& dn,
                     const std::vector<LdapChange>& attributes, const ChangeReference& before) {
    // Where the controller stands before the add: the proof, should its
    // answer be lost, that an object then found at the name is the run's.
    const ChangeReference reference = before.isKnown() ? before : connection.changeReference();
    noteController(connection, reference);
    const int id = writeAhead(addRecord(dn, attributes, reference));
    try {
        inner_->add(connection, dn, attributes, reference);
    } catch (const DirectoryError& error) {
        // The outcome is written before rethrowing, so the caller still gets the error.
        writeOutcome(id, &error);
        throw;
    }
    writeOutcome(id, nullptr, appliedAdd(connection, dn, reference));
}

QJsonObject RunJournal::appliedAdd(LdapConnection& connection, const QString& dn,
                                   const ChangeReference& reference) {
    // The new object's identity, before anything else of its row is sent:
    // undo finds it by that and by nothing else.
    QJsonObject identity;
    // The entry starts as created and versioned with no guid. If the read below fails, it is
    // remembered that way with an empty guid.
    Known made{QString(), true, true};
    try {
        const LdapEntry entry = connection.readEntry(dn, {GuidAttribute, MetadataAttribute});
        const ReplicationMetadata metadata =
            ParseReplicationMetadata(entry.values(MetadataAttribute).value(0));
        made.guid = hexOf(entry.values(GuidAttribute).value(0));
        identity[QStringLiteral("guid")] = made.guid;
        identity[QStringLiteral("versions")] = VersionsToJson(metadata);
        if (const auto created = metadata.find(ObjectClassAttid); created != metadata.end()) {
            identity[QStringLiteral("created")] = StampToJson(created->second);
            // Only a creation stamped by the controller that the reference names passes its update
            // number to noteOwnAdd.
            if (created->second.invocation == reference.invocation) {
                connection.noteOwnAdd(created->second.originatingUsn);
            }
        }
    } catch (const DirectoryError&) {
        // The controller went away right after the add: undo proves the
        // object by its creation stamp against the update number recorded.
    }
    remember(dn, made);
    return identity;
}

void RunJournal::modify(LdapConnection& connection, const QString& dn,
                        const std::vector<LdapChange>& changes, const KnownValues* known) {
    noteController(connection, {});
    // Every record is written ahead before the single call to inner_, and all of its ids get the
    // same outcome.
    const std::vector<int> ids = recordModify(connection, dn, changes, known);
    try {
        inner_->modify(connection, dn, changes, known);
    } catch (const DirectoryError& error) {
        for (const int id : ids) {
            writeOutcome(id, &error);
        }
        throw;
    }
    for (const int id : ids) {
        writeOutcome(id, nullptr);
    }
    // Before-values are dropped only on success. After a failure they stay, so a resent change
    // records the same values as before.
    std::lock_guard lock(mutex_);
    unsettledBefore_.erase(dn.toLower());
}

std::vector<int> RunJournal::recordModify(LdapConnection& connection, const QString& dn,
                                          const std::vector<LdapChange>& changes,
                                          const KnownValues* known) {
    std::vector<int> ids;
    std::vector<LdapChange> attributes;
    for (const LdapChange& change : changes) {
        if (named(change.attribute, "unicodePwd")) {
            const std::optional<Known> object = this->known(dn);
            ids.push_back(writeAhead({{"op", "password"},
                                      {"dn", dn},
                                      {"guid", object ? object->guid : guidOf(connection, dn)}}));
        } else if (named(change.attribute, "member") &&
                   change.operation == LdapChange::Operation::Add) {
            for (const QByteArray& member : change.values) {
                ids.push_back(recordMember(connection, dn, member));
            }
        } else {
            attributes.push_back(change);
        }
    }
    if (!attributes.empty()) {
        ids.push_back(recordAttributes(connection, dn, attributes, known));
    }
    return ids;
}

int RunJournal::recordAttributes(LdapConnection& connection, const QString& dn,
                                 const std::vector<LdapChange>& changes, const KnownValues* known) {
    const std::optional<Known> object = this->known(dn);
    QJsonObject record{{"op", "modify"}, {"dn", dn}, {"created", object && object->created}};
    // The after-values of an object the run made are computed from nothing.
    if (object && object->created) {
        // An object this run made goes back as a whole: its values before are nothing.
        QJsonArray attributes;
        for (const LdapChange& change : changes) {
            attributes.append(QJsonObject{{"attribute", QString::fromUtf8(change.attribute)},
                                          {"before", QJsonArray()},
                                          {"after", texts(after(change, {}))}});
        }
        record[QStringLiteral("guid")] = object->guid;
        record[QStringLiteral("changes")] = attributes;
        return writeAhead(record);
    }
    // The values before: those a change whose answer was lost replaced, else
    // those read ahead, else read now, with the object's identity and the
    // versions of its attributes when this is the run's first change of it.
    KnownValues before;
    {
        std::lock_guard lock(mutex_);
        // Values kept from an earlier attempt take priority: after a lost answer the object may
        // already hold the new values, and a fresh read would record those as before.
        if (const auto lost = unsettledBefore_.find(dn.toLower()); lost != unsettledBefore_.end()) {
            before = lost->second;
        }
    }
    const bool identityNeeded = !object || !object->versioned;
    QList<QByteArray> toRead;
    for (const LdapChange& change : changes) {
        const QByteArray key = change.attribute.toLower();
        // A key already filled from the kept values is neither replaced nor read again.
        if (before.contains(key)) {
            continue;
        }
        if (known != nullptr && known->contains(key)) {
            before[key] = known->at(key);
        } else {
            toRead << change.attribute;
        }
    }
    KnownValues identity;
    // Guid and metadata are reused from the values read ahead only when both are there; otherwise
    // both are read.
    if (identityNeeded && known != nullptr && known->contains(GuidAttribute.toLower()) &&
        known->contains(MetadataAttribute.toLower())) {
        identity[GuidAttribute] = known->at(GuidAttribute.toLower());
        identity[MetadataAttribute] = known->at(MetadataAttribute.toLower());
    } else if (identityNeeded) {
        toRead << GuidAttribute << MetadataAttribute;
    }
    if (!toRead.isEmpty()) {
        const LdapEntry present = connection.readEntry(dn, toRead);
        for (const QByteArray& attribute : toRead) {
            (named(attribute, "objectGUID") || named(attribute, "replPropertyMetaData")
                 ? identity[attribute]
                 : before[attribute.toLower()]) = present.values(attribute);
        }
    }
    QString guid = object ? object->guid : QString();
    if (identityNeeded) {
        guid = hexOf(identity[GuidAttribute].value(0));
        record[QStringLiteral("versions")] =
            VersionsToJson(ParseReplicationMetadata(identity[MetadataAttribute].value(0)));
        // The object is remembered as versioned, so later modifies of it in this run skip reading
        // its identity.
        remember(dn, {guid, false, true});
    }
    QJsonArray attributes;
    for (const LdapChange& change : changes) {
        // An attribute with nothing recorded gives an empty list, so its before-value is written
        // as [].
        const QList<QByteArray> old = before[change.attribute.toLower()];
        attributes.append(QJsonObject{{"attribute", QString::fromUtf8(change.attribute)},
                                      {"before", texts(old)},
                                      {"after", texts(after(change, old))}});
    }
    record[QStringLiteral("guid")] = guid;
    record[QStringLiteral("changes")] = attributes;
    const int id = writeAhead(record);
    // Should the answer be lost, the change is sent again over what it may
    // already have replaced: it still replaces these values.
    std::lock_guard lock(mutex_);
    // The values are kept until modify succeeds, and are used if this same change is recorded
    // again.
    unsettledBefore_[dn.toLower()] = before;
    return id;
}

QString RunJournal::guidOf(LdapConnection& connection, const QString& dn) {
    if (const std::optional<Known> object = known(dn)) {
        return object->guid;
    }
    QString guid = hexOf(connection.readEntry(dn, {GuidAttribute}).values(GuidAttribute).value(0));
    // An object met this way is remembered as not made by the run.
    remember(dn, {guid, false});
    return guid;
}

int RunJournal::recordMember(LdapConnection& connection, const QString& groupDn,
                             const QByteArray& memberDn) {
    const QString member = QString::fromUtf8(memberDn);
    const QString groupGuid = guidOf(connection, groupDn);
    const std::optional<Known> made = known(member);
    // A membership that was there before is not the run's: it is not sent,
    // and the row hears what the controller would have said.
    if (!(made && made->created) &&
        !connection.readEntries({groupDn}, "(member=" + EscapeFilterValue(memberDn) + ")", {"1.1"})
             .empty()) {
        throw DirectoryError(DirectoryErrorText(LDAP_ALREADY_EXISTS, {}),
                             DirectoryError::Cause::Refused, LDAP_ALREADY_EXISTS);
    }
    return writeAhead({{"op", "member"},
                       {"group", groupDn},
                       {"groupGuid", groupGuid},
                       {"member", member},
                       {"memberGuid", made ? made->guid : guidOf(connection, member)},
                       {"absentBefore", true}});
}

void RunJournal::remove(LdapConnection& connection, const QString& dn) {
    noteController(connection, {});
    // The guid is read before removal, while the DN still names the object.
    const int id = writeAhead({{"op", "remove"}, {"dn", dn}, {"guid", guidOf(connection, dn)}});
    try {
        inner_->remove(connection, dn);
    } catch (const DirectoryError& error) {
        writeOutcome(id, &error);
        throw;
    }
    writeOutcome(id, nullptr);
}

bool RunJournal::madeByEarlierRun(const QString& guid) const {
    if (guid.isEmpty()) {
        return false;
    }
    const QByteArray needle = guid.toLatin1();
    // Reads the other *.journal files in this journal's folder, skipping its own, any that
    // UntrustedFileReason objects to, and any that cannot be opened.
    const QDir folder = QFileInfo(path_).absoluteDir();
    for (const QString& name : folder.entryList({QStringLiteral("*.journal")}, QDir::Files)) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (path == path_ || !UntrustedFileReason(path).isEmpty() ||
            !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (!line.contains(needle)) {
                continue; // most lines: not worth parsing
            }
            // Judged by the record's fields, never by where its text happens to match.
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            // Of the records this class writes, only an add's outcome has a guid field, merged in
            // from appliedAdd's identity. A match here therefore means an add applied by another
            // journal's run.
            if (record.value(QStringLiteral("op")).toString() == QStringLiteral("outcome") &&
                record.value(QStringLiteral("result")).toString() == QStringLiteral("applied") &&
                record.value(QStringLiteral("guid")).toString() == guid) {
                return true;
            }
        }
    }
    return false;
}

std::optional<LdapEntry> RunJournal::unsent(const QString& dn) const {
    // Passed to the inner writer unchanged.
    return inner_->unsent(dn);
}
