#pragma once

#include "directory/ldap_change.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class LdapConnection;
struct LdapEntry;

// Values read of an object, by lower-case attribute name.
using KnownValues = std::map<QByteArray, QList<QByteArray>>;

// Where a controller stood just before a change was sent: its invocation ID
// and its highest committed update number. An object whose creation stamp
// comes from that controller at a later number was made after that moment.
struct ChangeReference {
    QByteArray invocation;
    quint64 usn = 0;

    bool isKnown() const { return !invocation.isEmpty(); }
};

// Every add, modify and delete goes through one writer: the one that sends
// to the controller, a run's journal in front of it, or a check run's stand-in
// that sends nothing. A connection holds its writer, and nothing else of the
// program sends a change, so no write can escape the journal or reach the
// directory during a check.
class DirectoryWriter {
public:
    virtual ~DirectoryWriter() = default;

    // Stores a new object. When the answer is lost, the object then found at
    // `dn` counts as this add's only when it provably is the one sent (see
    // ProvenMadeAfter); otherwise the add is refused as already existing.
    // `before` is where the controller stood before the send; unknown, the
    // writer asks it. Raises DirectoryError.
    virtual void add(LdapConnection& connection, const QString& dn,
                     const std::vector<LdapChange>& attributes, const ChangeReference& before) = 0;
    // `known`: values the caller read ahead of the attributes the changes
    // alter, so that they need not be read again.
    virtual void modify(LdapConnection& connection, const QString& dn,
                        const std::vector<LdapChange>& changes, const KnownValues* known) = 0;
    virtual void remove(LdapConnection& connection, const QString& dn) = 0;

    // An object this writer stored without sending it (a check run's), as a
    // read would find it.
    virtual std::optional<LdapEntry> unsent(const QString& dn) const;
};

// The writer that sends every change to the connection's controller as it
// is; a change whose answer is lost raises an error of unknown outcome.
DirectoryWriter& SendingWriter();

// Settles what `inner` reports lost by asking the controller what became of
// it: an add whose object is not there goes again, one whose object is
// provably its own has been applied, and one that found another object at
// its name is refused as the controller refused it.
class SettlingWriter final : public DirectoryWriter {
public:
    explicit SettlingWriter(DirectoryWriter& inner) : inner_(inner) {}

    void add(LdapConnection& connection, const QString& dn,
             const std::vector<LdapChange>& attributes, const ChangeReference& before) override;
    void modify(LdapConnection& connection, const QString& dn,
                const std::vector<LdapChange>& changes, const KnownValues* known) override;
    void remove(LdapConnection& connection, const QString& dn) override;
    std::optional<LdapEntry> unsent(const QString& dn) const override;

private:
    void settleLostAdd(const class DirectoryError& lost, LdapConnection& connection,
                       const QString& dn, const std::vector<LdapChange>& attributes,
                       const ChangeReference& reference);

    DirectoryWriter& inner_;
};

// What a connection writes through unless told otherwise: settling over sending.
DirectoryWriter& DirectWriter();

// Whether `found` (read with sAMAccountName and replPropertyMetaData) was
// made by the controller of `before` after that moment, with `accountName`
// when one was sent: the proof that an object at a name is the one an add
// whose answer was lost made, and not one that was there already.
bool ProvenMadeAfter(const LdapEntry& found, const QByteArray& accountName,
                     const ChangeReference& before);

// The sAMAccountName among an add's attributes; empty when none.
QByteArray AccountNameOf(const std::vector<LdapChange>& attributes);
