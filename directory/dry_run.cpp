/*
 * Plays a run's changes without sending them. Each add and modify is checked against the directory
 * by reads and against what the check has already simulated, then recorded as a planned change
 * that PlanLines turns into readable lines. Simulated objects are kept by lower-case DN, and
 * account and logon names taken by earlier adds are remembered, so later rows of the same run see
 * them. beginRow comes before a row's changes so that problems and planned changes carry its
 * number and name. Removals are refused outright.
 */
#include "directory/dry_run.h"

#include "directory/directory_error.h"
#include "directory/error_texts.h"
#include "directory/ldap_filter.h"
#include "directory/relative_name.h"

#include <QStringList>
#include <ldap.h>

namespace {

// Returns the values of the first matching attribute, the name compared letter case aside; null
// when none is among the changes.
const QList<QByteArray>* valuesOf(const std::vector<LdapChange>& attributes, const char* name) {
    for (const LdapChange& change : attributes) {
        if (change.attribute.compare(name, Qt::CaseInsensitive) == 0) {
            return &change.values;
        }
    }
    return nullptr;
}

bool hasClass(const std::vector<LdapChange>& attributes, const char* objectClass) {
    const QList<QByteArray>* classes = valuesOf(attributes, "objectClass");
    return classes != nullptr &&
           std::any_of(classes->begin(), classes->end(), [&](const QByteArray& value) {
               return value.compare(objectClass, Qt::CaseInsensitive) == 0;
           });
}

DirectoryError refusal(int code, const QString& text) {
    return DirectoryError(text, DirectoryError::Cause::Refused, code);
}

// unicodePwd holds the password in UTF-16 between double quotes: half the byte count gives the
// code units, and the first and last units, the quotes, are cut away. Example: 12 bytes give 6
// units, pass in quotes, and pass is returned.
QString passwordOf(const QByteArray& unicodePwd) {
    QString quoted = QString::fromUtf16(reinterpret_cast<const char16_t*>(unicodePwd.constData()),
                                        unicodePwd.size() / 2);
    return quoted.mid(1, quoted.size() - 2);
}

// What a modify does to the values an entry holds.
void apply(LdapEntry& entry, const LdapChange& change) {
    QList<QByteArray>* values = nullptr;
    // The last attribute whose name matches, letter case aside, is the one changed; when none
    // matches, one is added under the change's own name.
    for (auto& [name, list] : entry.attributes) {
        if (name.compare(change.attribute, Qt::CaseInsensitive) == 0) {
            values = &list;
        }
    }
    if (values == nullptr) {
        values = &entry.attributes[change.attribute];
    }
    switch (change.operation) {
    case LdapChange::Operation::Replace:
        *values = change.values;
        break;
    case LdapChange::Operation::Add:
        *values += change.values;
        break;
    case LdapChange::Operation::Delete:
        // A delete with no values clears the attribute; with values, it removes each occurrence of
        // each one.
        if (change.values.isEmpty()) {
            values->clear();
        }
        for (const QByteArray& value : change.values) {
            values->removeAll(value);
        }
        break;
    }
}

bool isPassword(const LdapChange& change) {
    return change.attribute.compare("unicodePwd", Qt::CaseInsensitive) == 0;
}

bool isMember(const LdapChange& change) {
    return change.attribute.compare("member", Qt::CaseInsensitive) == 0;
}

} // namespace

void DryRun::beginRow(int row, const QString& name) {
    row_ = row;
    name_ = name;
}

void DryRun::problem(const QString& reason) {
    // Only a repeat of the very last problem, with the same row and reason, is dropped; the same
    // reason later on, or on another row, is kept.
    if (!problems_.empty() && problems_.back().row == row_ && problems_.back().reason == reason) {
        return;
    }
    problems_.push_back({row_, name_, reason});
}

bool DryRun::exists(LdapConnection& connection, const QString& dn) const {
    // An object the check has added counts as present without asking the server.
    if (added_.contains(dn.toLower())) {
        return true;
    }
    try {
        // Asking for 1.1 reads no attributes, since only whether the entry is there matters; any
        // failure other than no such object goes to the caller.
        connection.readEntry(dn, {QByteArrayLiteral("1.1")});
        return true;
    } catch (const DirectoryError& error) {
        if (error.noSuchObject()) {
            return false;
        }
        throw;
    }
}

void DryRun::add(LdapConnection& connection, const QString& dn,
                 const std::vector<LdapChange>& attributes, const ChangeReference&) {
    // The checks run in order, and the first one that fails throws before anything is recorded:
    // the name, the parent container, the account name for users and groups, the schema limits,
    // then the password.
    if (exists(connection, dn)) {
        throw refusal(LDAP_ALREADY_EXISTS, DirectoryErrorText(LDAP_ALREADY_EXISTS, {}));
    }
    // A DN with no parent skips the container check.
    if (const std::optional<QString> parent = ParentDn(dn);
        parent && !exists(connection, *parent)) {
        throw refusal(LDAP_NO_SUCH_OBJECT,
                      QStringLiteral("Контейнера «%1» нет в домене").arg(*parent));
    }
    if (hasClass(attributes, "user") || hasClass(attributes, "group")) {
        checkAccountName(attributes);
    }
    checkLimits(attributes);
    const QList<QByteArray>* account = valuesOf(attributes, "sAMAccountName");
    if (const QList<QByteArray>* password = valuesOf(attributes, "unicodePwd")) {
        checkPassword(password->value(0),
                      account != nullptr ? QString::fromUtf8(account->value(0)) : QString());
    }
    // The simulated entry keeps every attribute as sent, so later reads and modifies of it in this
    // run see those values.
    LdapEntry entry{dn, {}};
    for (const LdapChange& change : attributes) {
        entry.attributes[change.attribute] = change.values;
    }
    added_[dn.toLower()] = entry;
    if (account != nullptr) {
        taken_.insert(QString::fromUtf8(account->value(0)).toLower());
    }
    if (const QList<QByteArray>* principal = valuesOf(attributes, "userPrincipalName")) {
        const QString name = QString::fromUtf8(principal->value(0));
        // A duplicate logon name is only noted as a problem, not thrown, and the add is still
        // recorded.
        if (takenPrincipals_.contains(name.toLower())) {
            problem(QStringLiteral("Имя входа (UPN) «%1» уже занято в домене").arg(name));
        }
        takenPrincipals_.insert(name.toLower());
    }
    changes_.push_back({row_, PlannedChange::Kind::Add, dn, attributes, {}});
}

void DryRun::remove(LdapConnection&, const QString&) {
    throw DirectoryError(QStringLiteral("Проверка ничего не удаляет"));
}

void DryRun::modify(LdapConnection& connection, const QString& dn,
                    const std::vector<LdapChange>& changes, const KnownValues*) {
    const auto simulated = added_.find(dn.toLower());
    // A simulated object needs no read to be known as present.
    if (simulated == added_.end() && !exists(connection, dn)) {
        throw refusal(LDAP_NO_SUCH_OBJECT, NoSuchObjectText);
    }
    checkLimits(changes);
    QList<QByteArray> shown;
    // Passwords and added members get checks of their own and no before values; every other
    // attribute is collected so that the plan can show old against new.
    for (const LdapChange& change : changes) {
        if (isPassword(change)) {
            checkPassword(change.values.value(0), accountOf(connection, dn));
        } else if (isMember(change) && change.operation == LdapChange::Operation::Add) {
            for (const QByteArray& member : change.values) {
                checkNotMember(connection, dn, member);
            }
        } else {
            shown << change.attribute;
        }
    }
    PlannedChange planned{row_, PlannedChange::Kind::Modify, dn, changes, {}};
    if (!shown.isEmpty()) {
        // For a simulated object the before values come from its stored entry; otherwise only the
        // collected attributes are read from the server.
        const LdapEntry present =
            simulated != added_.end() ? simulated->second : connection.readEntry(dn, shown);
        for (const QByteArray& attribute : shown) {
            planned.before[attribute.toLower()] = present.values(attribute);
        }
    }
    // The changes are applied to the simulated entry after its before values are taken, so a later
    // modify in the run starts from the new state.
    if (simulated != added_.end()) {
        for (const LdapChange& change : changes) {
            apply(simulated->second, change);
        }
    }
    changes_.push_back(std::move(planned));
}

std::optional<LdapEntry> DryRun::unsent(const QString& dn) const {
    const auto found = added_.find(dn.toLower());
    return found == added_.end() ? std::nullopt : std::optional<LdapEntry>(found->second);
}

void DryRun::checkAccountName(const std::vector<LdapChange>& attributes) const {
    const QList<QByteArray>* values = valuesOf(attributes, "sAMAccountName");
    const QString name = values != nullptr ? QString::fromUtf8(values->value(0)) : QString();
    // A name made only of blanks counts as empty.
    if (name.trimmed().isEmpty()) {
        throw refusal(LDAP_CONSTRAINT_VIOLATION, QStringLiteral("Пустое имя учетной записи"));
    }
    // A user's logon name before Windows 2000 holds at most 20 characters.
    if (hasClass(attributes, "user") && name.size() > 20) {
        throw refusal(LDAP_CONSTRAINT_VIOLATION,
                      QStringLiteral("Имя учетной записи «%1» длиннее 20 знаков").arg(name));
    }
    // Any of these characters, or a control character below 0x20, refuses the name.
    static const QString Refused = QStringLiteral("\"/\\[]:;|=,+*?<>");
    for (const QChar c : name) {
        if (Refused.contains(c) || c.unicode() < 0x20) {
            throw refusal(LDAP_CONSTRAINT_VIOLATION,
                          QStringLiteral("В имени учетной записи «%1» недопустимый знак «%2»")
                              .arg(name, QString(c)));
        }
    }
    // taken_ holds only the names added earlier in this check, compared letter case aside.
    if (taken_.contains(name.toLower())) {
        throw refusal(LDAP_CONSTRAINT_VIOLATION,
                      QStringLiteral("Имя учетной записи «%1» уже занято в домене").arg(name));
    }
}

void DryRun::checkLimits(const std::vector<LdapChange>& changes) const {
    for (const LdapChange& change : changes) {
        // Limits are looked up by lower-case attribute name; an attribute without one is not
        // checked.
        const auto limit = limits_.find(change.attribute.toLower());
        if (limit == limits_.end()) {
            continue;
        }
        for (const QByteArray& value : change.values) {
            // Length is counted in UTF-16 units of the decoded value. Example: with a limit of 64,
            // a 65-character value is refused, and the message reports 65 of 64.
            if (QString::fromUtf8(value).size() > limit->second) {
                throw refusal(LDAP_CONSTRAINT_VIOLATION,
                              QStringLiteral("Значение %1 длиннее, чем допускает схема: %2 знаков "
                                             "из %3")
                                  .arg(QString::fromUtf8(change.attribute))
                                  .arg(QString::fromUtf8(value).size())
                                  .arg(limit->second));
            }
        }
    }
}

void DryRun::checkPassword(const QByteArray& unicodePwd, const QString& account) {
    // Without a policy callback every password passes.
    if (!passwordRefusal_) {
        return;
    }
    const QString reason = passwordRefusal_(passwordOf(unicodePwd), account);
    // A refusal is both recorded as the row's problem and thrown, so the row's change fails.
    if (!reason.isEmpty()) {
        problem(reason);
        throw refusal(LDAP_CONSTRAINT_VIOLATION, PasswordPolicyText);
    }
}

void DryRun::checkNotMember(LdapConnection& connection, const QString& groupDn,
                            const QByteArray& member) const {
    // For a group the check itself added, its stored member values are compared byte for byte, and
    // no server read is made.
    if (const auto group = added_.find(groupDn.toLower()); group != added_.end()) {
        if (group->second.values("member").contains(member)) {
            throw refusal(LDAP_TYPE_OR_VALUE_EXISTS,
                          DirectoryErrorText(LDAP_TYPE_OR_VALUE_EXISTS, {}));
        }
        return;
    }
    if (added_.contains(QString::fromUtf8(member).toLower())) {
        return; // an account the plan adds is in no group yet
    }
    // A read of the group filtered on the escaped member value: any entry that comes back means
    // the member is already there.
    if (!connection.readEntries({groupDn}, "(member=" + EscapeFilterValue(member) + ")", {"1.1"})
             .empty()) {
        throw refusal(LDAP_TYPE_OR_VALUE_EXISTS, DirectoryErrorText(LDAP_TYPE_OR_VALUE_EXISTS, {}));
    }
}

QString DryRun::accountOf(LdapConnection& connection, const QString& dn) const {
    // The account name of a simulated object comes from its stored entry; otherwise it is read
    // from the server.
    if (const std::optional<LdapEntry> entry = unsent(dn)) {
        return QString::fromUtf8(entry->values("sAMAccountName").value(0));
    }
    return QString::fromUtf8(
        connection.readEntry(dn, {"sAMAccountName"}).values("sAMAccountName").value(0));
}

namespace {

QString shown(const QByteArray& value) {
    QString text = QString::fromUtf8(value);
    // CRLF is replaced first so that it gives one mark rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("⏎"))
        .replace(QLatin1Char('\n'), QStringLiteral("⏎"));
    return QStringLiteral("«") + text + QStringLiteral("»");
}

QString shown(const QList<QByteArray>& values) {
    if (values.isEmpty()) {
        // An empty list shows as a dash.
        return QStringLiteral("—");
    }
    QStringList texts;
    for (const QByteArray& value : values) {
        texts << shown(value);
    }
    return texts.join(QStringLiteral(", "));
}

QString kindOf(const std::vector<LdapChange>& attributes) {
    if (hasClass(attributes, "organizationalUnit")) {
        return QStringLiteral("OU");
    }
    // Anything that is neither an OU nor a group is listed as a user.
    return hasClass(attributes, "group") ? QStringLiteral("GROUP") : QStringLiteral("USER");
}

void addLines(const PlannedChange& change, const QString& prefix, QStringList& lines) {
    const QString kind = kindOf(change.changes);
    lines << prefix + kind + QStringLiteral(": создать ") + change.dn;
    // An OU is listed with its heading alone; other kinds list each attribute except objectClass,
    // and a password's value is never shown.
    if (kind == QStringLiteral("OU")) {
        return;
    }
    for (const LdapChange& attribute : change.changes) {
        if (attribute.attribute.compare("objectClass", Qt::CaseInsensitive) == 0) {
            continue;
        }
        lines << QStringLiteral("    ") + QString::fromUtf8(attribute.attribute) +
                     QStringLiteral(": ") +
                     (isPassword(attribute) ? QStringLiteral("пароль задаётся")
                                            : shown(attribute.values));
    }
}

void modifyLines(const PlannedChange& change, const QString& prefix, QStringList& lines) {
    bool headed = false;
    for (const LdapChange& attribute : change.changes) {
        // Passwords and member values each get a line of their own; the other attributes share a
        // single heading, written before the first of them.
        if (isPassword(attribute)) {
            lines << prefix + QStringLiteral("USER: задать пароль ") + change.dn;
        } else if (isMember(attribute)) {
            for (const QByteArray& member : attribute.values) {
                lines << prefix + QStringLiteral("GROUP: добавить ") + QString::fromUtf8(member) +
                             QStringLiteral(" в ") + change.dn;
            }
        } else {
            if (!headed) {
                lines << prefix + QStringLiteral("изменить ") + change.dn;
                headed = true;
            }
            const auto before = change.before.find(attribute.attribute.toLower());
            const QString present =
                shown(before == change.before.end() ? QList<QByteArray>() : before->second);
            // A replace with no values says the attribute is cleared instead of showing an empty
            // list.
            const QString next =
                attribute.values.isEmpty() && attribute.operation == LdapChange::Operation::Replace
                    ? QStringLiteral("очищается")
                    : shown(attribute.values);
            lines << QStringLiteral("    ") + QString::fromUtf8(attribute.attribute) +
                         QStringLiteral(": ") + present + QStringLiteral(" → ") + next;
        }
    }
}

} // namespace

QStringList PlanLines(const std::vector<PlannedChange>& changes) {
    QStringList lines;
    for (const PlannedChange& change : changes) {
        // Row 0 or below gives no row prefix.
        const QString prefix =
            change.row > 0 ? QStringLiteral("Строка %1: ").arg(change.row) : QString();
        if (change.kind == PlannedChange::Kind::Add) {
            addLines(change, prefix, lines);
        } else {
            modifyLines(change, prefix, lines);
        }
    }
    return lines;
}
