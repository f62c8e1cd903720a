#pragma once

#include "directory/directory_writer.h"
#include "directory/ldap_change.h"
#include "directory/ldap_connection.h"

#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// One change a run would make, in the run's order.
struct PlannedChange {
    enum class Kind { Add, Modify };

    int row = 0; // the 1-based data row it belongs to; 0 for none
    Kind kind = Kind::Add;
    QString dn;
    std::vector<LdapChange> changes; // an add's attributes, or a modify's changes
    // For a modify: the values the changed attributes hold now, by lower-case name.
    std::map<QByteArray, QList<QByteArray>> before;
};

// Something that would stop a row, or a part of it, from doing its work.
struct PlannedProblem {
    int row = 0; // 1-based data row; 0 for the run as a whole
    QString name;
    QString reason;
};

// Stands in for the controller's writes in a check run: the run's own code
// decides every name, container and value, and every add or modify it sends
// is answered here instead, as the controller would answer it, and written
// into the plan. Reads still go to the controller, and see what the plan
// has added. What the controller would refuse is refused here too: a name
// already taken, a parent that does not exist, an account name the
// directory does not accept, a value longer than the schema allows, a
// password the domain's policy refuses, a member already in its group.
class DryRun final : public DirectoryWriter {
public:
    // Limits of the attributes' values, by lower-case name (the schema's rangeUpper).
    void setValueLimits(std::map<QByteArray, int> limits) { limits_ = std::move(limits); }
    // Account names (sAMAccountName, lower case) the domain already has.
    void setTakenAccountNames(QSet<QString> names) { taken_ = std::move(names); }
    // User principal names (lower case) the domain already has. The
    // controller may take a second one, but a sign-in by it then fails: a
    // problem, though the plan keeps the account.
    void setTakenPrincipalNames(QSet<QString> names) { takenPrincipals_ = std::move(names); }
    // Why the domain would refuse `password` for `account`; empty when it would not.
    void setPasswordRefusal(std::function<QString(const QString&, const QString&)> refusal) {
        passwordRefusal_ = std::move(refusal);
    }

    // The row whose changes and problems follow.
    void beginRow(int row, const QString& name);
    // A problem of the current row; the same one again right after is not repeated.
    void problem(const QString& reason);

    // What the connection asks of the controller in a check run.
    void add(LdapConnection& connection, const QString& dn,
             const std::vector<LdapChange>& attributes, const ChangeReference& before) override;
    void modify(LdapConnection& connection, const QString& dn,
                const std::vector<LdapChange>& changes, const KnownValues* known) override;
    // A check never deletes.
    void remove(LdapConnection& connection, const QString& dn) override;
    // An object the plan adds, as a read would find it.
    std::optional<LdapEntry> unsent(const QString& dn) const override;

    const std::vector<PlannedChange>& changes() const { return changes_; }
    const std::vector<PlannedProblem>& problems() const { return problems_; }

private:
    bool exists(LdapConnection& connection, const QString& dn) const;
    void checkAccountName(const std::vector<LdapChange>& attributes) const;
    void checkLimits(const std::vector<LdapChange>& changes) const;
    void checkPassword(const QByteArray& unicodePwd, const QString& account);
    void checkNotMember(LdapConnection& connection, const QString& groupDn,
                        const QByteArray& member) const;
    QString accountOf(LdapConnection& connection, const QString& dn) const;

    std::map<QByteArray, int> limits_;
    QSet<QString> taken_;
    QSet<QString> takenPrincipals_;
    std::function<QString(const QString&, const QString&)> passwordRefusal_;
    std::map<QString, LdapEntry> added_; // by lower-case DN
    std::vector<PlannedChange> changes_;
    std::vector<PlannedProblem> problems_;
    int row_ = 0;
    QString name_;
};

// The plan as lines: "Строка N: OU: создать <DN>", "… USER: создать <DN>"
// with its attributes, "… изменить <DN>" with each attribute's present and
// new value, "… добавить <member> в группу <DN>". Passwords are never shown.
QStringList PlanLines(const std::vector<PlannedChange>& changes);
