#pragma once

#include "directory/ads_path.h"
#include "directory/directory_object.h"
#include "directory/directory_settings.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

class LdapConnection;
struct LdapEntry;

// What a bound object must be, as the caller asks for a user, a container or
// a group. A container is any object: in AD users and OUs hold children too.
enum class ObjectInterface { Container, User, Group };

// The directory as a run sees it. One service belongs to one thread, and it
// keeps one connection per server for all of that thread's operations.
class DirectoryService {
public:
    explicit DirectoryService(DirectorySettings settings);
    DirectoryService(const DirectoryService&) = delete;
    DirectoryService& operator=(const DirectoryService&) = delete;
    ~DirectoryService();

    // Binds the object at `path`; an empty handle when that fails, carrying
    // the reason for the operation that will then fail through it.
    DirectoryObject bindByPath(const QString& path,
                               ObjectInterface expected = ObjectInterface::Container);
    // Binds the object at `path`; raises DirectoryError when that fails.
    DirectoryObject bindByMoniker(const QString& path,
                                  ObjectInterface expected = ObjectInterface::Container);

    // Every entry at and below the object at `path` that matches `filter`,
    // paged 1000 entries at a time. Raises DirectoryError.
    std::vector<LdapEntry> searchSubtree(const QString& path, const QByteArray& filter,
                                         const QList<QByteArray>& attributes);

    // The LDAP URI that a path goes to: its own host, else the configured
    // default server, else libldap's configured URI, else the DNS name of the
    // DN's domain components.
    QString serverUriFor(const AdsPath& path) const;

private:
    LdapConnection& connectionFor(const QString& uri);

    DirectorySettings settings_;
    std::map<QString, std::unique_ptr<LdapConnection>> connections_;
};
