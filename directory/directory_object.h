#pragma once

#include "directory/ads_path.h"
#include "directory/ldap_change.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class LdapConnection;
struct LdapEntry;

// A directory object reached through an ADsPath: the user, container, OU and
// group interfaces in one handle. A handle from a failed bind is empty, and
// every operation through it raises a DirectoryError that says which bind
// failed. Values put are held until setInfo(): the first setInfo() of a
// created object adds it, later ones modify it with the pending changes.
// A change whose answer is lost is settled by asking the server what became
// of it and sending it again only when it was not applied; an add counts as
// applied only when the object found is provably the one sent. When the
// server cannot tell, the error says the outcome is unknown.
class DirectoryObject {
public:
    DirectoryObject() = default;
    DirectoryObject(DirectoryObject&&) noexcept = default;
    DirectoryObject& operator=(DirectoryObject&&) noexcept = default;

    bool isEmpty() const { return connection_ == nullptr; }
    QString adsPath() const;
    QString distinguishedName() const;
    QList<QByteArray> objectClasses() const { return objectClasses_; }
    // The stored object's first value of `attribute`, read now; empty when it has none.
    QByteArray value(const QByteArray& attribute) const;

    // A new child, not stored until its first setInfo(). The relative name is
    // "CN=" + text and the like; the text after "=" is taken literally.
    DirectoryObject create(const QString& objectClass, const QString& relativeName) const;

    void put(const QString& attribute, const QString& value);
    void put(const QString& attribute, qint32 value);
    void clear(const QString& attribute);
    void setInfo();

    // Stores a new account with its password and enabled, in one add: what
    // setInfo(), setPassword(), setAccountDisabled(false) and setInfo() do in
    // turn, in a quarter of the calls. When the add fails nothing is stored,
    // and those steps may be taken one by one. With `mustChange`, the account
    // must change the password at its first sign-in.
    void addEnabledWithPassword(const QString& password, bool mustChange = false);

    // Sets the password on the stored account at once.
    void setPassword(const QString& password);
    // Read-modify-write of userAccountControl, stored by the next setInfo().
    // Enabling an account whose password was set through this handle also
    // drops "password not required", which AD sets on accounts added without one.
    void setAccountDisabled(bool disabled);
    // Adds the object at `memberAdsPath` to this group at once.
    void addMember(const QString& memberAdsPath);

private:
    friend class DirectoryService;

    static DirectoryObject bound(LdapConnection& connection, AdsPath path,
                                 QList<QByteArray> objectClasses);
    // Bound with the values a read-ahead found for these attributes (an
    // attribute read and absent from `values` is known to be empty).
    static DirectoryObject bound(LdapConnection& connection, AdsPath path,
                                 QList<QByteArray> objectClasses,
                                 const QList<QByteArray>& attributesRead, const LdapEntry& values);
    static DirectoryObject unbound(QString path, QString reason);

    void requireBound() const;
    void requireStored() const;
    void stage(LdapChange change);
    void addOnce(const std::vector<LdapChange>& attributes);
    QByteArray passwordLastSet() const;

    // Values known to be stored, by lower-case attribute name: a replace
    // that would store them again is not sent. Only what a read-ahead read.
    std::map<QByteArray, QList<QByteArray>> knownValues_;

    LdapConnection* connection_ = nullptr;
    AdsPath path_;
    QList<QByteArray> objectClasses_;
    QString unboundPath_;
    QString unboundReason_;
    bool stored_ = false;
    QString newObjectClass_;
    std::vector<LdapChange> pending_;
    bool passwordSet_ = false;
    bool createdHere_ = false; // added through this handle, so without a password
    // The account's userAccountControl when this handle knows it: it added
    // the account, or stored the value itself.
    std::optional<quint32> accountControl_;
    std::optional<quint32> stagedAccountControl_;
};
