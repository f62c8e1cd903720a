#include "directory/directory_writer.h"

#include "directory/directory_error.h"
#include "directory/error_texts.h"
#include "directory/ldap_connection.h"
#include "directory/replication_metadata.h"

#include <ldap.h>

std::optional<LdapEntry> DirectoryWriter::unsent(const QString&) const {
    return std::nullopt;
}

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
    if (!before.isKnown()) {
        return false;
    }
    if (!accountName.isEmpty() &&
        found.values("sAMAccountName").value(0).compare(accountName, Qt::CaseInsensitive) != 0) {
        return false;
    }
    const ReplicationMetadata metadata =
        ParseReplicationMetadata(found.values("replPropertyMetaData").value(0));
    const auto created = metadata.find(ObjectClassAttid);
    return created != metadata.end() && created->second.invocation == before.invocation &&
           created->second.originatingUsn > before.usn;
}

// The connection lets only this writer send.
class DirectSender final : public DirectoryWriter {
public:
    void add(LdapConnection& connection, const QString& dn,
             const std::vector<LdapChange>& attributes, const ChangeReference& before) override {
        const ChangeReference reference =
            before.isKnown() ? before : connection.changeReference();
        try {
            connection.sendAdd(dn, attributes);
        } catch (const DirectoryError& error) {
            if (!error.outcomeUnknown()) {
                throw;
            }
            settleLostAdd(error, connection, dn, attributes, reference);
        }
    }

    void modify(LdapConnection& connection, const QString& dn,
                const std::vector<LdapChange>& changes, const KnownValues*) override {
        connection.sendModify(dn, changes);
    }

    void remove(LdapConnection& connection, const QString& dn) override {
        connection.sendRemove(dn);
    }

private:
    // The add's answer was lost: what stands at its name now tells whether
    // it was applied. Only an object provably made by this add is taken as
    // its own; one that was there before refuses the add, as the controller did.
    static void settleLostAdd(const DirectoryError& lost, LdapConnection& connection,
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
            connection.sendAdd(dn, attributes); // nothing was made: it goes again
            return;
        }
        if (!ProvenMadeAfter(*found, AccountNameOf(attributes), reference)) {
            throw DirectoryError(DirectoryErrorText(LDAP_ALREADY_EXISTS, {}),
                                 DirectoryError::Cause::Refused, LDAP_ALREADY_EXISTS);
        }
    }
};

DirectoryWriter& SendingWriter() {
    static DirectSender writer;
    return writer;
}
