/*
 * Every change a connection makes passes through a writer; the default is a settling writer around
 * a plain sender, each built once on first use. The sender forwards adds, modifies and removes as
 * they are. The settling writer passes modifies and removes straight on, but settles an add whose
 * outcome is unknown by reading its DN back. When nothing is there, the add goes again; when
 * something is there, its replication metadata decides whether it is the add's own or the add is
 * refused.
 */
#include "directory/directory_writer.h"

#include "directory/directory_error.h"
#include "directory/error_texts.h"
#include "directory/ldap_connection.h"
#include "directory/replication_metadata.h"

#include <ldap.h>

// The base writer stores nothing unsent, so a read finds only what the server holds.
std::optional<LdapEntry> DirectoryWriter::unsent(const QString&) const {
    return std::nullopt;
}

// Only the first sAMAccountName change counts, and only its first value; with no values, value(0)
// gives an empty array.
QByteArray AccountNameOf(const std::vector<LdapChange>& attributes) {
    for (const LdapChange& change : attributes) {
        if (change.attribute.compare("sAMAccountName", Qt::CaseInsensitive) == 0) {
            return change.values.value(0);
        }
    }
    return {};
}

bool ProvenMadeAfter(const LdapEntry& found, const QByteArray& accountName,
                     const ChangeReference& before) {
    // Without a reference there is nothing to compare the creation stamp with, so nothing is
    // proven.
    if (!before.isKnown()) {
        return false;
    }
    // An empty account name skips this check; otherwise a differing name, letter case aside, means
    // another object holds the DN.
    if (!accountName.isEmpty() &&
        found.values("sAMAccountName").value(0).compare(accountName, Qt::CaseInsensitive) != 0) {
        return false;
    }
    const ReplicationMetadata metadata =
        ParseReplicationMetadata(found.values("replPropertyMetaData").value(0));
    // The objectClass entry of the metadata marks the object's creation: it must come from the
    // same controller invocation at a later USN. Example: a reference at USN 5000 and a creation
    // stamp at 5003 from that invocation prove the object new; 4990, or any other invocation, does
    // not.
    const auto created = metadata.find(ObjectClassAttid);
    return created != metadata.end() && created->second.invocation == before.invocation &&
           created->second.originatingUsn > before.usn;
}

// The connection lets only this writer send.
class DirectSender final : public DirectoryWriter {
public:
    void add(LdapConnection& connection, const QString& dn,
             const std::vector<LdapChange>& attributes, const ChangeReference&) override {
        connection.sendAdd(dn, attributes);
    }
    void modify(LdapConnection& connection, const QString& dn,
                const std::vector<LdapChange>& changes, const KnownValues*) override {
        connection.sendModify(dn, changes);
    }
    void remove(LdapConnection& connection, const QString& dn) override {
        connection.sendRemove(dn);
    }
};

DirectoryWriter& SendingWriter() {
    static DirectSender writer;
    return writer;
}

DirectoryWriter& DirectWriter() {
    static SettlingWriter writer(SendingWriter());
    return writer;
}

void SettlingWriter::add(LdapConnection& connection, const QString& dn,
                         const std::vector<LdapChange>& attributes, const ChangeReference& before) {
    // Where the controller stands before the send: the proof, should the
    // answer be lost, that an object then found at the name is this add's.
    const ChangeReference reference = before.isKnown() ? before : connection.changeReference();
    try {
        inner_.add(connection, dn, attributes, reference);
    } catch (const DirectoryError& error) {
        // Only a lost answer is settled; a refusal or any other failure goes to the caller
        // unchanged.
        if (!error.outcomeUnknown()) {
            throw;
        }
        settleLostAdd(error, connection, dn, attributes, reference);
    }
}

void SettlingWriter::modify(LdapConnection& connection, const QString& dn,
                            const std::vector<LdapChange>& changes, const KnownValues* known) {
    inner_.modify(connection, dn, changes, known);
}

void SettlingWriter::remove(LdapConnection& connection, const QString& dn) {
    inner_.remove(connection, dn);
}

std::optional<LdapEntry> SettlingWriter::unsent(const QString& dn) const {
    return inner_.unsent(dn);
}

// Only an object provably made by this add is taken as its own; one that
// was there before refuses the add, as the controller did.
void SettlingWriter::settleLostAdd(const DirectoryError& lost, LdapConnection& connection,
                                   const QString& dn, const std::vector<LdapChange>& attributes,
                                   const ChangeReference& reference) {
    std::optional<LdapEntry> found;
    try {
        found = connection.readEntry(dn, {"sAMAccountName", "replPropertyMetaData"});
    } catch (const DirectoryError& error) {
        if (error.unreachable()) {
            throw lost; // the controller cannot tell either
        }
        if (!error.noSuchObject()) {
            throw;
        }
    }
    if (!found) {
        inner_.add(connection, dn, attributes, reference); // nothing was made: it goes again
        return;
    }
    // A proven object returns normally and the add counts as applied; anything else at the name is
    // reported as the controller reports a duplicate.
    if (!ProvenMadeAfter(*found, AccountNameOf(attributes), reference)) {
        throw DirectoryError(DirectoryErrorText(LDAP_ALREADY_EXISTS, {}),
                             DirectoryError::Cause::Refused, LDAP_ALREADY_EXISTS);
    }
}
