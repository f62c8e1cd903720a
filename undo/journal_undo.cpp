/*
 * Takes back the changes a run's journal records against the directory, newest first, reporting a
 * line per record and marking each settled record undone in the journal. UndoJournal reads the
 * journal, gathers the change records neither undone nor refused and hands each to Undo::record.
 * The Undo constructor connects to the journal's domain, refuses a journal of another domain,
 * indexes the run's records into per-attribute histories and change counts, and resolves attribute
 * IDs. The handlers then compare each object as it stands now, with its replication metadata,
 * against what the run found and left before writing anything. A directory error fails only its
 * record, and dryRun writes neither to the directory nor to the journal.
 */
#include "undo/journal_undo.h"

#include "directory/attribute_ids.h"
#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/directory_writer.h"
#include "directory/domain_dn.h"
#include "directory/ldap_connection.h"
#include "directory/ldap_filter.h"
#include "directory/replication_metadata.h"
#include "directory/run_journal.h"
#include "undo/journal_file.h"
#include "undo/version_check.h"

#include <QFileInfo>
#include <QJsonArray>
#include <optional>
#include <set>

namespace {

// What setting a password changes besides the password itself.
const QStringList PasswordAttributes = {
    QStringLiteral("unicodePwd"),   QStringLiteral("dBCSPwd"),
    QStringLiteral("ntPwdHistory"), QStringLiteral("lmPwdHistory"),
    QStringLiteral("pwdLastSet"),   QStringLiteral("supplementalCredentials")};
// What the directory keeps by itself as accounts are used: a sign-in or a
// lockout is no change of the object that undo must respect.
const QStringList SelfMaintained = {
    QStringLiteral("lastLogonTimestamp"), QStringLiteral("lockoutTime"),
    QStringLiteral("lastLogon"),          QStringLiteral("logonCount"),
    QStringLiteral("badPwdCount"),        QStringLiteral("badPasswordTime")};

// Requested with every object read so the handlers can compare per-attribute versions and
// originating stamps.
const QByteArray Metadata = QByteArrayLiteral("replPropertyMetaData");

// An array element that is an object carries binary data under base64; any other element is taken
// as UTF-8 text. A value that is not an array gives an empty list.
QList<QByteArray> bytesOf(const QJsonValue& array) {
    QList<QByteArray> values;
    for (const auto& value : array.toArray()) {
        values << (value.isObject() ? QByteArray::fromBase64(
                                          value[QLatin1String("base64")].toString().toLatin1())
                                    : value.toString().toUtf8());
    }
    return values;
}

QString text(const QJsonObject& record, const char* key) {
    return record.value(QLatin1String(key)).toString();
}

// Takes the DN from its first DC= component on, ignoring case: CN=A,OU=B,DC=ex,DC=com gives
// DC=ex,DC=com; a DN without DC= gives an empty string.
QString domainDnOf(const QString& dn) {
    const qsizetype at = dn.indexOf(QStringLiteral("DC="), 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : dn.mid(at);
}

// An object found by its objectGUID, as it stands now.
struct Present {
    QString dn;
    LdapEntry entry;
    ReplicationMetadata metadata;
};

// What a run did to one attribute of an object it did not make, over all
// its records: the value before its first change, and what it may have left.
struct AttributeHistory {
    std::vector<int> records; // change records, in order
    QList<QByteArray> firstBefore;
    std::vector<QList<QByteArray>> left; // values the run may have left it at
    int changes = 0;
};

// Built once per journal; record is then called for each pending index, and result collects the
// counts.
class Undo {
public:
    // connection_ is built from domainOfJournal, which reads journal_; this works because journal_
    // is declared, and so initialized, before connection_.
    Undo(DirectoryService& directory, JournalFile& journal, const UndoOptions& options,
         const std::function<void(const QString&)>& line)
        : journal_(journal), options_(options), line_(line),
          connection_(directory.connectionFor(QStringLiteral("LDAP://") + domainOfJournal())),
          restored_(JournalFile::restoredObjects(QFileInfo(journal.path).absolutePath())) {
        // The domain is checked before any other work; readAttributeIds must follow indexRecords,
        // since it asks for the attributes runChanges_ holds.
        checkDomain();
        indexRecords();
        readAttributeIds();
    }

    // Ops other than these five do nothing and raise no count; a remove is never reversed and
    // always counts as kept.
    void record(int index) {
        const QJsonObject& record = journal_.records[index];
        const QString op = text(record, "op");
        if (op == QStringLiteral("member")) {
            member(index, record);
        } else if (op == QStringLiteral("modify")) {
            modify(index, record);
        } else if (op == QStringLiteral("add")) {
            add(index, record);
        } else if (op == QStringLiteral("password")) {
            password(index, record);
        } else if (op == QStringLiteral("remove")) {
            kept(QStringLiteral("%1 (удаление не отменяется)").arg(text(record, "dn")));
        }
    }

    // Raised by the handlers; UndoJournal also raises failed for records that throw a directory
    // error.
    UndoResult result;

private:
    // Prefers the head's domain; otherwise it is derived from the first record carrying a dn or
    // group, and may be empty when that DN has no DC= part.
    QString domainOfJournal() const {
        QString domain = text(journal_.head, "domain");
        if (!domain.isEmpty()) {
            return domain;
        }
        for (const QJsonObject& record : journal_.records) {
            for (const char* key : {"dn", "group"}) {
                if (const QString dn = text(record, key); !dn.isEmpty()) {
                    return domainDnOf(dn);
                }
            }
        }
        return {};
    }

    // A journal of another domain would steer undo at objects of this one.
    void checkDomain() {
        // A journal whose head names no domain is not checked.
        const QString journalDomain = text(journal_.head, "domain");
        if (journalDomain.isEmpty()) {
            return;
        }
        // The domain of the connection is the root entry's defaultNamingContext, compared ignoring
        // case.
        const QString connected =
            QString::fromUtf8(connection_.readEntry(QString(), {"defaultNamingContext"})
                                  .values("defaultNamingContext")
                                  .value(0));
        if (journalDomain.compare(connected, Qt::CaseInsensitive) != 0) {
            throw JournalError(QStringLiteral("Журнал «%1» относится к домену %2, а подключение — "
                                              "к домену %3: он не отменяется")
                                   .arg(journal_.path, journalDomain, connected));
        }
    }

    // Refused changes never took effect and are left out of the index; changes with no answer
    // count, as they may have been applied.
    bool counts(int index) const {
        return journal_.isChange(index) && journal_.outcomeOf(index) != QStringLiteral("refused");
    }

    // The objectGUID a record names its object by; a journal of the first
    // format names it in the record that settled the object after its row.
    QString guidOf(const QJsonObject& record, const char* key = "guid") const {
        if (QString guid = text(record, key); !guid.isEmpty()) {
            return guid;
        }
        // The DN key that goes with the GUID key: groupGuid pairs with group, memberGuid with
        // member, any other with dn.
        const char* dnKey = QLatin1String(key) == QLatin1String("groupGuid")    ? "group"
                            : QLatin1String(key) == QLatin1String("memberGuid") ? "member"
                                                                                : "dn";
        // DNs are matched in lower case; a DN no settled record names gives an empty GUID.
        const auto settled = settled_.find(text(record, dnKey).toLower());
        return settled == settled_.end() ? QString() : settled->second.first;
    }

    void indexRecords() {
        // Index 0 is the head. All settled records are gathered first, since a change's row comes
        // before the settled record that names its object.
        for (int index = 1; index < int(journal_.records.size()); ++index) {
            const QJsonObject& record = journal_.records[index];
            if (text(record, "op") == QStringLiteral("settled")) {
                settled_[text(record, "dn").toLower()] = {text(record, "guid"),
                                                          text(record, "whenChanged")};
            }
        }
        for (int index = 1; index < int(journal_.records.size()); ++index) {
            if (!counts(index)) {
                continue;
            }
            const QJsonObject& record = journal_.records[index];
            const QString op = text(record, "op");
            if (op == QStringLiteral("add")) {
                // Format 2 takes the created GUID from the add's outcome, format 1 from the
                // settled record found by the add's DN.
                const QString guid = journal_.format >= 2
                                         ? text(journal_.outcomeRecordOf(index), "guid")
                                         : guidOf(record);
                if (!guid.isEmpty()) {
                    createdGuids_.insert(guid);
                }
                // The DN is kept as well, so password can still recognize a created account whose
                // GUID is unknown.
                createdDns_.insert(text(record, "dn").toLower());
            } else if (op == QStringLiteral("modify")) {
                indexModify(index, record);
            } else if (op == QStringLiteral("password")) {
                // A password change counts as a change by the run of each password-related
                // attribute, so a version check expects all of them to have moved.
                for (const QString& attribute : PasswordAttributes) {
                    ++runChanges_[objectKey(record)][attribute.toLower()];
                }
            } else if (op == QStringLiteral("member")) {
                // Membership changes count under the group's key and the member attribute; a group
                // with no known GUID counts under an empty key.
                ++runChanges_[guidOf(record, "groupGuid")][QStringLiteral("member")];
            }
        }
    }

    // An object without a GUID is keyed by dn: plus its lower-case DN; modify then leaves such an
    // object untouched.
    QString objectKey(const QJsonObject& record) const {
        const QString guid = guidOf(record);
        return guid.isEmpty() ? QStringLiteral("dn:") + text(record, "dn").toLower() : guid;
    }

    void indexModify(int index, const QJsonObject& record) {
        const QString key = objectKey(record);
        // Only the first counted modify that carries versions sets them: the object's versions as
        // the run first met it.
        if (record.contains(QStringLiteral("versions")) && !versionsBefore_.contains(key)) {
            versionsBefore_[key] =
                VersionsFromJson(record.value(QStringLiteral("versions")).toObject());
        }
        // A change whose answer is unknown or missing may or may not have taken effect.
        const bool unsettled = journal_.outcomeOf(index) != QStringLiteral("applied");
        for (const auto& value : record.value(QStringLiteral("changes")).toArray()) {
            const QJsonObject change = value.toObject();
            const QString attribute = text(change, "attribute").toLower();
            ++runChanges_[key][attribute];
            AttributeHistory& history = histories_[{key, attribute}];
            if (history.records.empty()) {
                history.firstBefore = bytesOf(change.value(QStringLiteral("before")));
            }
            // E.g. an applied A→B gives left [B], and a following unanswered B→C gives [B, C]; an
            // unanswered A→B first gives [A, B], and a following applied B→C resets it to [C].
            if (!unsettled) {
                history.left.clear(); // applied: whatever was left before is replaced
            } else if (history.left.empty()) {
                history.left.push_back(bytesOf(change.value(QStringLiteral("before"))));
            }
            history.left.push_back(bytesOf(change.value(QStringLiteral("after"))));
            history.records.push_back(index);
            ++history.changes;
        }
    }

    void readAttributeIds() {
        // All IDs come from one schema call: the password and self-maintained attributes, member,
        // and every attribute the run changed.
        QStringList names = PasswordAttributes + SelfMaintained;
        names << QStringLiteral("member");
        for (const auto& [key, attributes] : runChanges_) {
            for (const auto& [attribute, count] : attributes) {
                names << attribute;
            }
        }
        names.removeDuplicates();
        for (const auto& [name, attid] : ReadAttributeIds(connection_, names)) {
            attids_[name.toLower()] = attid;
            names_[attid] = name;
        }
        // Self-maintained attributes the schema knows go into ignored_, which every VersionCheck
        // receives.
        for (const QString& name : SelfMaintained) {
            if (const auto found = attids_.find(name.toLower()); found != attids_.end()) {
                ignored_.insert(found->second);
            }
        }
    }

    // attributes is taken by value, so adding DN, whenChanged and metadata leaves the caller's
    // list alone. A missing object gives nullopt; any other directory error propagates.
    std::optional<Present> byGuid(const QString& guid, QList<QByteArray> attributes) {
        attributes << "distinguishedName"
                   << "whenChanged" << Metadata;
        try {
            Present present;
            present.entry =
                connection_.readEntry(QStringLiteral("<GUID=%1>").arg(guid), attributes);
            present.dn = QString::fromUtf8(present.entry.values("distinguishedName").value(0));
            present.metadata = ParseReplicationMetadata(present.entry.values(Metadata).value(0));
            return present;
        } catch (const DirectoryError& error) {
            if (error.noSuchObject()) {
                return std::nullopt;
            }
            throw;
        }
    }

    // Starts from the given base versions and ignored_; the run's change counts are turned into
    // attribute IDs, leaving out any name the schema did not resolve, and the restored notes of
    // all journals for this key are added.
    VersionCheck checkFor(const QString& key, std::map<quint32, quint32> base) const {
        VersionCheck check{std::move(base), {}, ignored_, {}};
        if (const auto changes = runChanges_.find(key); changes != runChanges_.end()) {
            for (const auto& [attribute, count] : changes->second) {
                if (const auto attid = attids_.find(attribute); attid != attids_.end()) {
                    check.runChanges[attid->second] += count;
                }
            }
        }
        if (const auto restored = restored_.find(key); restored != restored_.end()) {
            check.restored = restored->second;
        }
        return check;
    }

    QString namesOf(const std::vector<quint32>& attids) {
        std::vector<quint32> unknown;
        for (const quint32 attid : attids) {
            // IDs already asked for are skipped, so each unknown ID reaches the schema once.
            if (!names_.contains(attid) && !unnamed_.contains(attid)) {
                unknown.push_back(attid);
            }
        }
        if (!unknown.empty()) {
            // Attributes the run never wrote, changed by someone since.
            names_.merge(ReadAttributeNames(connection_, unknown));
            // unnamed_ remembers every ID asked for, even those the schema had no name for, so
            // they are not asked for again.
            unnamed_.insert(unknown.begin(), unknown.end());
        }
        QStringList names;
        for (const quint32 attid : attids) {
            const auto name = names_.find(attid);
            // An ID without a name shows as 0x and its hexadecimal value.
            names << (name != names_.end() ? name->second
                                           : QStringLiteral("0x") + QString::number(attid, 16));
        }
        return names.join(QStringLiteral(", "));
    }

    // Marks the record in the journal only outside dryRun; a failed journal write raises
    // JournalError, which UndoJournal does not catch.
    void done(int index, const QString& text) {
        ++result.undone;
        line_(text);
        if (!options_.dryRun) {
            journal_.markUndone(index);
        }
    }
    void kept(const QString& text) {
        ++result.kept;
        line_(text);
    }
    void failed(const QString& text) {
        ++result.failed;
        line_(text);
    }
    QString will(const QString& done, const QString& planned) const {
        return options_.dryRun ? planned : done;
    }
    // Kept for now, though forcing would take it back.
    void keptUnlessForced(const QString& line, const QString& why) {
        ++result.forcible;
        kept(line + QStringLiteral("(%1; оставлен, %2 отменит)").arg(why, options_.forceName));
    }

    // --- memberships -------------------------------------------------------

    void member(int index, const QJsonObject& record) {
        const QString groupDn = text(record, "group");
        const QString memberDn = text(record, "member");
        const QString line = QStringLiteral("GROUP: %1 − %2 ").arg(groupDn, memberDn);
        // In format 2, absentBefore not true, a missing key included, means the member was in the
        // group before the run: nothing to take back, and the record is settled.
        if (journal_.format >= 2 && !record.value(QStringLiteral("absentBefore")).toBool()) {
            done(index, line + QStringLiteral("(участник был в группе до запуска)"));
            return;
        }
        const QString groupGuid = guidOf(record, "groupGuid");
        const QString memberGuid = guidOf(record, "memberGuid");
        // Without both GUIDs the objects cannot be found for sure, so nothing is touched.
        if (groupGuid.isEmpty() || memberGuid.isEmpty()) {
            kept(line +
                 QStringLiteral("(группа или участник известны только по имени; не тронуты)"));
            return;
        }
        const std::optional<Present> group = byGuid(groupGuid, {});
        const std::optional<Present> member = byGuid(memberGuid, {});
        // If either object is gone, the membership went with it.
        if (!group || !member) {
            done(index, line + QStringLiteral("(группы или участника уже нет)"));
            return;
        }
        // A membership between objects the run did not provably make may be
        // one it never added (a record it did not write): never touched.
        if (!madeByRun(groupGuid, *group) && !madeByRun(memberGuid, *member)) {
            kept(line + QStringLiteral("(ни группа, ни участник не созданы запуском; не тронуты)"));
            return;
        }
        // member values hold DNs, so the member's DN as it is now is what is searched for and
        // deleted.
        const QByteArray value = member->dn.toUtf8();
        // A base search of the group with an escaped member=DN filter, asking for no attributes
        // (1.1), tells whether the value is still there.
        if (connection_
                .readEntries({group->dn}, "(member=" + EscapeFilterValue(value) + ")", {"1.1"})
                .empty()) {
            done(index, line + QStringLiteral("(уже не участник)"));
            return;
        }
        if (!options_.dryRun) {
            connection_.modify(group->dn, {{LdapChange::Operation::Delete, "member", {value}}});
        }
        done(index, line + will(QStringLiteral("(удалён из группы)"),
                                QStringLiteral("(будет удалён из группы)")));
    }

    // --- attributes of objects the run did not make ------------------------

    void modify(int index, const QJsonObject& record) {
        const QString dn = text(record, "dn");
        // Changes to an object the run created go with that object's deletion.
        if (record.value(QStringLiteral("created")).toBool()) {
            done(index,
                 QStringLiteral("USER: %1 (изменение созданного объекта: уйдёт с ним)").arg(dn));
            return;
        }
        const QString line = QStringLiteral("USER: %1 ").arg(dn);
        const QString key = objectKey(record);
        // The attributes whose last change in the run this record is: those
        // go back to what the run's first change of them found.
        QList<QByteArray> attributes;
        for (const auto& value : record.value(QStringLiteral("changes")).toArray()) {
            const QString attribute = text(value.toObject(), "attribute");
            // The lookup cannot miss: indexRecords built a history for each attribute of every
            // counted modify. Only the attribute's last change in the run restores it, so an
            // earlier record of the same attribute is settled without a write.
            if (histories_.at({key, attribute.toLower()}).records.back() == index) {
                attributes << attribute.toUtf8();
            }
        }
        if (attributes.isEmpty()) {
            done(index, line + QStringLiteral("(учтено вместе с более поздним изменением)"));
            return;
        }
        // Only a GUID key can be read back with certainty.
        if (key.startsWith(QStringLiteral("dn:"))) {
            kept(line + QStringLiteral("(объект известен только по имени; не тронут)"));
            return;
        }
        // Reads only the attributes this record restores.
        const std::optional<Present> present = byGuid(key, attributes);
        if (!present) {
            failed(line + QStringLiteral("(объекта нет в каталоге)"));
            return;
        }
        std::vector<LdapChange> back;
        QStringList changedSince;
        QStringList neverWritten;
        // Where the run recorded no versions, an empty base is inserted; writtenByRun and
        // leftByRun then judge by values alone.
        const VersionCheck check = checkFor(key, versionsBefore_[key]);
        for (const QByteArray& attribute : attributes) {
            const AttributeHistory& history = histories_.at({key, attribute.toLower()});
            const QList<QByteArray> now = present->entry.values(attribute);
            if (now == history.firstBefore) {
                continue; // as the run found it
            }
            // The directory shows no change of the attribute since the run first met the object,
            // so the record names a change that never happened; this stops the whole record, force
            // or not.
            if (!writtenByRun(check, *present, attribute)) {
                neverWritten << QString::fromUtf8(attribute);
            } else if (!leftByRun(history, now, check, *present, attribute)) {
                changedSince << QString::fromUtf8(attribute);
            }
            // Each attribute that differs goes back to the value the run first found; the checks
            // below decide whether any of it is written.
            back.push_back({LdapChange::Operation::Replace, attribute, history.firstBefore});
        }
        if (!neverWritten.isEmpty()) {
            kept(line + QStringLiteral("(запуск не менял %1; не тронут)")
                            .arg(neverWritten.join(QStringLiteral(", "))));
            return;
        }
        if (!changedSince.isEmpty() && !options_.force) {
            keptUnlessForced(line, QStringLiteral("изменён после запуска: ") +
                                       changedSince.join(QStringLiteral(", ")));
            return;
        }
        // back is empty when every attribute already holds what the run found; the record is still
        // settled.
        if (!back.empty() && !options_.dryRun) {
            connection_.modify(present->dn, back);
            // Noted only after a real write, so other journals learn of the restore only when it
            // happened.
            noteRestored(key, check);
        }
        QStringList names;
        for (const QByteArray& attribute : attributes) {
            names << QString::fromUtf8(attribute);
        }
        done(index, line + will(QStringLiteral("(атрибуты восстановлены: %1)"),
                                QStringLiteral("(атрибуты будут восстановлены: %1)"))
                               .arg(names.join(QStringLiteral(", "))));
    }

    // nullptr when the attribute's ID is unknown or the metadata holds no stamp for it.
    const AttributeStamp* stampOf(const Present& present, const QByteArray& attribute) const {
        const auto attid = attids_.find(QString::fromUtf8(attribute).toLower());
        if (attid == attids_.end()) {
            return nullptr;
        }
        const auto stamp = present.metadata.find(attid->second);
        return stamp == present.metadata.end() ? nullptr : &stamp->second;
    }

    // Whether the attribute changed at all since the run first met the
    // object: a record the run did not write (an edited journal) names an
    // attribute that did not. Where the directory cannot say, it may have.
    bool writtenByRun(const VersionCheck& check, const Present& present,
                      const QByteArray& attribute) const {
        const AttributeStamp* stamp = stampOf(present, attribute);
        // Without a stamp or base versions the directory cannot say, so the attribute is taken as
        // written.
        if (stamp == nullptr || check.base.empty()) {
            return true;
        }
        const auto attid = attids_.at(QString::fromUtf8(attribute).toLower());
        const auto before = check.base.find(attid);
        // The version must exceed the base, an absent base entry counting as 0, and the last
        // change must not be one the run's controller made before the run: base 3 with stamp
        // version 4 from after the run is written, stamp version 3 is not.
        return stamp->version > (before == check.base.end() ? 0 : before->second) &&
               !beforeRun(*stamp);
    }

    // Whether the attribute holds what the run left: one of its values, and
    // (where the directory says) no change beyond the run's own since.
    bool leftByRun(const AttributeHistory& history, const QList<QByteArray>& now,
                   const VersionCheck& check, const Present& present,
                   const QByteArray& attribute) const {
        // now must equal, order included, one of the value lists the run may have left.
        if (std::find(history.left.begin(), history.left.end(), now) == history.left.end()) {
            return false;
        }
        const AttributeStamp* stamp = stampOf(present, attribute);
        if (stamp == nullptr || check.base.empty()) {
            return true; // only the values can tell
        }
        // VersionCheck then decides from the attribute's version whether anything beyond the run's
        // own changes happened.
        return check.leftByRun(attids_.at(QString::fromUtf8(attribute).toLower()), stamp->version);
    }

    QByteArray runInvocation() const {
        // Hex-decoded from the controller record; empty when the journal has no controller record.
        return QByteArray::fromHex(text(journal_.controller, "invocation").toLatin1());
    }

    // Whether the run's controller made this change before the run's first change.
    bool beforeRun(const AttributeStamp& stamp) const {
        // True only for a stamp from the run's controller whose originating USN is at or below the
        // USN the controller record holds; with no invocation, nothing counts as before the run.
        return !runInvocation().isEmpty() && stamp.invocation == runInvocation() &&
               stamp.originatingUsn <= text(journal_.controller, "usn").toULongLong();
    }

    // Whether the object was created by the run's controller during the run
    // and is one the journal records as the run's.
    bool madeByRun(const QString& guid, const Present& present) const {
        // Only objects whose GUID a counted add recorded can qualify.
        if (!createdGuids_.contains(guid)) {
            return false;
        }
        if (runInvocation().isEmpty()) {
            return true; // a journal of the first format knows no controller
        }
        // The objectClass stamp marks the creation: it must come from the run's controller and not
        // predate the run.
        const auto created = present.metadata.find(ObjectClassAttid);
        return created != present.metadata.end() && created->second.invocation == runInvocation() &&
               !beforeRun(created->second);
    }

    // After the object's attributes went back to what the run found: an
    // undo of an earlier run then knows that this run's change of them has
    // been taken back.
    void noteRestored(const QString& guid, const VersionCheck& check) {
        // found is the object's versions before the run; left is every attribute's version after
        // the restore, read back from the directory.
        JournalFile::Restored versions{check.base, {}};
        const std::optional<Present> after = byGuid(guid, {});
        // An object that can no longer be read is not noted.
        if (!after) {
            return;
        }
        for (const auto& [attid, stamp] : after->metadata) {
            versions.left[attid] = stamp.version;
        }
        journal_.noteRestored(guid, versions);
    }

    // --- objects the run made -----------------------------------------------

    void add(int index, const QJsonObject& record) {
        const QString dn = text(record, "dn");
        const QString objectClass = text(record, "class");
        // The label is OU, GROUP or USER, by class ignoring case.
        const bool ou =
            objectClass.compare(QStringLiteral("organizationalUnit"), Qt::CaseInsensitive) == 0;
        const QString line = QStringLiteral("%1: %2 ").arg(
            ou ? QStringLiteral("OU")
            : objectClass.compare(QStringLiteral("group"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("GROUP")
                : QStringLiteral("USER"),
            dn);
        QString guid;
        std::map<quint32, quint32> base;
        std::optional<Present> present;
        if (!identify(index, record, line, guid, base, present)) {
            return;
        }
        if (!present) {
            done(index, line + QStringLiteral("(уже удалён)"));
            return;
        }
        // With force, an object others changed is deleted anyway; an OU is still deleted only when
        // empty.
        const QString changed = changedSince(index, guid, base, *present);
        if (!changed.isEmpty() && !options_.force) {
            keptUnlessForced(line, QStringLiteral("изменён после запуска") + changed);
            return;
        }
        if (ou && !isEmptyBut(present->dn)) {
            kept(line + QStringLiteral("(подразделение не пусто; оставлено)"));
            return;
        }
        if (!options_.dryRun) {
            connection_.remove(present->dn);
        }
        // Recorded even in dryRun, so a later OU check in the same pass counts this object as
        // gone; as the pending changes run newest first, objects the run made inside its OU come
        // before the OU itself.
        deleted_.insert(present->dn.toLower());
        done(index, line + will(QStringLiteral("(удалён)"), QStringLiteral("(будет удалён)")));
    }

    // Finds the object an add made, by its objectGUID, or, when its answer
    // or identity never reached the journal, by its name when it provably
    // was made by this add. False when the record is settled here.
    bool identify(int index, const QJsonObject& record, const QString& line, QString& guid,
                  std::map<quint32, quint32>& base, std::optional<Present>& present) {
        const QJsonObject outcome = journal_.outcomeRecordOf(index);
        // A format 2 journal takes the GUID only from the outcome; format 1 takes it from the
        // settled record.
        guid = journal_.format >= 2 ? text(outcome, "guid") : guidOf(record);
        if (!guid.isEmpty()) {
            present = byGuid(guid, {});
            // Its creation stamp is the one recorded, set by the run's
            // controller during the run: no record can name another object.
            if (present &&
                (!madeByRun(guid, *present) ||
                 (outcome.contains(QStringLiteral("created")) &&
                  present->metadata[ObjectClassAttid] !=
                      StampFromJson(outcome.value(QStringLiteral("created")).toObject())))) {
                kept(line + QStringLiteral("(объект с этим objectGUID создан не этим запуском; "
                                           "не тронут)"));
                return false;
            }
            // A missing object still returns true with present empty, which add reports as already
            // deleted.
            base = VersionsFromJson(outcome.value(QStringLiteral("versions")).toObject());
            return true;
        }
        // A format 1 add without a GUID cannot be proven to be the run's object.
        if (journal_.format < 2) {
            kept(line + QStringLiteral("(объект известен только по имени; не тронут)"));
            return false;
        }
        return proveByName(index, record, line, guid, base, present);
    }

    bool proveByName(int index, const QJsonObject& record, const QString& line, QString& guid,
                     std::map<quint32, quint32>& base, std::optional<Present>& present) {
        const QString dn = text(record, "dn");
        LdapEntry found;
        try {
            // Nothing at the DN means the add never took effect.
            found = connection_.readEntry(dn, {"objectGUID", "sAMAccountName", Metadata});
        } catch (const DirectoryError& error) {
            if (!error.noSuchObject()) {
                throw;
            }
            done(index, line + QStringLiteral("(не был создан)"));
            return false;
        }
        // The first sAMAccountName value the add wrote; empty when it wrote none.
        const QByteArray account = record.value(QStringLiteral("attributes"))
                                       .toObject()
                                       .value(QStringLiteral("sAMAccountName"))
                                       .toArray()
                                       .at(0)
                                       .toString()
                                       .toUtf8();
        // The reference pairs the run's controller with the USN on the add record; ProvenMadeAfter
        // decides from the entry found.
        const ChangeReference reference{
            QByteArray::fromHex(text(journal_.controller, "invocation").toLatin1()),
            text(record, "usn").toULongLong()};
        if (!ProvenMadeAfter(found, account, reference)) {
            kept(line + QStringLiteral("(на этом месте объект, который запуск не создавал; "
                                       "не тронут)"));
            return false;
        }
        guid = QString::fromLatin1(found.values("objectGUID").value(0).toHex());
        // Re-read by GUID, so the remaining steps work on the object proven here.
        present = byGuid(guid, {});
        // What the add itself stored carries the creation's update number.
        if (present) {
            // Attributes whose stamp shares the creation's invocation and originating USN were
            // written by the add itself; their versions form the base, so later changes by others
            // show in changedSince.
            const AttributeStamp created = present->metadata[ObjectClassAttid];
            for (const auto& [attid, stamp] : present->metadata) {
                if (stamp.invocation == created.invocation &&
                    stamp.originatingUsn == created.originatingUsn) {
                    base[attid] = stamp.version;
                }
            }
        }
        return true;
    }

    // ": attributes" when someone other than the run changed the object.
    QString changedSince(int index, const QString& guid, const std::map<quint32, quint32>& base,
                         const Present& present) {
        // Format 1 keeps no versions: the object counts as changed when whenChanged is later,
        // compared as text, than the one the settled record holds; with no settled record nothing
        // is reported.
        if (journal_.format < 2) {
            const auto settled = settled_.find(text(journal_.records[index], "dn").toLower());
            const QString now = QString::fromUtf8(present.entry.values("whenChanged").value(0));
            return settled != settled_.end() && now > settled->second.second
                       ? QStringLiteral(": whenChanged")
                       : QString();
        }
        // Format 2 asks VersionCheck which attributes moved beyond the run's own changes, then
        // names them.
        const std::vector<quint32> changed =
            checkFor(guid, base).changedBeyondRun(present.metadata);
        return changed.empty() ? QString() : QStringLiteral(": ") + namesOf(changed);
    }

    // Whether the OU at `dn` holds nothing but what this undo deletes.
    bool isEmptyBut(const QString& dn) {
        if (!options_.dryRun) {
            // What this undo deletes is gone already.
            return !connection_.hasChildren(dn);
        }
        // In dryRun nothing was deleted, so the subtree is paged through and each entry other than
        // the OU itself must be one this undo would delete.
        constexpr int PageSize = 1000;
        for (const LdapEntry& entry :
             connection_.searchSubtree(dn, "(objectClass=*)", {"1.1"}, PageSize)) {
            if (entry.dn.compare(dn, Qt::CaseInsensitive) != 0 &&
                !deleted_.contains(entry.dn.toLower())) {
                return false;
            }
        }
        return true;
    }

    void password(int index, const QJsonObject& record) {
        const QString dn = text(record, "dn");
        const QString guid = guidOf(record);
        // A password set on a created account goes with the account, matched by GUID or, lacking
        // one, by DN.
        if (createdGuids_.contains(guid) ||
            (guid.isEmpty() && createdDns_.contains(dn.toLower()))) {
            done(index,
                 QStringLiteral("USER: %1 (пароль созданной учетной записи: уйдёт с ней)").arg(dn));
            return;
        }
        // A password set on an account the run did not create is never put back.
        kept(QStringLiteral("USER: %1 (пароль, заданный запуском, не восстанавливается)").arg(dn));
    }

    // Held by reference: the journal, options and callback must outlive the Undo.
    JournalFile& journal_;
    const UndoOptions& options_;
    const std::function<void(const QString&)>& line_;
    LdapConnection& connection_;
    std::map<QString, std::vector<JournalFile::Restored>> restored_; // by objectGUID
    std::map<QString, std::pair<QString, QString>> settled_; // first format: DN → GUID, stamp
    // GUIDs recorded by counted adds; madeByRun requires membership here.
    std::set<QString> createdGuids_;
    std::set<QString> createdDns_;
    // By object (GUID, or "dn:" + DN) and lower-case attribute.
    std::map<QString, std::map<QString, int>> runChanges_;
    // By object key and lower-case attribute; filled only by counted modify records.
    std::map<std::pair<QString, QString>, AttributeHistory> histories_;
    std::map<QString, std::map<quint32, quint32>> versionsBefore_; // by object
    std::map<QString, quint32> attids_;                            // by lower-case name
    // Attribute ID to schema name, for messages.
    std::map<quint32, QString> names_;
    std::set<quint32> unnamed_; // asked the schema for, whether it knew them or not
    // IDs of the self-maintained attributes, handed to every VersionCheck.
    std::set<quint32> ignored_;
    std::set<QString> deleted_; // lower-case DNs this undo deletes (or would)
};

} // namespace

QString UndoResult::summary() const {
    // nothingLeft takes priority over the counts; forcible is not shown.
    if (nothingLeft) {
        return QStringLiteral("Журнал уже отменён: отменять нечего");
    }
    return QStringLiteral("Отменено: %1, оставлено: %2, не удалось: %3")
        .arg(undone)
        .arg(kept)
        .arg(failed);
}

UndoResult UndoJournal(DirectoryService& directory, const QString& path, const UndoOptions& options,
                       const std::function<void(const QString&)>& line,
                       const std::function<void(int, int)>& progress) {
    JournalFile journal = JournalFile::read(path);
    std::vector<int> pending;
    // Walks from the last record down to 1, so the newest change goes first and the head is
    // skipped.
    for (int index = static_cast<int>(journal.records.size()) - 1; index > 0; --index) {
        if (journal.isChange(index) && !journal.undone.contains(index) &&
            journal.outcomeOf(index) != QStringLiteral("refused")) {
            pending.push_back(index);
        }
    }
    // With nothing pending no Undo is built, so no connection is made and no domain check runs.
    if (pending.empty()) {
        UndoResult result;
        result.nothingLeft = true;
        return result;
    }
    // The constructor's JournalError for another domain, and its directory errors, propagate to
    // the caller.
    Undo undo(directory, journal, options, line);
    int done = 0;
    for (const int index : pending) {
        try {
            undo.record(index);
        } catch (const DirectoryError& error) {
            ++undo.result.failed;
            line(QStringLiteral("%1 (%2)").arg(
                journal.records[index].value(QStringLiteral("dn")).toString(), error.message()));
        }
        // progress gets the count handled so far and the pending total after each record, failed
        // or not.
        if (progress) {
            progress(++done, static_cast<int>(pending.size()));
        }
    }
    return undo.result;
}
