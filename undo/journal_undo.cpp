#include "undo/journal_undo.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/ldap_connection.h"
#include "directory/ldap_filter.h"
#include "directory/run_journal.h"
#include "undo/journal_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <optional>
#include <set>

namespace {

QList<QByteArray> bytesOf(const QJsonValue& array) {
    QList<QByteArray> values;
    for (const QJsonValue& value : array.toArray()) {
        values << value.toString().toUtf8();
    }
    return values;
}

QString domainDnOf(const QString& dn) {
    const qsizetype at = dn.indexOf(QStringLiteral("DC="), 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : dn.mid(at);
}

// One object of the journal as it stands now.
struct Present {
    QString dn;
    bool changedSince = false;
};

class Undo {
public:
    Undo(DirectoryService& directory, JournalFile& journal, const UndoOptions& options,
         const std::function<void(const QString&)>& line)
        : journal_(journal), options_(options), line_(line),
          connection_(directory.connectionFor(QStringLiteral("LDAP://") + domainDnOf(firstDn()))),
          restored_(JournalFile::restoredStamps(QFileInfo(journal.path).absolutePath())),
          added_(addedBy(journal)) {}

    void record(int index) {
        const QJsonObject& record = journal_.records[index];
        const QString op = record.value(QStringLiteral("op")).toString();
        if (op == QStringLiteral("member")) {
            member(index, record);
        } else if (op == QStringLiteral("modify")) {
            modify(index, record);
        } else if (op == QStringLiteral("add")) {
            add(index, record);
        } else if (op == QStringLiteral("password")) {
            password(index, record);
        }
    }

    UndoResult result;

private:
    QString firstDn() const {
        for (const QJsonObject& record : journal_.records) {
            for (const char* key : {"dn", "group"}) {
                if (const QString dn = record.value(QLatin1String(key)).toString(); !dn.isEmpty()) {
                    return dn;
                }
            }
        }
        return {};
    }

    bool addedByRun(const QString& dn) const { return added_.contains(dn.toLower()); }

    // The lower-case DNs of the objects the run added.
    static std::set<QString> addedBy(const JournalFile& journal) {
        std::set<QString> added;
        for (const QJsonObject& record : journal.records) {
            if (record.value(QStringLiteral("op")).toString() == QStringLiteral("add")) {
                added.insert(record.value(QStringLiteral("dn")).toString().toLower());
            }
        }
        return added;
    }

    // Where the object the run knew at `dn` is now, by its objectGUID when
    // the run settled it; none when it is gone.
    std::optional<Present> find(const QString& dn) {
        const auto settled = journal_.settled.find(dn.toLower());
        const QString base = settled != journal_.settled.end() && !settled->second.guid.isEmpty()
                                 ? QStringLiteral("<GUID=%1>").arg(settled->second.guid)
                                 : dn;
        try {
            const LdapEntry entry =
                connection_.readEntry(base, {"distinguishedName", "whenChanged"});
            Present present{QString::fromUtf8(entry.values("distinguishedName").value(0)), false};
            if (present.dn.isEmpty()) {
                present.dn = entry.dn;
            }
            if (settled != journal_.settled.end()) {
                // Changed since the run, unless only by runs that were taken back since.
                const QString now = QString::fromUtf8(entry.values("whenChanged").value(0));
                const auto restored = restored_.find(settled->second.guid);
                present.changedSince = now > settled->second.whenChanged &&
                                       (restored == restored_.end() || now > restored->second);
            }
            return present;
        } catch (const DirectoryError& error) {
            if (error.noSuchObject()) {
                return std::nullopt;
            }
            throw;
        }
    }

    void done(int index, const QString& text) {
        ++result.undone;
        line_(text);
        if (!options_.dryRun) {
            journal_.markUndone(index);
        }
    }
    // After an object was put back as the run found it: earlier runs'
    // undos then know that this change of it has been taken back.
    void noteRestored(const QString& dn) {
        if (options_.dryRun) {
            return;
        }
        const LdapEntry entry = connection_.readEntry(dn, {"objectGUID", "whenChanged"});
        journal_.noteRestored(QString::fromLatin1(entry.values("objectGUID").value(0).toHex()),
                              QString::fromUtf8(entry.values("whenChanged").value(0)));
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

    void member(int index, const QJsonObject& record) {
        const QString groupDn = record.value(QStringLiteral("group")).toString();
        const QString memberDn = record.value(QStringLiteral("member")).toString();
        const QString line = QStringLiteral("GROUP: %1 − %2 ").arg(groupDn, memberDn);
        const std::optional<Present> group = find(groupDn);
        const std::optional<Present> member = find(memberDn);
        if (!group || !member) {
            done(index, line + QStringLiteral("(группы или участника уже нет)"));
            return;
        }
        const QByteArray value = member->dn.toUtf8();
        if (connection_
                .readEntries({group->dn}, "(member=" + EscapeFilterValue(value) + ")", {"1.1"})
                .empty()) {
            done(index, line + QStringLiteral("(уже не участник)"));
            return;
        }
        if (!options_.dryRun) {
            connection_.modify(group->dn, {{LdapChange::Operation::Delete, "member", {value}}});
            noteRestored(group->dn);
        }
        done(index, line + will(QStringLiteral("(удалён из группы)"),
                                QStringLiteral("(будет удалён из группы)")));
    }

    void modify(int index, const QJsonObject& record) {
        const QString dn = record.value(QStringLiteral("dn")).toString();
        if (record.value(QStringLiteral("created")).toBool()) {
            done(index,
                 QStringLiteral("USER: %1 (изменение созданного объекта: уйдёт с ним)").arg(dn));
            return;
        }
        const QString line = QStringLiteral("USER: %1 ").arg(dn);
        const std::optional<Present> present = find(dn);
        if (!present) {
            failed(line + QStringLiteral("(объекта нет в каталоге)"));
            return;
        }
        const QJsonArray changes = record.value(QStringLiteral("changes")).toArray();
        QList<QByteArray> attributes;
        for (const QJsonValue& change : changes) {
            attributes << change.toObject().value(QStringLiteral("attribute")).toString().toUtf8();
        }
        const LdapEntry now = connection_.readEntry(present->dn, attributes);
        QStringList changedSince;
        std::vector<LdapChange> back;
        for (const QJsonValue& value : changes) {
            const QJsonObject change = value.toObject();
            const QByteArray attribute =
                change.value(QStringLiteral("attribute")).toString().toUtf8();
            if (now.values(attribute) != bytesOf(change.value(QStringLiteral("after")))) {
                changedSince << QString::fromUtf8(attribute);
            }
            back.push_back({LdapChange::Operation::Replace, attribute,
                            bytesOf(change.value(QStringLiteral("before")))});
        }
        if ((present->changedSince || !changedSince.isEmpty()) && !options_.force) {
            kept(line +
                 QStringLiteral("(изменён после запуска%1; оставлен, --force отменит)")
                     .arg(changedSince.isEmpty()
                              ? QString()
                              : QStringLiteral(": ") + changedSince.join(QStringLiteral(", "))));
            return;
        }
        if (!options_.dryRun) {
            connection_.modify(present->dn, back);
            noteRestored(present->dn);
        }
        done(index, line + will(QStringLiteral("(атрибуты восстановлены: %1)"),
                                QStringLiteral("(атрибуты будут восстановлены: %1)"))
                               .arg(QString::fromUtf8(attributes.join(", "))));
    }

    void add(int index, const QJsonObject& record) {
        const QString dn = record.value(QStringLiteral("dn")).toString();
        const QString objectClass = record.value(QStringLiteral("class")).toString();
        const bool ou =
            objectClass.compare(QStringLiteral("organizationalUnit"), Qt::CaseInsensitive) == 0;
        const QString line = QStringLiteral("%1: %2 ").arg(
            ou ? QStringLiteral("OU")
            : objectClass.compare(QStringLiteral("group"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("GROUP")
                : QStringLiteral("USER"),
            dn);
        const std::optional<Present> present = find(dn);
        if (!present) {
            done(index, line + QStringLiteral("(уже удалён)"));
            return;
        }
        if (present->changedSince && !options_.force) {
            kept(line + QStringLiteral("(изменён после запуска; оставлен, --force отменит)"));
            return;
        }
        if (ou &&
            connection_.searchSubtree(present->dn, "(objectClass=*)", {"1.1"}, 2).size() > 1) {
            kept(line + QStringLiteral("(подразделение не пусто; оставлено)"));
            return;
        }
        if (!options_.dryRun) {
            connection_.remove(present->dn);
        }
        done(index, line + will(QStringLiteral("(удалён)"), QStringLiteral("(будет удалён)")));
    }

    void password(int index, const QJsonObject& record) {
        const QString dn = record.value(QStringLiteral("dn")).toString();
        if (addedByRun(dn)) {
            done(index,
                 QStringLiteral("USER: %1 (пароль созданной учетной записи: уйдёт с ней)").arg(dn));
            return;
        }
        kept(QStringLiteral("USER: %1 (пароль, заданный запуском, не восстанавливается)").arg(dn));
    }

    JournalFile& journal_;
    const UndoOptions& options_;
    const std::function<void(const QString&)>& line_;
    LdapConnection& connection_;
    std::map<QString, QString> restored_; // by objectGUID: see JournalFile::restoredStamps
    std::set<QString> added_;
};

} // namespace

QString UndoResult::summary() const {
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
    for (int index = static_cast<int>(journal.records.size()) - 1; index > 0; --index) {
        if (journal.isChange(index) && !journal.undone.contains(index)) {
            pending.push_back(index);
        }
    }
    if (pending.empty()) {
        UndoResult result;
        result.nothingLeft = true;
        return result;
    }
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
        if (progress) {
            progress(++done, static_cast<int>(pending.size()));
        }
    }
    return undo.result;
}
